// The clipboard watch, the taskbar progress and the crash context, through
// the application object with the desktop's hooks standing in.

#include "app/core/desktop/desktop_watch.hpp"

#include <gtest/gtest.h>

#include "app/core/app/background_step.hpp"
#include "app_support.hpp"
#include "crash/context.hpp"
#include "ipc/browsers.hpp"
#include "worker_support.hpp"

namespace tov::app::test {
namespace {

class DesktopWatchTest : public AppTest {
protected:
  // One clipboard read: started in one pass, taken in the next.
  void read_clipboard(App& app, std::optional<std::string> text) {
    clipboard_ = std::move(text);
    app.clipboard.started_at.reset(); // as if a second had passed
    clipboard_step(app);
    app.workers.join_all();
    clipboard_step(app);
  }
  std::unique_ptr<App> app_with_clipboard() {
    auto app = make();
    app->settings.auto_types = "zip iso";
    app->desktop.read_clipboard = [this] { return clipboard_; };
    return app;
  }
  std::optional<std::string> clipboard_;
};

TEST_F(DesktopWatchTest, ClipboardAddressesOfCapturedTypesAreAddedOncePerChange) {
  auto app = app_with_clipboard();
  struct Step {
    const char* name;
    std::optional<std::string> clipboard;
    std::size_t items_after;
  } steps[] = {
      {"already there when switched on", "http://127.0.0.1/first.zip", 0},
      {"a new address", "  http://127.0.0.1/a.zip\n", 1},
      {"copied again", "http://127.0.0.1/a.zip", 1},
      {"a web page", "http://127.0.0.1/index.html", 1},
      {"not an address", "hello", 1},
      {"no text", std::nullopt, 1},
      {"another scheme", "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=x.zip", 1},
      {"an image", "ftp://127.0.0.1/b.iso", 2},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    read_clipboard(*app, step.clipboard);
    EXPECT_EQ(app->items.size(), step.items_after);
  }
  EXPECT_EQ(app->items.back().url, "ftp://127.0.0.1/b.iso");

  // Switched off and on: the clipboard's text is learnt again, not added.
  app->settings.clipboard_autostart = false;
  clipboard_step(*app);
  app->settings.clipboard_autostart = true;
  read_clipboard(*app, "http://127.0.0.1/c.zip");
  EXPECT_EQ(app->items.size(), 2u);
}

// A copied address counts only by the types the user chose: a type that only
// the current default list brought in is not taken from the clipboard, and a
// lone "*" is no type at all.
TEST_F(DesktopWatchTest, ClipboardTakesOnlyTheTypesTheUserChose) {
  const std::string defaults(browsers::DEFAULT_TYPES);
  const struct {
    const char* name;
    std::string types;
    const char* address;
    std::size_t items_after;
  } cases[] = {
      {"the default list, a type of the earlier default", defaults, "http://127.0.0.1/a.zip", 1},
      {"the default list, a type only it holds", defaults, "http://127.0.0.1/paper.docx", 0},
      {"the default list, a model file", defaults, "http://127.0.0.1/model.gguf", 0},
      {"a type the user added", "TXT", "http://127.0.0.1/notes.txt", 1},
      {"a lone star takes nothing unlisted", "TXT *", "http://127.0.0.1/a.zip", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = app_with_clipboard();
    app->settings.auto_types = c.types;
    read_clipboard(*app, "http://127.0.0.1/first.bin"); // learnt, not added
    read_clipboard(*app, c.address);
    EXPECT_EQ(app->items.size(), c.items_after);
  }
}

TEST_F(DesktopWatchTest, AtMostOneReadAStartedPerSecond) {
  auto app = make();
  std::atomic<int> reads{0};
  app->desktop.read_clipboard = [&] {
    ++reads;
    return std::optional<std::string>("text");
  };
  for (int pass = 0; pass < 5; ++pass)
    clipboard_step(*app);
  app->workers.join_all();
  clipboard_step(*app);
  clipboard_step(*app);
  app->workers.join_all();
  EXPECT_EQ(reads, 1);
}

TEST_F(DesktopWatchTest, TaskbarProgress) {
  struct Running {
    std::optional<std::uint64_t> size;
    std::uint64_t downloaded;
  };
  struct Case {
    const char* name;
    std::vector<Running> running;
    std::optional<int> value;
  } cases[] = {
      {"half of the known size", {{100, 50}, {std::nullopt, 70}}, 500},
      {"none of known size", {{std::nullopt, 70}}, std::nullopt},
      {"nothing runs", {}, std::nullopt},
      {"more than the size", {{100, 150}, {300, 0}}, 250},
      {"rounded", {{3, 2}}, 667},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = make();
    std::uint64_t id = 1;
    for (const auto& r : c.running) {
      auto item = plain_item(id++);
      item.size = r.size;
      item.downloaded = r.downloaded;
      item.runtime.task = std::make_shared<RunningTask>();
      app->items.push_back(item);
    }
    auto stopped = plain_item(id);
    stopped.size = 1000;
    app->items.push_back(stopped); // not running: not counted
    EXPECT_EQ(taskbar_value(*app), c.value);
  }
}

TEST_F(DesktopWatchTest, TaskbarIsSetOnlyWhenItChangesAndRetriedUntilTheWindowIsFound) {
  auto app = make();
  std::vector<std::optional<int>> set;
  bool window_found = false;
  app->desktop.set_taskbar_progress = [&](std::optional<int> value) {
    set.push_back(value);
    return window_found;
  };
  auto item = plain_item(1);
  item.size = 10;
  item.downloaded = 5;
  item.runtime.task = std::make_shared<RunningTask>();
  app->items.push_back(item);
  taskbar_step(*app); // window not found yet
  window_found = true;
  taskbar_step(*app);
  taskbar_step(*app);
  app->items[0].runtime.task.reset();
  taskbar_step(*app);
  EXPECT_EQ(set, (std::vector<std::optional<int>>{500, 500, std::nullopt}));
}

TEST_F(DesktopWatchTest, CrashContextIsSentWhenItChanges) {
  auto app = make();
  std::vector<std::string> sent;
  app->crash_context = std::make_shared<CrashContext>();
  app->crash_context->send = [&](std::uint8_t kind, std::string payload) {
    EXPECT_EQ(kind, 10);
    sent.push_back(std::move(payload));
  };
  std::optional<float> scale = 1.5f;
  app->desktop.ui_state = [&] {
    return std::pair<std::vector<std::string>, std::optional<float>>{{"options", "main"}, scale};
  };
  app->items.push_back(plain_item(1));
  crash_context_step(*app);
  crash_context_step(*app); // within 2 s: not even looked at
  app->context_sent_at.reset();
  crash_context_step(*app); // the same state: not sent again
  app->items.push_back(plain_item(2));
  scale = std::numeric_limits<float>::quiet_NaN();
  app->context_sent_at.reset();
  crash_context_step(*app);
  // No window to ask: the scale is unknown too.
  app->desktop.ui_state = {};
  app->context_sent_at.reset();
  crash_context_step(*app);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], R"({"downloads":1,"running":0,"queues":2,"windows":["main","options"],"scale":1.5})");
  // An unknown scale is the unscaled interface's, never null, which the
  // monitor would refuse along with the whole record.
  EXPECT_EQ(sent[1], R"({"downloads":2,"running":0,"queues":2,"windows":["main","options"],"scale":1.0})");
  EXPECT_EQ(sent[2], R"({"downloads":2,"running":0,"queues":2,"windows":[],"scale":1.0})");
  for (const auto& payload : sent)
    EXPECT_TRUE(crash::read_record(crash::MessageKind::app_state, payload)) << payload;
}

} // namespace
} // namespace tov::app::test
