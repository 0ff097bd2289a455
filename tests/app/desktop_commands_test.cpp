// The commands that hand a download or a folder to the desktop: "Open
// with..." through the desktop portal's chooser (a stand-in portal on a
// private bus records what it was asked) or, without a portal or a window,
// the default program, the themes folder, a torrent's
// magnet link to the clipboard; and the show requests that choose a theme.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/core/app/commands.hpp"
#include "app/core/desktop/clipboard.hpp"
#include "app/core/requests/show_window.hpp"
#include "app_support.hpp"
#include "base/runtime.hpp"
#include "engine/download/engine_context.hpp"
#include "support/env_guard.hpp"
#include "support/latch.hpp"
#include "support/private_bus.hpp"
#include "support/recording_opener.hpp"
#include "torrent/magnet.hpp"
#include "torrent/session.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;

using SessionBus = tov::test::SessionBus;

// org.freedesktop.portal.Desktop with OpenURI's OpenFile: records the file
// behind the handed descriptor and the "ask" option of each call.
class FakePortal {
public:
  struct Call {
    std::string file;
    bool ask = false;
  };
  explicit FakePortal(std::string address) {
    thread_ = std::thread([this, address = std::move(address)] { run(address); });
    ready_.wait();
  }
  ~FakePortal() {
    stop_ = true;
    thread_.join();
  }
  FakePortal(const FakePortal&) = delete;
  FakePortal& operator=(const FakePortal&) = delete;
  bool owned() const { return owned_; }
  std::vector<Call> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

private:
  static int on_open_file(sd_bus_message* m, void* data, sd_bus_error*) {
    auto* self = static_cast<FakePortal*>(data);
    const char* parent = nullptr;
    int fd = -1;
    if (sd_bus_message_read(m, "sh", &parent, &fd) < 0)
      return -EINVAL;
    Call call;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096] = {};
    if (const ssize_t n = ::readlink(link, target, sizeof target - 1); n > 0)
      call.file.assign(target, std::size_t(n));
    sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sv}");
    while (sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv") > 0) {
      const char* key = nullptr;
      sd_bus_message_read(m, "s", &key);
      if (key && std::strcmp(key, "ask") == 0) {
        int ask = 0;
        sd_bus_message_read(m, "v", "b", &ask);
        call.ask = ask != 0;
      } else {
        sd_bus_message_skip(m, "v");
      }
      sd_bus_message_exit_container(m);
    }
    sd_bus_message_exit_container(m);
    {
      std::lock_guard lock(self->mutex_);
      self->calls_.push_back(std::move(call));
    }
    return sd_bus_reply_method_return(m, "o", "/org/freedesktop/portal/desktop/request/1_1/tov");
  }
  void run(const std::string& address) {
    static const sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("OpenFile", "sha{sv}", "o", on_open_file, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END};
    sd_bus* bus = nullptr;
    sd_bus_slot* slot = nullptr;
    if (sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, address.c_str()) >= 0 &&
        sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0 &&
        sd_bus_add_object_vtable(bus, &slot, "/org/freedesktop/portal/desktop",
                                 "org.freedesktop.portal.OpenURI", vtable, this) >= 0 &&
        sd_bus_request_name(bus, "org.freedesktop.portal.Desktop", 0) >= 0)
      owned_ = true;
    ready_.release();
    while (owned_ && !stop_) {
      if (sd_bus_process(bus, nullptr) > 0)
        continue;
      sd_bus_wait(bus, 50'000); // wakes to see `stop_`
    }
    sd_bus_slot_unref(slot);
    sd_bus_flush_close_unref(bus);
  }

  std::thread thread_;
  tov::test::Latch ready_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> owned_{false};
  std::mutex mutex_;
  std::vector<Call> calls_;
};

class DesktopCommands : public test::AppTest {
protected:
  void SetUp() override {
    file_ = dir_ / "in" / "report.pdf";
    fs::create_directories(file_.parent_path());
    std::ofstream(file_) << "pdf";
    // The fallback's opener: records what it was handed, and fails when told.
    bin_ = dir_ / "bin";
    fs::create_directories(bin_);
    std::ofstream(bin_ / "opener") << "#!/bin/sh\necho \"$1\" >> '" << (dir_ / "opened").string()
                                   << "'\nexit \"${OPENER_EXIT:-0}\"\n";
    fs::permissions(bin_ / "opener", fs::perms::owner_all);
  }
  std::string opened() const {
    std::ifstream in(dir_ / "opened");
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fs::path file_;
  fs::path bin_;
};

// Without a window to show a chooser and without a portal, the default
// program opens the file; when it cannot, the notice tells so and offers
// the file's folder.
TEST_F(DesktopCommands, OpenWithWithoutAWindowOrAPortalOpensTheDefaultProgramOrSaysWhyNot) {
  SessionBus bus; // nobody owns the portal's name on it
  ASSERT_FALSE(bus.address().empty());
  const tov::test::EnvGuard session("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());
  fs::copy_file(bin_ / "opener", bin_ / "xdg-open");
  const tov::test::EnvGuard path("PATH", bin_.string());
  auto app = make();
  model::Item item = test::plain_item(1);
  item.dest = file_;
  item.file_name = "report.pdf";
  item.status = model::DownloadStatus::complete;
  app->items.push_back(item);
  run_command(*app, command::OpenWith{}, true, 1);
  ASSERT_TRUE(tov::test::wait_until([&] { return opened() == file_.string() + "\n"; })) << opened();

  const tov::test::EnvGuard fails("OPENER_EXIT", "4");
  run_command(*app, command::OpenWith{}, true, 1);
  std::vector<Notice> notices;
  ASSERT_TRUE(tov::test::wait_until([&] {
    notices = app->queued_notices->take_all();
    return !notices.empty();
  }));
  EXPECT_EQ(notices[0].message, "report.pdf could not be opened: the program for it could not open it");
  EXPECT_EQ(notices[0].reveal, file_) << "the notice offers the file's folder";
}

// With a window, the command is the window's: its own chooser takes over
// where no portal answers.
TEST_F(DesktopCommands, OpenWithGoesToTheWindowWhereThereIsOne) {
  auto app = make();
  model::Item item = test::plain_item(1);
  item.dest = file_;
  item.status = model::DownloadStatus::complete;
  app->items.push_back(item);
  app->window_requests.set_window(true);
  run_command(*app, command::OpenWith{}, true, 1);
  std::vector<std::uint64_t> asked;
  for (WindowRequest& request : app->window_requests.take())
    if (const auto* window = std::get_if<CommandWindow>(&request);
        window && window->command.is<command::OpenWith>())
      asked.push_back(window->download.value_or(0));
  EXPECT_EQ(asked, std::vector<std::uint64_t>{1});
  EXPECT_EQ(opened(), "");
}

// The command hands the download's file to the session bus's portal from a
// thread of its own; without a single download it does nothing.
TEST_F(DesktopCommands, TheOpenWithCommandGoesToThePortal) {
  SessionBus bus;
  ASSERT_FALSE(bus.address().empty());
  FakePortal portal(bus.address());
  const tov::test::EnvGuard session("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());
  auto app = make();
  model::Item item = test::plain_item(1);
  item.dest = file_;
  item.status = model::DownloadStatus::complete;
  app->items.push_back(item);
  run_command(*app, command::OpenWith{});           // nothing selected
  run_command(*app, command::OpenWith{}, true, 99); // no such download
  run_command(*app, command::OpenWith{}, true, 1);
  ASSERT_TRUE(tov::test::wait_until([&] { return !portal.calls().empty(); }));
  EXPECT_EQ(portal.calls().size(), 1u);
  EXPECT_EQ(portal.calls()[0].file, file_.string());
  EXPECT_TRUE(portal.calls()[0].ask);
}

// The folder goes to the desktop's opener as the program finds it on PATH.
TEST_F(DesktopCommands, OpenThemesFolderMakesAndOpensTheDataFoldersThemes) {
  const tov::test::EnvGuard data("TOV_DATA_DIR", (dir_ / "tov-data").string().c_str());
  const tov::test::RecordingOpener opener(dir_ / "opener");
  auto app = make();
  run_command(*app, command::OpenThemesFolder{});
  EXPECT_TRUE(fs::is_directory(dir_ / "tov-data" / "themes"));
  ASSERT_TRUE(tov::test::wait_until([&] { return !opener.opened().empty(); }));
  EXPECT_EQ(opener.opened(), std::vector<std::string>{(dir_ / "tov-data" / "themes").string()});
}

std::vector<std::string>& copied() {
  static std::vector<std::string> texts;
  return texts;
}

TEST_F(DesktopCommands, CopyMagnetLinkTakesTheKeptTorrentElseTheAddress) {
  const auto runtime = Runtime::create();
  ASSERT_TRUE(runtime);
  auto engine = download::EngineContext::create(**runtime);
  ASSERT_TRUE(engine);
  copied().clear();
  const auto before = app::set_clipboard_hooks({nullptr, [](const std::string& text) {
                                                  copied().push_back(text);
                                                  return true;
                                                }});
  fs::create_directories(dir_ / "seed");
  std::ofstream(dir_ / "seed" / "movie.bin") << std::string(40000, 'm');
  const auto made = torrent::make_torrent(dir_ / "seed" / "movie.bin");
  ASSERT_TRUE(made) << made.error().message();
  {
    auto app = make();
    app->engine = *engine;
    for (std::uint64_t id : {1, 2, 3}) {
      model::Item item = test::plain_item(id);
      if (id != 3) {
        item.torrent.emplace();
        item.torrent->hash = id == 1 ? made->second : std::string(40, 'c');
        item.url = id == 1 ? "http://127.0.0.1/movie.torrent" : "magnet:?xt=urn:btih:" + std::string(40, 'c');
      }
      app->items.push_back(item);
    }
    // The first torrent's .torrent is kept in the torrents folder.
    const fs::path kept = list_path().parent_path() / "torrents" / "files" / (made->second + ".torrent");
    fs::create_directories(kept.parent_path());
    std::ofstream(kept, std::ios::binary) << made->first;

    run_command(*app, command::TorrentCopyMagnet{}, true, 1);
    run_command(*app, command::TorrentCopyMagnet{}, true, 2); // nothing kept: its address
    run_command(*app, command::TorrentCopyMagnet{}, true, 3); // no torrent: nothing
    run_command(*app, command::TorrentCopyMagnet{});          // no single download: nothing
    EXPECT_EQ(copied(), (std::vector<std::string>{*torrent::magnet_from_torrent(made->first),
                                                  "magnet:?xt=urn:btih:" + std::string(40, 'c')}));
    app_teardown(std::move(app));
  }
  app::set_clipboard_hooks(before);
  engine->reset();
  (*runtime)->stop();
}

// "theme:ID" asks the windows for the theme; the request owns the id (the
// show text is gone when the windows take it), and the settings keep the
// id only once the windows put a theme that loads into effect.
TEST_F(DesktopCommands, ShowThemeAsksTheWindowsForTheNamedTheme) {
  auto app = make();
  const std::string before = app->settings.theme;
  EXPECT_TRUE(show_by_name(*app, "theme:classic"));
  EXPECT_EQ(app->settings.theme, before) << "no window: no look to change, nothing kept";
  EXPECT_FALSE(app->list_dirty);

  app->window_requests.set_window(true);
  const std::vector<std::string> ids{"classic", std::string(3000, 'q'), "no-such-theme", ""};
  for (const std::string& id : ids) {
    std::string show = "theme:" + id;
    EXPECT_TRUE(show_by_name(*app, show));
    std::fill(show.begin(), show.end(), 'x'); // the request's text is overwritten, then freed
  }
  const std::vector<WindowRequest> asked = app->window_requests.take();
  ASSERT_EQ(asked.size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const auto* theme = std::get_if<ThemeRequest>(&asked[i]);
    ASSERT_TRUE(theme) << i;
    EXPECT_EQ(theme->id, ids[i]);
  }
  EXPECT_EQ(app->settings.theme, before) << "asked only";
  EXPECT_FALSE(app->list_dirty);
  keep_theme(*app, "classic");
  EXPECT_EQ(app->settings.theme, "classic");
  EXPECT_TRUE(app->list_dirty);
}

} // namespace
} // namespace tov::app
