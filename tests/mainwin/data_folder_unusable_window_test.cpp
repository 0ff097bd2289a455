// A window start on a data folder that cannot be written (a read-only file
// system) tells the user in a window of its own, which a user who started
// the program from the desktop sees, and ends with code 1 once the user
// closed it: by its button, by Escape, or by the window manager's close.
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mainwin/main_window_program.hpp"
#include "support/latch.hpp"
#include "support/small_fs.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view k_message_title = "Kestrun Download Manager";

class DataFolderUnusable : public tov::test::MainWindowProgram {};

TEST_F(DataFolderUnusable, TheWindowProgramSaysWhyInAWindowUntilTheUserClosesIt) {
  std::string why;
  auto disk = tov::test::SmallFs::mount(1 << 20, why);
  if (!disk)
    GTEST_SKIP() << why;
  const fs::path folder = *disk / "data";
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all);
  const tov::store::ListFile list = fixture_list({"classic_light", "classic", false, false});
  auto bytes = tov::store::serialize_list(
      folder / "downloads.json",
      {list.next_id, list.items, list.columns, list.workspace_columns, list.settings, list.queues});
  ASSERT_TRUE(bytes);
  std::ofstream(folder / "downloads.json") << *bytes;
  ASSERT_TRUE(disk->read_only(true));

  struct Case {
    const char* name;
    const char* picture; // kept as test output under this name
    // How the user closes it, given the window and its picture.
    std::function<void(const std::string&, const tov::text::RgbaImage&)> close;
  };
  const Case cases[] = {
      {"OK", "data_folder_unusable_ok",
       [&](const std::string& id, const tov::text::RgbaImage& shown) {
         // "OK" stands at the bottom right, 16 points in and 14 up.
         click(id, shown.width - 16 - 37, shown.height - 14 - 11);
       }},
      {"Escape", "data_folder_unusable_escape",
       [&](const std::string& id, const tov::text::RgbaImage&) { keys(id, "Escape"); }},
      {"the window manager's close", "data_folder_unusable_wm_close",
       [&](const std::string& id, const tov::text::RgbaImage&) { ask_to_close(id); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto program = start({}, {"--data", folder.string()});
    const auto id = wait_window(k_message_title);
    ASSERT_TRUE(id) << "no message window: " << program.err_so_far();
    const tov::text::RgbaImage shown = settled(*id);
    keep(shown, c.picture);
    EXPECT_GT(shown.width, 300);
    // It waits for the user.
    EXPECT_FALSE(program.wait_for(0ms)) << "ended before the window was closed";
    c.close(*id, shown);
    auto run = program.wait_for(15s);
    ASSERT_TRUE(run) << "the window was closed and the program runs on";
    EXPECT_EQ(run->code, 1);
    EXPECT_NE(run->err.find(fmt::format("data folder {} can't be used", folder.string())), std::string::npos)
        << run->err;
    EXPECT_NE(run->err.find("Read-only file system"), std::string::npos) << run->err;
    EXPECT_TRUE(gone(k_message_title));
  }
  EXPECT_TRUE(disk->read_only(false));
}

} // namespace
