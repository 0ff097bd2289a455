// Every run of a download writes its own lines into the download's log: a
// resumed run, and one that fails, are told as fully as the first run was.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/requests/requests.hpp"
#include "ipc/envelope.hpp"
#include "served_app_support.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;

class RunLogs : public test::ServedAppTest {
protected:
  void act(App& app, const char* action, std::uint64_t id) {
    ipc::Envelope e;
    e.action = action;
    e.ids = {id};
    const std::string answer = answer_request(app, e);
    EXPECT_EQ(answer.find("\"error\""), std::string::npos) << answer;
  }
  static std::size_t lines_with(const model::Item& item, std::string_view text) {
    return static_cast<std::size_t>(std::ranges::count_if(
        item.log, [&](const auto& line) { return line.text.find(text) != std::string::npos; }));
  }
  static std::string log_text(const model::Item& item) {
    std::string text;
    for (const auto& line : item.log)
      text += line.text + "\n";
    return text;
  }
};

TEST_F(RunLogs, EachRunOfADownloadIsLogged) {
  serve("file.bin", std::string(4 * 1024 * 1024, 'x'));
  auto app = make_running();
  app->settings.automation_api = true;
  app->settings.show_start_dialog = false;
  ipc::Envelope add;
  add.url = url("/slow/file.bin");
  ASSERT_EQ(answer_request(*app, add).find("\"error\""), std::string::npos);
  const std::uint64_t id = app->items.back().id;
  const auto stopped = [&] { return app->find(id)->runtime.task == nullptr; };

  // The first run and a resumed one, each paused once it has brought some
  // bytes; then a resumed run that the server refuses.
  const char* const began[] = {"Connected to", "Resuming: "};
  for (std::size_t run = 0; run < std::size(began); ++run) {
    SCOPED_TRACE(began[run]);
    const std::uint64_t before = app->find(id)->downloaded;
    if (run > 0)
      act(*app, "start", id);
    ASSERT_TRUE(step_until(*app, [&] {
      const model::Item& item = *app->find(id);
      return item.runtime.task && item.downloaded > before + 32 * 1024;
    }));
    act(*app, "pause", id);
    ASSERT_TRUE(step_until(*app, stopped));
    EXPECT_EQ(lines_with(*app->find(id), began[run]), 1u) << log_text(*app->find(id));
    EXPECT_EQ(lines_with(*app->find(id), "Stopped"), run + 1) << log_text(*app->find(id));
  }
  fs::remove(nginx_.root() / "file.bin");
  act(*app, "start", id);
  ASSERT_TRUE(step_until(*app, stopped));
  EXPECT_EQ(app->find(id)->status, model::DownloadStatus::error);
  EXPECT_EQ(lines_with(*app->find(id), "Failed: "), 1u) << log_text(*app->find(id));
  app_teardown(std::move(app));
}

} // namespace
} // namespace tov::app
