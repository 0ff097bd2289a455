// The open-progress flag of a start: a download that starts gets its
// progress window (once), one that cannot start gets none.
#include <gtest/gtest.h>

#include "app/core/actions/start.hpp"
#include "served_app_support.hpp"

namespace tov::app {
namespace {

class ProgressOpen : public test::ServedAppTest {};

TEST_F(ProgressOpen, OnlyAStartedDownloadGetsItsWindow) {
  serve("file.bin", std::string(4096, 'x'));
  auto app = make_running();
  app->window_requests.set_window(true);
  struct Case {
    const char* name;
    std::string url;
    OpenStatus open;
    bool window;
  } cases[] = {
      {"started with the flag", url("/file.bin"), OpenStatus::yes, true},
      {"started without it", url("/file.bin"), OpenStatus::no, false},
      {"not an address", "not an address", OpenStatus::yes, false},
  };
  std::uint64_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::Item item = test::plain_item(++id);
    item.url = c.url;
    item.file_name = fmt::format("f{}.bin", id);
    item.dest = dir_ / "in" / item.file_name;
    item.status = model::DownloadStatus::stopped;
    app->items.push_back(item);
    start_download(*app, id, c.open);
    start_download(*app, id, c.open); // a second start asks for nothing more
    const auto windows = std::ranges::count(test::progress_asked(*app), id);
    EXPECT_EQ(windows, c.window ? 1 : 0);
  }
  EXPECT_TRUE(step_until(*app, [&] { return !app->find(1)->runtime.task; }));
}

} // namespace
} // namespace tov::app
