// The real `tolvane` on a private X server, with a queued download from nginx
// on 127.0.0.1: `tolvane /s` starts the main queue, whether the program is
// started with it or a second start hands it to the program already
// running. The automation API stays off: the start is the user's own. The
// window is pictured and kept once the file has come.
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/model/queue.hpp"
#include "mainwin/main_window_program.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t k_file_size = 64 * 1024;

class StartQueueProgram : public tov::test::MainWindowProgram {
protected:
  fs::path downloads() const { return dir_.path() / "downloads"; }
  fs::path target() const { return downloads() / "queued.bin"; }
  // One download, queued in the main queue, which is not running.
  void write_queue() const {
    tov::store::ListFile list = fixture_list({"classic_light", "classic", false, false});
    tov::model::Item item =
        tov::test::fixture_item(1, "queued.bin", tov::model::DownloadStatus::queued, std::nullopt, 0);
    item.url = fmt::format("http://127.0.0.1:{}/queued.bin", nginx_.port());
    item.dest = target();
    list.items = {item};
    list.next_id = 2;
    tov::model::Queue main = tov::model::queue_new(std::string(tov::model::k_main_queue_name), false);
    main.items = {1};
    list.queues = {main, tov::model::queue_new(std::string(tov::model::k_sync_queue_name), true)};
    list.settings.automation_api = false;
    list.settings.show_complete = false;
    write_list(list);
  }
  bool arrived() const {
    std::error_code error;
    return fs::file_size(target(), error) == k_file_size && !error;
  }
  tov::test::Nginx nginx_{dir_.path() / "nginx", R"(
    server {
      listen 127.0.0.1:{port};
      root {root};
    })"};
};

TEST_F(StartQueueProgram, SlashSStartsTheMainQueueAtTheStartAndFromASecondStart) {
  ASSERT_TRUE(nginx_.start()) << nginx_.error_log();
  std::ofstream(nginx_.root() / "queued.bin") << std::string(k_file_size, 'q');
  struct Case {
    const char* name;
    bool second_start; // else the program itself is started with /s
  };
  const Case cases[] = {{"at_start", false}, {"second_start", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(downloads());
    fs::create_directories(downloads());
    write_queue();
    const std::vector<std::string> arguments =
        c.second_start ? std::vector<std::string>{} : std::vector<std::string>{"/s"};
    auto program = start({{"XDG_DOWNLOAD_DIR", downloads().string()}}, arguments);
    auto main = wait_for_main();
    ASSERT_TRUE(main) << program.err_so_far() << log();
    if (c.second_start) {
      // Nothing starts the queue before the second start hands /s over.
      EXPECT_FALSE(tov::test::wait_until([&] { return fs::exists(target()); }, 1s));
      auto run = tov::test::run_program({tov::test::k_main_program.string(), "/s"},
                                        tov::test::with_env({{"DISPLAY", *xvfb_.display()},
                                                             {"TOV_DATA_DIR", data().string()},
                                                             {"ASAN_OPTIONS", "detect_leaks=0"}}),
                                        20s);
      EXPECT_EQ(run.code, 0) << run.out << run.err;
    }
    EXPECT_TRUE(tov::test::wait_until([&] { return arrived(); }, 30s)) << log();
    keep(settled(*main), fmt::format("start_queue_{}", c.name));
    auto saved = close(program, *main);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->items.size(), 1u);
    EXPECT_EQ(saved->items[0].status, tov::model::DownloadStatus::complete);
  }
}

} // namespace
