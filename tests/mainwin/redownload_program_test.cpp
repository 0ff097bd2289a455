// The real `tolvane` downloading a finished file again: the user asks for
// it from the row's menu and says Yes, the program is closed while the new
// copy is coming and started again, and the resumed download still takes
// the place of the finished file it was asked to replace, rather than
// finishing beside it. A file the user put there meanwhile is kept. The
// windows are kept as test output.
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mainwin/main_window_program.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class RedownloadProgram : public tov::test::MainWindowProgram {
protected:
  void key_here(std::string_view key) const { xdotool(fmt::format("key --delay 60 {}", key)); }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The one download's row's menu, its `downs`-th entry chosen.
  void choose_from_row_menu(const std::string& main, int downs) const {
    click(main, 350, 125);
    key_here("shift+F10");
    ASSERT_TRUE(tov::test::wait_until([&] { return viewable(tov::test::k_menu_title); }, 20s)) << log();
    std::string keys;
    for (int i = 0; i < downs; ++i)
      keys += "Down ";
    key_here(keys + "Return");
  }
};

TEST_F(RedownloadProgram, ADownloadAgainResumedAfterARestartStillReplacesTheFinishedFile) {
  tov::test::Nginx nginx(dir_.path() / "nginx", R"(
    server {
      listen 127.0.0.1:{port};
      root {root};
      location / { limit_rate 96k; }
    })");
  ASSERT_TRUE(nginx.start()) << nginx.error_log();
  std::string second(640 * 1024, '\0');
  for (std::size_t i = 0; i < second.size(); ++i)
    second[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
  std::ofstream(nginx.root() / "again.bin", std::ios::binary) << second;

  for (const bool replaced_by_user : {false, true}) {
    SCOPED_TRACE(replaced_by_user ? "a file of the user's there" : "the finished file there");
    const fs::path folder = dir_.path() / (replaced_by_user ? "mine" : "finished");
    fs::create_directories(folder);
    const fs::path target = folder / "again.bin";
    const fs::path beside = folder / "again (1).bin";
    std::ofstream(target, std::ios::binary) << "the first copy";
    tov::store::ListFile list = fixture_list({"classic_light", "classic", false, false});
    tov::model::Item item =
        tov::test::fixture_item(1, "again.bin", tov::model::DownloadStatus::complete, 14, 14);
    item.url = fmt::format("http://127.0.0.1:{}/again.bin", nginx.port());
    item.dest = target;
    list.items = {item};
    list.next_id = 2;
    write_list(list);

    auto program = start({{"XDG_DOWNLOAD_DIR", folder.string()}});
    auto main = wait_for_main();
    ASSERT_TRUE(main) << program.err_so_far() << log();
    focus();
    // Open, Open with..., Open folder, Move/Rename, Redownload.
    choose_from_row_menu(*main, 5);
    auto asked = wait_window("Redownload");
    ASSERT_TRUE(asked) << log();
    keep(settled(*asked), fmt::format("redownload_restart_{}_asked", replaced_by_user ? "mine" : "finished"));
    keys(*asked, "Return");
    ASSERT_TRUE(gone("Redownload"));
    // Some of the new copy is there, not all of it.
    const fs::path part = fs::path(target.string() + ".tov.part");
    ASSERT_TRUE(tov::test::wait_until(
        [&] {
          std::error_code ec;
          return fs::file_size(part, ec) > 0 && !ec;
        },
        30s))
        << log();
    auto stopped = close(program, *main);
    ASSERT_TRUE(stopped);
    ASSERT_EQ(stopped->items.size(), 1u);
    ASSERT_NE(stopped->items[0].status, tov::model::DownloadStatus::complete)
        << "it finished before the restart";
    EXPECT_EQ(read(target), "the first copy") << "the finished file stays until the new one is done";
    if (replaced_by_user) {
      std::ofstream(target.string() + ".mine", std::ios::binary) << "the user's own";
      fs::rename(target.string() + ".mine", target);
    }

    auto again = start({{"XDG_DOWNLOAD_DIR", folder.string()}});
    main = wait_for_main();
    ASSERT_TRUE(main) << again.err_so_far() << log();
    focus();
    // Open, Open with..., Open folder, Move/Rename, Redownload, Resume.
    choose_from_row_menu(*main, 6);
    ASSERT_TRUE(tov::test::wait_until([&] { return !fs::exists(part); }, 60s)) << log();
    keep(settled(*main), fmt::format("redownload_restart_{}_done", replaced_by_user ? "mine" : "finished"));
    auto saved = close(again, *main);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->items.size(), 1u);
    EXPECT_EQ(saved->items[0].status, tov::model::DownloadStatus::complete)
        << saved->items[0].error.value_or("");
    if (replaced_by_user) {
      EXPECT_EQ(read(target), "the user's own");
      EXPECT_EQ(saved->items[0].dest, beside);
      EXPECT_TRUE(read(beside) == second);
    } else {
      EXPECT_EQ(saved->items[0].dest, target);
      EXPECT_TRUE(read(target) == second) << "the new copy did not take the finished file's place";
      EXPECT_FALSE(fs::exists(beside)) << "it finished beside the file it was to replace";
    }
  }
}

} // namespace
