// A download's progress window on a private X server: opened by its
// command and by the show name, a real download from nginx on 127.0.0.1
// (rate-limited, so that it is still running) moves its connection map, and
// the window's buttons pause, resume and stop it while the list follows;
// the limiter tab's fields reach the download; each look is pictured in
// the classic and design-system looks, light and dark, and once right to
// left, the pictures kept as test output.
#include <cstdlib>

#include <GLFW/glfw3.h>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "app/app_support.hpp"
#include "app/chrome/title_bar.hpp"
#include "app/core/actions/add.hpp"
#include "app/core/actions/remove.hpp"
#include "app/core/app/commands.hpp"
#include "app/core/app/engine_settings.hpp"
#include "app/core/app/logic_step.hpp"
#include "app/core/requests/show_window.hpp"
#include "app/core/torrents/torrent_items.hpp"
#include "app/core/whereis/geo_db.hpp"
#include "app/dialogs/progress/progress.hpp"
#include "app/host/caption_frame.hpp"
#include "app/host/x11_window.hpp"
#include "app/model/job_progress.hpp"
#include "app/shell/frame_step.hpp"
#include "app/text/png.hpp"
#include "app/theme/builtin.hpp"
#include "app/theme/theme.hpp"
#include "app/ui/gl_screens.hpp"
#include "app/winui/access.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/scroll_bar.hpp"
#include "base/runtime.hpp"
#include "engine/download/engine_context.hpp"
#include "i18n/i18n.hpp"
#include "mainwin/dialog_driver.hpp"
#include "support/command_output.hpp"
#include "support/env_guard.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"
#include "support/random_bytes.hpp"
#include "support/temp_dir.hpp"
#include "support/window_manager.hpp"
#include "torrent/peer_process.hpp"
#include "torrent/session.hpp"

// The X11 window of a GLFW window (an XID: unsigned long), without Xlib's
// macros.
extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);

namespace tov::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using dialogs::progress::MainTab;
using dialogs::progress::ProgressState;

class ProgressWindow : public tov::test::DialogDriver {
protected:
  void SetUp() override {
    tov::test::DialogDriver::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    start({"progress-1", "progress-2", "progress-3"});
  }
  void TearDown() override {
    end_app(); // before the engine it used
    engine_.reset();
    if (runtime_)
      runtime_->stop();
    tov::test::DialogDriver::TearDown();
  }
  // nginx sends /slow/ at 256 KB/s: the download runs for a while.
  void serve(download::EngineParts parts = {}) {
    { std::ofstream(nginx_.root() / "big.bin"); }
    fs::resize_file(nginx_.root() / "big.bin", 32ULL * 1024 * 1024);
    ASSERT_TRUE(nginx_.start()) << nginx_.error_log();
    runtime_ = std::move(Runtime::create().value());
    engine_ = download::EngineContext::create(*runtime_, std::move(parts)).value();
    app_->engine = engine_;
  }
  // Each download's window, by the download's id.
  static std::string name(std::uint64_t id) { return fmt::format("progress-{}", id); }
  viewport::NativeWindow* window(std::uint64_t id) { return DialogDriver::window(name(id)); }
  ProgressState* state(std::uint64_t id) { return windows_->dialog_states.find<ProgressState>(name(id)); }
  void focus(std::uint64_t id) { shown(name(id)); }
  void click(std::uint64_t id, float x, float y, int button = 1) {
    DialogDriver::click(name(id), x, y, button);
  }
  text::RgbaImage keep(std::uint64_t id, const std::string& file) {
    return DialogDriver::keep(name(id), file);
  }
  // A menu a window opened, and its picture kept as test output.
  bool menu_open() const { return !viewport_->popups().empty(); }
  void keep_menu(const std::string& file) {
    for (int i = 0; i < 3; ++i)
      step();
    ASSERT_TRUE(menu_open() && viewport_->popups().front()->captured);
    const fs::path out = fs::path(TOV_BUILD_DIR) / "test-output" / (file + ".png");
    fs::create_directories(out.parent_path());
    EXPECT_TRUE(text::write_png(out, *viewport_->popups().front()->captured));
  }
  model::Item& add(std::uint64_t id, std::string url, model::DownloadStatus status) {
    model::Item item = test::plain_item(id);
    item.url = std::move(url);
    item.file_name = fmt::format("file{}.bin", id);
    item.dest = dir_.path() / "in" / item.file_name;
    item.status = status;
    app_->items.push_back(item);
    return app_->items.back();
  }
  model::Item* item(std::uint64_t id) { return app_->find(id); }

  tov::test::Nginx nginx_{dir_.path() / "nginx", R"(
    server {
      listen 127.0.0.1:{port};
      root {root};
      location /slow/ { alias {root}/; limit_rate 256k; }
    })"};
  std::unique_ptr<Runtime> runtime_;
  download::EngineContextRef engine_;
};

// A download part done, with a job's copy of three connections.
void with_connections(model::Item& item) {
  item.size = 4ULL << 20;
  item.downloaded = 1536ULL << 10;
  item.resumable = true;
  auto job =
      std::make_shared<download::JobSnapshot>(model::new_snapshot(*url::Url::parse("http://127.0.0.1/f")));
  job->segments = {
      {0, 1 << 20, 2 << 20}, {2 << 20, (2 << 20) + (512 << 10), 3 << 20}, {3 << 20, 3 << 20, 4 << 20}};
  const auto entry = [](download::ConnectionState::Kind kind, std::uint32_t id, std::uint64_t downloaded) {
    download::ConnectionEntry made;
    made.state.kind = kind;
    made.id = id;
    made.downloaded = downloaded;
    return made;
  };
  job->connections = {entry(download::ConnectionState::Kind::receiving, 1, 512 << 10),
                      entry(download::ConnectionState::Kind::receiving, 0, 1 << 20),
                      entry(download::ConnectionState::Kind::limited, 2, 0)};
  job->connections[2].state.allowed = 2;
  job->connections[2].state.host = "127.0.0.1";
  item.runtime.progress = job;
}

// First in its process: a dialog's memory of its place outlives a test's
// main window.
// One look a case.
class ProgressWindowInLook : public ProgressWindow,
                             public testing::WithParamInterface<tov::test::DialogDriver::Look> {};

INSTANTIATE_TEST_SUITE_P(Looks, ProgressWindowInLook, testing::ValuesIn(tov::test::DialogDriver::k_looks),
                         tov::test::DialogDriver::look_case_name);

TEST_P(ProgressWindowInLook, EachTab) {
  with_connections(add(1, "http://127.0.0.1:9/a/file1.bin", model::DownloadStatus::stopped));
  const Look& look = GetParam();
  install(look);
  run_command(*app_, command::Open{}, true, 1); // a double click on its row
  focus(1);
  ASSERT_TRUE(state(1));
  keep(1, fmt::format("progress_status_{}", look.name));
  state(1)->main_tab = MainTab::limit;
  keep(1, fmt::format("progress_limiter_{}", look.name));
  state(1)->main_tab = MainTab::done;
  keep(1, fmt::format("progress_completion_{}", look.name));
  keys("Escape");
  EXPECT_TRUE(steps_until([&] { return !state(1); })) << "Escape closes the window";
}

// The program has no right-to-left catalog to switch to yet, so the body is
// drawn inside a mirrored region, as the dialog frame draws it in a
// right-to-left language.
TEST_F(ProgressWindow, TheBodyRightToLeft) {
  model::Item& shown = add(1, "http://127.0.0.1:9/a/file1.bin", model::DownloadStatus::stopped);
  with_connections(shown);
  theme::install_theme(*theme::builtin_theme("classic"));
  theme::set_dark_mode(false);
  theme::apply_to_toolkit(*window_->context());
  ProgressState body = dialogs::progress::new_state(1, true);
  keep_mirrored(
      548, [&] { (void)dialogs::progress_ui(body, shown, 548, 0, 0); }, "progress_rtl_classic_light");
}

// The pixels of the band (x0..x1, y0..y1) of the body within 48 of
// `colour` (summed over the three channels).
int pixels_near(const text::RgbaImage& image, int x0, int x1, int y0, int y1, theme::Color colour) {
  const int bar = chrome::own_title_bar() ? 32 : 0;
  int n = 0;
  for (int y = bar + y0; y < bar + y1 && y < image.height; ++y)
    for (int x = x0; x < x1 && x < image.width; ++x) {
      const theme::Color c = image.pixels[std::size_t(y) * std::size_t(image.width) + std::size_t(x)];
      n += std::abs(c.r - colour.r) + std::abs(c.g - colour.g) + std::abs(c.b - colour.b) < 48;
    }
  return n;
}

// The "Server" row shows where the server is and how far it answers
// ("this computer - about 1 ms (near)"), the time in the reach's colour.
TEST_F(ProgressWindow, TheServerRowShowsTheServersLocation) {
  model::Item& shown = add(1, "http://127.0.0.1:9/a/file1.bin", model::DownloadStatus::stopped);
  shown.server = model::Seen{model::IpAddress::parse("127.0.0.1"), 1u, false, std::nullopt};
  ASSERT_NE(whereis::db(), nullptr);
  ASSERT_TRUE(steps_until([] { return whereis::db_ready(); }));
  for (const Look& look : {k_looks[0], k_looks[3]}) {
    SCOPED_TRACE(look.name);
    install(look);
    run_command(*app_, command::Open{}, true, 1);
    focus(1);
    const text::RgbaImage image = keep(1, fmt::format("progress_server_{}", look.name));
    // The row's baseline, under the window's own title bar.
    const int row = (theme::is_oressa() ? 219 : 161) + 32;
    EXPECT_GT(pixels_near(image, 100, 520, row - 11, row + 4, winui::colour(theme::Role::reach_near)), 8)
        << "the round trip in the colour of near";
    keys("Escape");
    EXPECT_TRUE(steps_until([&] { return !state(1); }));
  }
}

// The offset the one scroll bar among `bars` reads out, when there is one.
std::optional<double> bar_offset(const std::vector<winui::AccessNode>& bars) {
  if (bars.size() != 1 || !bars.front().range)
    return std::nullopt;
  return bars.front().range->value;
}

// Twelve connections: the list shows six and a scroll bar; a wheel notch
// over the list moves it by the desktop's lines per notch, as every list
// of the program scrolls, and the bar follows.
TEST_F(ProgressWindow, TheConnectionListScrollsByTheDesktopsLinesPerNotch) {
  model::Item& shown = add(1, "http://127.0.0.1:9/a/file1.bin", model::DownloadStatus::stopped);
  with_connections(shown);
  auto job = std::make_shared<download::JobSnapshot>(*shown.runtime.progress);
  for (std::uint32_t id = 3; id < 12; ++id) {
    download::ConnectionEntry more;
    more.state.kind = download::ConnectionState::Kind::receiving;
    more.id = id;
    job->connections.push_back(more);
  }
  shown.runtime.progress = job;
  install(k_looks[0]);
  run_command(*app_, command::Open{}, true, 1);
  focus(1);
  const auto offset = [&] { return bar_offset(access_nodes(name(1), winui::AccessRole::scrollbar)); };
  ASSERT_EQ(offset(), 0.0) << "twelve rows: the list has its bar";
  click(1, 250, 340, 5); // one notch down over the rows
  EXPECT_TRUE(steps_until([&] { return offset() != 0.0; }));
  EXPECT_EQ(offset(), double(winui::wheel_lines_per_notch()));
  keep(1, "progress_connections_scrolled");
  click(1, 250, 340, 5);
  click(1, 250, 340, 5);
  EXPECT_TRUE(steps_until([&] { return offset() == 6.0; })) << "twelve rows, six shown: 6 at most";
  click(1, 250, 340, 4); // back up
  EXPECT_TRUE(steps_until([&] { return offset() == 6.0 - winui::wheel_lines_per_notch(); }));
  keys("Escape");
  EXPECT_TRUE(steps_until([&] { return !state(1); }));
}

// Whether the connection map's rows of two pictures differ.
bool map_differs(const text::RgbaImage& a, const text::RgbaImage& b) {
  if (a.width != b.width || a.height != b.height || a.width < 548)
    return true;
  const int bar = chrome::own_title_bar() ? 32 : 0;
  for (int y = bar + 249; y < bar + 399 && y < a.height; ++y)
    for (int x = 18; x < 528; ++x)
      if (!(a.pixels[std::size_t(y) * std::size_t(a.width) + std::size_t(x)] ==
            b.pixels[std::size_t(y) * std::size_t(b.width) + std::size_t(x)]))
        return true;
  return false;
}

TEST_F(ProgressWindow, ARunningDownloadMovesItsMapAndItsButtonsPauseResumeAndStopIt) {
  serve();
  if (HasFatalFailure())
    return;
  add(1, fmt::format("http://127.0.0.1:{}/slow/big.bin", nginx_.port()), model::DownloadStatus::stopped);
  // Resume starts it and opens its window.
  run_command(*app_, command::Resume{}, true, 1);
  focus(1);
  ASSERT_TRUE(steps_until([&] { return item(1)->downloaded > 64 * 1024 && item(1)->runtime.progress; }));
  const text::RgbaImage first = keep(1, "progress_running_first");
  const std::uint64_t then = item(1)->downloaded;
  ASSERT_TRUE(steps_until([&] { return item(1)->downloaded > then + 1024 * 1024; }));
  const text::RgbaImage second = keep(1, "progress_running_second");
  EXPECT_TRUE(map_differs(first, second)) << "the connection map moved with the bytes";
  EXPECT_EQ(item(1)->status, model::DownloadStatus::downloading);

  // Moved by the user, the window stays where it was put while its buttons
  // pause and resume the download.
  int x = 0, y = 0;
  glfwGetWindowPos(window(1)->glfw(), &x, &y);
  xvfb_.xdotool(fmt::format("windowmove {} {} {}", glfwGetX11Window(window(1)->glfw()), x + 40, y + 30));
  ASSERT_TRUE(steps_until([&] {
    int now_x = 0, now_y = 0;
    glfwGetWindowPos(window(1)->glfw(), &now_x, &now_y);
    return now_x == x + 40 && now_y == y + 30;
  }));
  const auto place = [&] {
    int now_x = 0, now_y = 0;
    glfwGetWindowPos(window(1)->glfw(), &now_x, &now_y);
    return std::pair{now_x, now_y};
  };

  click(1, 352, 217); // Pause
  ASSERT_TRUE(steps_until([&] { return item(1)->status == model::DownloadStatus::stopped; }));
  EXPECT_EQ(app_->user_paused, std::vector<std::uint64_t>{1});
  EXPECT_TRUE(state(1)) << "Pause keeps the window";
  keep(1, "progress_paused");
  EXPECT_EQ(place(), std::pair(x + 40, y + 30)) << "Pause keeps the window's place";

  click(1, 352, 217); // Resume
  ASSERT_TRUE(steps_until([&] { return item(1)->status == model::DownloadStatus::downloading; }));
  EXPECT_TRUE(app_->user_paused.empty());
  for (int i = 0; i < 3; ++i)
    step();
  EXPECT_EQ(place(), std::pair(x + 40, y + 30)) << "so does Resume";

  click(1, 458, 217); // Cancel: stops it and closes the window
  ASSERT_TRUE(steps_until([&] { return !item(1)->runtime.task && !state(1); }));
  EXPECT_EQ(item(1)->status, model::DownloadStatus::stopped);
  EXPECT_TRUE(app_->user_paused.empty()) << "a cancel is not the user's pause";
}

// The connections of a job's copy in one state.
std::size_t connections_in(const model::Item& item, download::ConnectionState::Kind kind) {
  if (!item.runtime.progress)
    return 0;
  return std::size_t(std::ranges::count_if(item.runtime.progress->connections,
                                           [&](const auto& entry) { return entry.state.kind == kind; }));
}

// The server goes away while every connection receives, the download ends
// in an error, the server comes back and the user clicks Resume: the
// download carries on with all its connections, none of them told that the
// server "allows 1 connection" (a server out of reach says nothing about
// how many it allows).
TEST_F(ProgressWindow, AfterTheServerCameBackResumeUsesEveryConnection) {
  serve(engine_parts()); // the program's engine: it learns per-host limits
  if (HasFatalFailure())
    return;
  add(1, fmt::format("http://127.0.0.1:{}/slow/big.bin", nginx_.port()), model::DownloadStatus::stopped);
  const std::size_t wanted = connections_for(app_->settings, *url::Url::parse("http://127.0.0.1/"));
  ASSERT_GE(wanted, 4u);
  run_command(*app_, command::Resume{}, true, 1);
  focus(1);
  using Kind = download::ConnectionState::Kind;
  ASSERT_TRUE(steps_until([&] { return connections_in(*item(1), Kind::receiving) == wanted; }));
  keep(1, "progress_before_the_outage");

  nginx_.stop();
  ASSERT_TRUE(steps_until([&] { return item(1)->status == model::DownloadStatus::error; }))
      << "the download ends in an error while its server is gone";
  keep(1, "progress_server_gone");
  ASSERT_TRUE(nginx_.start()) << nginx_.error_log();

  const std::uint64_t mark = item(1)->downloaded;
  click(1, 352, 217); // Resume
  ASSERT_TRUE(steps_until([&] { return item(1)->downloaded > mark + 1024 * 1024; }));
  EXPECT_TRUE(steps_until([&] { return connections_in(*item(1), Kind::receiving) == wanted; }))
      << connections_in(*item(1), Kind::receiving) << " of " << wanted << " connections receive";
  keep(1, "progress_server_back");
  EXPECT_EQ(connections_in(*item(1), Kind::limited), 0u) << "a connection told the server allows fewer";

  click(1, 458, 217); // Cancel
  ASSERT_TRUE(steps_until([&] { return !item(1)->runtime.task && !state(1); }));
}

TEST_F(ProgressWindow, TheShowNameOpensATabAndTheLimiterReachesTheDownload) {
  add(1, "http://127.0.0.1:9/a/file1.bin", model::DownloadStatus::stopped);
  show_by_name(*app_, "progress:limit");
  focus(1);
  ASSERT_TRUE(state(1));
  EXPECT_EQ(state(1)->main_tab, MainTab::limit);
  EXPECT_EQ(state(1)->limit_text, "10");

  click(1, 33 + 6, 64 + 6); // "Use Speed Limiter"
  EXPECT_TRUE(state(1)->use_limiter);
  click(1, 70, 111); // the field
  keys("ctrl+a");
  type("2x0");
  EXPECT_EQ(state(1)->limit_text, "20") << "only digits stay";
  click(1, 33 + 6, 134 + 6); // "Remember Speed Limiter settings for this file"
  ASSERT_TRUE(steps_until([&] { return item(1)->own_limit.has_value(); }));
  EXPECT_EQ(item(1)->own_limit, 20u * 1024);
  keep(1, "progress_limiter_typed");

  // "Hide tab" on the limiter hides it and leaves the remember box as it
  // was: its captions' click area stops where the button begins.
  click(1, 497 - 40, 145);
  EXPECT_EQ(state(1)->hidden_tabs, std::vector{MainTab::limit});
  EXPECT_EQ(state(1)->main_tab, MainTab::status);
  EXPECT_TRUE(state(1)->remember_limit);
  for (int i = 0; i < 3; ++i)
    step();
  EXPECT_EQ(item(1)->own_limit, 20u * 1024) << "the remembered limit stays";
  keep(1, "progress_limiter_hidden");
  show_by_name(*app_, "progress:limit");
  ASSERT_TRUE(steps_until([&] { return state(1)->main_tab == MainTab::limit; }));
  EXPECT_TRUE(state(1)->hidden_tabs.empty()) << "the show name brings it back";
  // The captions still tick and untick the box.
  click(1, 51 + 20, 137);
  EXPECT_FALSE(state(1)->remember_limit);
  click(1, 51 + 20, 137);
  EXPECT_TRUE(state(1)->remember_limit);

  // Completion options: the window's state holds them for when the
  // download finishes.
  show_by_name(*app_, "progress:done");
  ASSERT_TRUE(steps_until([&] { return state(1)->main_tab == MainTab::done; }));
  click(1, 33 + 6, 55 + 6);  // "Show download complete dialog" off
  click(1, 33 + 6, 114 + 6); // "Exit Kestrun Download Manager when done"
  const app::StatusWindow choices = dialogs::progress::when_done_record(*state(1));
  EXPECT_FALSE(choices.show_complete);
  EXPECT_EQ(choices.exit_when_done, 1);
  keep(1, "progress_completion_ticked");

  // "Hide tab" hides it until the window opens again.
  click(1, 497 - 40, 145);
  EXPECT_EQ(state(1)->hidden_tabs, std::vector{MainTab::done});
  EXPECT_EQ(state(1)->main_tab, MainTab::status);
  // The tab strip's menu brings it back.
  click(1, 300, 16, 3);
  ASSERT_TRUE(steps_until([&] { return menu_open(); }));
  keep_menu("progress_tab_menu");
  keys("s");
  ASSERT_TRUE(steps_until([&] { return state(1)->hidden_tabs.empty(); }));
  EXPECT_EQ(dialogs::progress::visible_tabs(*state(1)),
            (std::vector{MainTab::status, MainTab::limit, MainTab::done}));
  show_by_name(*app_, "progress:done");
  ASSERT_TRUE(steps_until([&] { return state(1)->main_tab == MainTab::done; }));
  click(1, 497 - 40, 145); // hidden again
  ASSERT_EQ(state(1)->hidden_tabs, std::vector{MainTab::done});
  keys("Escape");
  ASSERT_TRUE(steps_until([&] { return !state(1); }));
  run_command(*app_, command::Open{}, true, 1);
  ASSERT_TRUE(steps_until([&] { return state(1) != nullptr; }));
  EXPECT_TRUE(state(1)->hidden_tabs.empty());
}

// Minimised while hiding is allowed (off-screen runs allow it as a
// notification-area icon would), a progress window goes away with its state
// kept, until its download is opened from the list again. openbox does the
// minimising, as a desktop's window manager would.
TEST_F(ProgressWindow, MinimisedItHidesUntilItsDownloadIsOpenedAgain) {
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  add(1, "http://127.0.0.1:9/a/file1.bin", model::DownloadStatus::stopped);
  struct Case {
    const char* name;
    bool offscreen;
    bool minimize_to_tray;
    bool hides;
  } cases[] = {
      {"hiding allowed and asked for", true, true, true},
      {"the setting off", true, false, false},
      {"no notification area", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tov::test::EnvGuard offscreen("TOV_OFFSCREEN",
                                  c.offscreen ? std::optional<std::string>("1") : std::nullopt);
    app_->settings.minimize_to_tray = c.minimize_to_tray;
    run_command(*app_, command::Open{}, true, 1); // a double click on its row
    ASSERT_TRUE(
        steps_until([&] { return window(1) && glfwGetWindowAttrib(window(1)->glfw(), GLFW_VISIBLE); }));
    for (int i = 0; i < 5; ++i)
      step();
    glfwIconifyWindow(window(1)->glfw());
    ASSERT_TRUE(steps_until(
        [&] { return !window(1) || glfwGetWindowAttrib(window(1)->glfw(), GLFW_ICONIFIED) == GLFW_TRUE; }));
    for (int i = 0; i < 5; ++i)
      step();
    EXPECT_EQ(window(1) == nullptr, c.hides);
    ASSERT_TRUE(state(1)) << "its state stays, and with it what happens when the download ends";
    EXPECT_EQ(state(1)->hidden, c.hides);
    run_command(*app_, command::Open{}, true, 1);
    ASSERT_TRUE(steps_until([&] {
      return window(1) && glfwGetWindowAttrib(window(1)->glfw(), GLFW_VISIBLE);
    })) << "opened again, it comes back";
    EXPECT_FALSE(state(1)->hidden);
    windows_->dialog_states.close(name(1)); // closed, as its close box does
    ASSERT_TRUE(steps_until([&] { return !state(1) && !window(1); }));
  }
}

// The title is the share done and the file name, and follows the download
// every frame, the window manager's copy of it too.
TEST_F(ProgressWindow, TheTitleFollowsTheDownload) {
  model::Item& shown = add(1, "http://127.0.0.1:9/a/file1.bin", model::DownloadStatus::stopped);
  shown.size = 1000;
  shown.downloaded = 160;
  run_command(*app_, command::Open{}, true, 1);
  focus(1);
  const auto wm_name = [&] {
    return tov::test::output_of(fmt::format("xprop -display {} -id {} _NET_WM_NAME", *xvfb_.display(),
                                            viewport::x11_window_id(window(1)->glfw())));
  };
  EXPECT_EQ(window(1)->spec().title, "16% \u2068file1.bin\u2069");
  // (xprop may write the isolates as escapes)
  EXPECT_NE(wm_name().find("\"16% "), std::string::npos) << wm_name();
  item(1)->downloaded = 1000;
  ASSERT_TRUE(steps_until([&] { return window(1)->spec().title == "100% \u2068file1.bin\u2069"; }))
      << window(1)->spec().title;
  EXPECT_NE(wm_name().find("\"100% "), std::string::npos) << wm_name();
  item(1)->size.reset(); // unknown: 0
  ASSERT_TRUE(steps_until([&] { return window(1)->spec().title == "0% \u2068file1.bin\u2069"; }))
      << window(1)->spec().title;
  keep(1, "progress_title_unknown_size");
}

// The pixels where two pictures of one size differ; -1 when their sizes differ.
int pixels_apart(const text::RgbaImage& a, const text::RgbaImage& b) {
  if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size())
    return -1;
  int n = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    n += a.pixels[i] != b.pixels[i];
  return n;
}

// A file system keeps any bytes in a name, and the list keeps them: the
// window of a download whose name is not UTF-8 shows that name in its
// heading and its title with the bad bytes as U+FFFD, as the list and the
// program's answers do, where both were drawn empty.
TEST_F(ProgressWindow, ANameThatIsNotUtf8IsShownWithItsBadBytesReplaced) {
  add(1, "http://127.0.0.1:9/a/odd", model::DownloadStatus::stopped);
  install(k_looks[2]); // the design look heads its status page with the name
  run_command(*app_, command::Open{}, true, 1);
  focus(1);
  ASSERT_TRUE(state(1));
  struct Case {
    std::string name;
    const char* picture;
  };
  const Case cases[] = {
      {"odd\xff\xfe name.bin", "progress_name_not_utf8"},
      {"odd\xef\xbf\xbd\xef\xbf\xbd name.bin", "progress_name_replaced"},
      {"x.bin", "progress_name_short"},
  };
  std::vector<text::RgbaImage> pictures;
  std::vector<std::string> titles;
  for (const Case& c : cases) {
    item(1)->file_name = c.name;
    item(1)->dest = dir_.path() / "in" / c.name;
    pictures.push_back(keep(1, c.picture));
    titles.push_back(window(1)->spec().title);
  }
  EXPECT_EQ(titles[0], titles[1]);
  EXPECT_EQ(titles[1], "0% \u2068odd\ufffd\ufffd name.bin\u2069");
  const int named = pixels_apart(pictures[1], pictures[2]);
  ASSERT_GT(named, 100) << "the name is drawn at all";
  const int apart = pixels_apart(pictures[0], pictures[1]);
  ASSERT_GE(apart, 0);
  EXPECT_LT(apart * 4, named) << "the name with bad bytes is drawn as the same name with U+FFFD";
}

// The progress windows of two downloads, and their Properties windows,
// open one 24 points right of and below the other, as "Download complete"
// windows do, not stacked on one spot where the second hides the first.
TEST_F(ProgressWindow, TwoDownloadsWindowsOpenOffsetFromEachOther) {
  add(1, "http://127.0.0.1:9/a/file1.bin", model::DownloadStatus::stopped);
  add(2, "http://127.0.0.1:9/a/file2.bin", model::DownloadStatus::stopped);
  struct Case {
    const char* kind;
    UiCommand command;
  } cases[] = {{"progress", command::Open{}}, {"properties", command::Properties{}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const auto named = [&](std::uint64_t id) { return fmt::format("{}-{}", c.kind, id); };
    std::vector<std::pair<int, int>> places;
    for (std::uint64_t id : {1, 2}) {
      dialogs::reset_window_state(named(id));
      open_on(c.command, id, named(id));
      int x = 0, y = 0;
      glfwGetWindowPos(DialogDriver::window(named(id))->glfw(), &x, &y);
      places.emplace_back(x, y);
    }
    DialogDriver::keep(named(2), fmt::format("{}_second_window_offset", c.kind));
    EXPECT_EQ(places[1].first - places[0].first, 24) << places[0].first << " then " << places[1].first;
    EXPECT_EQ(places[1].second - places[0].second, 24) << places[0].second << " then " << places[1].second;
    for (std::uint64_t id : {2, 1}) {
      shown(named(id));
      keys("Escape");
      ASSERT_TRUE(closed(named(id)));
    }
  }
}

// A download's window opens where one with its connection map would, with
// or without its details: its place does not follow its height.
TEST_F(ProgressWindow, ItOpensAtOnePlaceWithOrWithoutItsDetails) {
  add(1, "http://127.0.0.1:9/a/file1.bin", model::DownloadStatus::stopped);
  std::vector<std::pair<int, int>> places;
  for (const bool details : {true, false}) {
    dialogs::reset_window_state(name(1));
    run_command(*app_, command::Open{}, true, 1);
    ASSERT_TRUE(steps_until([&] { return state(1) != nullptr; }));
    state(1)->details_shown = details;
    focus(1);
    int x = 0, y = 0, width = 0, height = 0;
    glfwGetWindowPos(window(1)->glfw(), &x, &y);
    glfwGetWindowSize(window(1)->glfw(), &width, &height);
    EXPECT_EQ(height, (details ? 412 : 241) + 32);
    places.emplace_back(x, y);
    keep(1, details ? "progress_place_with_details" : "progress_place_without_details");
    keys("Escape");
    ASSERT_TRUE(closed(name(1)));
  }
  EXPECT_EQ(places[0], places[1]);
}

// Hidden in the notification area while another download's window is
// open, a window comes back where it was, not offset from the other one as
// a new window would open.
TEST_F(ProgressWindow, AHiddenWindowComesBackWhereItWas) {
  add(1, "http://127.0.0.1:9/a/file1.bin", model::DownloadStatus::stopped);
  add(2, "http://127.0.0.1:9/a/file2.bin", model::DownloadStatus::stopped);
  tov::test::EnvGuard offscreen("TOV_OFFSCREEN", "1"); // hiding is allowed
  theme::install_theme(*theme::builtin_theme("metro"));
  theme::set_dark_mode(false);
  for (int i = 0; i < 5; ++i)
    step();
  const auto place = [&](std::uint64_t id) {
    int left = 0, top = 0;
    glfwGetWindowPos(window(id)->glfw(), &left, &top);
    return std::pair{left, top};
  };
  open_on(command::Open{}, 1, name(1));
  const auto first = place(1);
  open_on(command::Open{}, 2, name(2));
  ASSERT_NE(place(2), first) << "the second opens offset from the first";
  int width = 0, height = 0;
  glfwGetWindowSize(window(1)->glfw(), &width, &height);
  xvfb_.xdotool(
      fmt::format("mousemove {} {} click 1", first.first + width - (46 * 3 + 23), first.second + 16));
  ASSERT_TRUE(steps_until([&] { return window(1) == nullptr; })) << "hidden by its title bar's button";
  run_command(*app_, command::Open{}, true, 1);
  ASSERT_TRUE(steps_until([&] { return window(1) && glfwGetWindowAttrib(window(1)->glfw(), GLFW_VISIBLE); }));
  EXPECT_EQ(place(1), first);
  keep(1, "progress_back_from_hiding");
  for (std::uint64_t id : {1, 2})
    windows_->dialog_states.close(name(id)); // closed, as their close boxes do
  ASSERT_TRUE(steps_until([&] { return !window(1) && !window(2); }));
}

// The status window's menu is the program's own. A click on the title bar's
// icon opens it below the icon, so the two clicks of a double click both
// land on the icon, and the double click closes the window.
TEST_F(ProgressWindow, ItsIconOpensTheMenuBelowItAndADoubleClickCloses) {
  add(1, "http://127.0.0.1:9/a/file1.bin", model::DownloadStatus::stopped);
  tov::test::EnvGuard offscreen("TOV_OFFSCREEN", "1");
  theme::install_theme(*theme::builtin_theme("metro"));
  theme::set_dark_mode(false);
  for (int i = 0; i < 5; ++i)
    step();
  run_command(*app_, command::Open{}, true, 1);
  focus(1);
  ASSERT_TRUE(steps_until([&] { return window(1)->caption_areas.has_value(); }));
  const auto icon = window(1)->caption_areas->icon_area;
  int left = 0, top = 0;
  glfwGetWindowPos(window(1)->glfw(), &left, &top);
  const int x = left + (icon[0] + icon[2]) / 2, y = top + (icon[1] + icon[3]) / 2;
  xvfb_.xdotool(fmt::format("mousemove {} {} click 1", x, y));
  ASSERT_TRUE(steps_until([&] { return menu_open(); }));
  keep_menu("progress_icon_menu");
  int menu_x = 0, menu_y = 0;
  glfwGetWindowPos(viewport_->popups().front()->glfw(), &menu_x, &menu_y);
  EXPECT_GE(menu_y, top + icon[3] - 1) << "the menu covers the icon";
  EXPECT_LE(std::abs(menu_x - (left + icon[0])), 8) << "the menu starts at the icon's left edge";
  xvfb_.xdotool(fmt::format("sleep 0.6 click --repeat 2 --delay 80 1"));
  ASSERT_TRUE(steps_until([&] { return window(1) == nullptr; })) << "the double click did not close it";
  EXPECT_FALSE(state(1) && state(1)->hidden) << "closed, not hidden";
}

// A download taken off the list takes its window with it; another
// download's window stays.
TEST_F(ProgressWindow, AWindowWhoseDownloadIsRemovedCloses) {
  add(1, "http://127.0.0.1:9/a/file1.bin", model::DownloadStatus::stopped);
  add(2, "http://127.0.0.1:9/a/file2.bin", model::DownloadStatus::stopped);
  open_on(command::Open{}, 1, name(1));
  open_on(command::Open{}, 2, name(2));
  remove_downloads(*app_, std::vector<std::uint64_t>{2}, DeleteFiles::no);
  EXPECT_TRUE(closed(name(2)));
  EXPECT_EQ(state(2), nullptr);
  step();
  EXPECT_NE(window(1), nullptr) << "the other download's window stays";
  EXPECT_NE(state(1), nullptr);
}

// The window keeps the title bar's 32 points under either caption and may
// be resized under both. Its own title bar has Close, Maximize (off),
// Minimize and, while there is a notification area (off-screen runs count
// as having one), "Hide to the notification area", which hides the window
// until its download is opened again; with "Minimize to the notification
// area" on, Minimize hides it too.
// In every look the window draws its own title bar (under openbox too, with
// no frame of the window manager's around it): its buttons, "Hide to the
// notification area" among them, and the body right under it, with no room
// left empty at the bottom.
TEST_F(ProgressWindow, ItsTitleBarHidesItToTheNotificationArea) {
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  add(1, "http://127.0.0.1:9/a/file1.bin", model::DownloadStatus::stopped);
  struct Case {
    const char* name;
    const char* theme;
    bool tray;
    // The button clicked, as its centre's distance from the right edge;
    // none: nothing clicked.
    std::optional<int> click;
    bool hides;
  } cases[] = {
      {"classic_nothing_clicked", "classic", true, std::nullopt, false},
      {"classic_hide_button", "classic", true, 46 * 3 + 23, true},
      {"classic_minimize_hides", "classic", true, 46 * 2 + 23, true},
      {"own_hide_button", "metro", true, 46 * 3 + 23, true},
      {"own_minimize_hides", "metro", true, 46 * 2 + 23, true},
      {"own_maximize_off", "metro", true, 46 + 23, false},
      {"own_no_tray", "metro", false, 46 * 3 + 23, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tov::test::EnvGuard offscreen("TOV_OFFSCREEN", c.tray ? std::optional<std::string>("1") : std::nullopt);
    app_->settings.minimize_to_tray = true;
    theme::install_theme(*theme::builtin_theme(c.theme));
    theme::set_dark_mode(false);
    for (int i = 0; i < 5; ++i)
      step();
    run_command(*app_, command::Open{}, true, 1);
    focus(1);
    int width = 0, height = 0;
    glfwGetWindowSize(window(1)->glfw(), &width, &height);
    EXPECT_EQ(width, 548);
    EXPECT_EQ(height, (state(1)->details_shown ? 412 : 241) + 32) << "the body and the title bar";
    EXPECT_EQ(glfwGetWindowAttrib(window(1)->glfw(), GLFW_RESIZABLE), GLFW_TRUE);
    EXPECT_EQ(glfwGetWindowAttrib(window(1)->glfw(), GLFW_DECORATED), GLFW_FALSE)
        << "no caption of the window manager's over its own";
    const text::RgbaImage shot = keep(1, fmt::format("progress_title_bar_{}", c.name));
    // The body's buttons reach down to its last 20 points: nothing but the
    // window's fill below them would be the empty room of a title bar not drawn.
    bool inked = false;
    const theme::Color fill = shot.pixels[std::size_t(shot.height - 2) * std::size_t(shot.width) + 2];
    for (int y = shot.height - 48; y < shot.height - 8 && !inked; ++y)
      for (int x = 0; x < shot.width && !inked; ++x)
        inked = shot.pixels[std::size_t(y) * std::size_t(shot.width) + std::size_t(x)] != fill;
    EXPECT_TRUE(inked) << "the window's last 48 points are empty";
    if (c.click) {
      int left = 0, top = 0;
      glfwGetWindowPos(window(1)->glfw(), &left, &top);
      xvfb_.xdotool(fmt::format("mousemove {} {} click 1", left + width - *c.click, top + 16));
      for (int i = 0; i < 5; ++i)
        step();
    }
    if (c.hides) {
      ASSERT_TRUE(steps_until([&] { return window(1) == nullptr; }));
      ASSERT_TRUE(state(1)) << "its state stays";
      EXPECT_TRUE(state(1)->hidden);
      run_command(*app_, command::Open{}, true, 1);
      ASSERT_TRUE(steps_until([&] {
        return window(1) && glfwGetWindowAttrib(window(1)->glfw(), GLFW_VISIBLE);
      })) << "opened again, it comes back";
      EXPECT_FALSE(state(1)->hidden);
    } else {
      ASSERT_TRUE(window(1));
      EXPECT_FALSE(viewport::window_maximized(*window(1)));
      EXPECT_FALSE(viewport::Viewport::minimised(*window(1)));
      ASSERT_TRUE(state(1));
      EXPECT_FALSE(state(1)->hidden);
    }
    windows_->dialog_states.close(name(1)); // closed, as its close box does
    ASSERT_TRUE(steps_until([&] { return !state(1) && !window(1); }));
  }

  // The window's menu (a right click on the caption) has the same item.
  tov::test::EnvGuard offscreen("TOV_OFFSCREEN", "1");
  run_command(*app_, command::Open{}, true, 1);
  focus(1);
  int left = 0, top = 0;
  glfwGetWindowPos(window(1)->glfw(), &left, &top);
  xvfb_.xdotool(fmt::format("mousemove {} {} click 3", left + 250, top + 16));
  ASSERT_TRUE(steps_until([&] { return menu_open(); }));
  keep_menu("progress_window_menu");
  int menu_x = 0, menu_y = 0;
  glfwGetWindowPos(viewport_->popups().front()->glfw(), &menu_x, &menu_y);
  xvfb_.xdotool(fmt::format("mousemove {} {} click 1", menu_x + 40, menu_y + 12)); // its first item
  ASSERT_TRUE(steps_until([&] { return window(1) == nullptr; }));
  ASSERT_TRUE(state(1));
  EXPECT_TRUE(state(1)->hidden);
}

// A torrent from a second session on 127.0.0.1 (DHT, local discovery and
// UPnP off). The engine does not slow down peers on the loopback, so the
// torrent is looked at once it is done and still shared: its window lists
// its files and the pieces it has.
TEST_F(ProgressWindow, ATorrentsWindowListsItsFilesAndPieces) {
  serve();
  if (HasFatalFailure())
    return;
  const fs::path seed = dir_.path() / "seed";
  fs::create_directories(seed / "album");
  tov::test::write_file(seed / "album" / "a.bin", tov::test::random_bytes(12 * 1024 * 1024, 3));
  tov::test::write_file(seed / "album" / "notes.txt", "liner notes");
  auto made = torrent::make_torrent(seed / "album");
  ASSERT_TRUE(made) << made.error().message();
  tov::test::write_file(dir_.path() / "album.torrent", made->first);
  tov::test::Seeder seeder(dir_.path() / "album.torrent", seed);
  ASSERT_NE(seeder.port(), 0);

  app_->settings.torrent_keep_sharing = true;
  torrents::TorrentContext* context = loopback_torrents();
  ASSERT_TRUE(context);
  context->lab_peers = {seeder.peer()};

  // The torrent names a tracker on this computer, which is never called:
  // its Trackers tab says so and why.
  const std::string tracker = "http://127.0.0.1:9/announce";
  const std::string named = fmt::format("d8:announce{}:{}{}", tracker.size(), tracker, made->first.substr(1));
  ipc::Envelope request;
  request.torrent_data = std::vector<std::uint8_t>(named.begin(), named.end());
  ASSERT_TRUE(add_download(*app_, std::move(request), AddSource::command_line));
  ASSERT_TRUE(steps_until([&] { return !app_->items.empty(); }));
  const std::uint64_t id = app_->items.back().id;
  ASSERT_TRUE(steps_until([&] { return item(id)->status == model::DownloadStatus::complete; }));
  show_by_name(*app_, "progress:files");
  focus(id);
  const std::string hash = item(id)->torrent->hash;
  std::string seen;
  ASSERT_TRUE(steps_until([&] {
    auto session = torrents::live_handle(*context);
    auto detail =
        session ? session->torrent_detail(hash) : std::unexpected(torrent::TorrentErrorKind::not_in_list);
    if (!detail)
      return false;
    seen = fmt::format("{} of {} pieces, {} files", std::ranges::count(detail->have, 1), detail->have.size(),
                       detail->files.size());
    return std::ranges::count(detail->have, 1) == 7 &&
           std::ranges::count(detail->files, false, &torrent::TorrentFile::padding) == 2 &&
           detail->refused == std::vector<torrent::RefusedTracker>{{tracker, torrent::TrackerRefusal::local}};
  })) << seen;
  keep(id, "progress_torrent_files");
  // Each tab by a click on its header, as the user picks it.
  const struct {
    float x;
    dialogs::progress::TorrentTab tab;
    const char* file;
  } tabs[] = {{77, dialogs::progress::TorrentTab::peers, "progress_torrent_peers"},
              {132, dialogs::progress::TorrentTab::trackers, "progress_torrent_trackers"},
              {189, dialogs::progress::TorrentTab::pieces, "progress_torrent_pieces"},
              {244, dialogs::progress::TorrentTab::general, "progress_torrent_general"}};
  for (const auto& t : tabs) {
    click(id, t.x, 243);
    ASSERT_TRUE(steps_until([&] { return state(id) && state(id)->torrent_tab == t.tab; })) << t.file;
    keep(id, t.file);
  }
  // The General tab's eight rows: six shown and a bar; one wheel notch
  // moves the table by the desktop's lines per notch, held at its last two.
  const auto offset = [&] { return bar_offset(access_nodes(name(id), winui::AccessRole::scrollbar)); };
  ASSERT_EQ(offset(), 0.0);
  click(id, 250, 340, 5);
  EXPECT_TRUE(steps_until([&] { return offset() == 2.0; })) << offset().value_or(-1);
  keep(id, "progress_torrent_general_scrolled");
  // Unticking a file of the finished torrent, shared on, leaves it shared:
  // only a choice that adds a file puts a download that is not running back
  // to rest.
  focus(id);
  click(id, 33, 243); // the Files tab
  click(id, 27, 330); // notes.txt's check
  ASSERT_TRUE(steps_until([&] { return item(id)->log.back().text == "1 file chosen to download"; }));
  EXPECT_EQ(item(id)->torrent->files, (std::optional<std::vector<std::uint64_t>>{{0}}));
  ASSERT_TRUE(steps_until([&] {
    std::lock_guard lock(context->running->mutex);
    return context->running->keys.empty();
  }));
  auto session = torrents::live_handle(*context);
  ASSERT_TRUE(session);
  EXPECT_TRUE(session->has_torrent(hash));
  auto shared = session->torrent_state(hash);
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->kind, torrent::k_seeding);
  // Its size in the list is that of the file still chosen, from then on.
  EXPECT_TRUE(steps_until([&] {
    auto now = session->torrent_state(hash);
    return now && now->total == 12u * 1024 * 1024 && item(id)->size == now->total;
  })) << item(id)->size.value_or(0);
  keys("Escape");
  ASSERT_TRUE(steps_until([&] { return !state(id); }));
}

// The Files tab lists a torrent's files as the open-torrent window lists
// them, folders first and then by name ignoring case, whatever order the
// torrent itself gives; a row's check then takes out the file of that row.
// The torrent has no peer to find (DHT and local discovery off): its window
// lists the files it names.
TEST_F(ProgressWindow, TheFilesTabListsATorrentsFilesAsOpenTorrentDoes) {
  runtime_ = std::move(Runtime::create().value());
  engine_ = download::EngineContext::create(*runtime_).value();
  app_->engine = engine_;
  torrents::TorrentContext* context = loopback_torrents();
  ASSERT_TRUE(context);

  // In the torrent's order: zeta.txt, Notes/b.txt, alpha.txt, Beta.txt.
  const auto entry = [](std::initializer_list<std::string_view> path) {
    std::string out = "d6:lengthi5e4:pathl";
    for (std::string_view part : path)
      out += fmt::format("{}:{}", part.size(), part);
    return out + "ee";
  };
  const std::string info = "d5:filesl" + entry({"zeta.txt"}) + entry({"Notes", "b.txt"}) +
                           entry({"alpha.txt"}) + entry({"Beta.txt"}) +
                           "e4:name5:album12:piece lengthi16384e6:pieces20:" + std::string(20, 'x') + "e";
  const std::string data = "d4:info" + info + "e";
  ipc::Envelope request;
  request.torrent_data = std::vector<std::uint8_t>(data.begin(), data.end());
  ASSERT_TRUE(add_download(*app_, std::move(request), AddSource::command_line));
  ASSERT_TRUE(steps_until([&] { return !app_->items.empty() && app_->items.back().torrent; }));
  const std::uint64_t id = app_->items.back().id;
  show_by_name(*app_, "progress:files");
  focus(id);
  // The checks of the table's rows, top to bottom.
  const auto rows = [&] {
    std::vector<winui::AccessNode> checks = access_nodes(name(id), winui::AccessRole::checkbox);
    std::erase_if(checks, [](const winui::AccessNode& n) { return !n.label.ends_with(".txt"); });
    std::ranges::sort(checks, {}, [](const winui::AccessNode& n) { return n.rect.top; });
    std::vector<std::string> labels;
    for (const winui::AccessNode& n : checks)
      labels.push_back(n.label);
    return labels;
  };
  const std::vector<std::string> want{"Notes/b.txt", "alpha.txt", "Beta.txt", "zeta.txt"};
  EXPECT_TRUE(steps_until([&] { return rows().size() == 4; })) << fmt::format("{}", rows());
  keep(id, "progress_torrent_files_by_name");
  EXPECT_EQ(rows(), want);
  // The last row's check: zeta.txt, the torrent's first file, is left out.
  const auto zeta = access_node(name(id), winui::AccessRole::checkbox, "zeta.txt");
  ASSERT_TRUE(zeta);
  int left = 0, top = 0;
  glfwGetWindowPos(window(id)->glfw(), &left, &top);
  xvfb_.xdotool(fmt::format("mousemove {} {} click 1", left + int((zeta->rect.left + zeta->rect.right) / 2),
                            top + int((zeta->rect.top + zeta->rect.bottom) / 2)));
  EXPECT_TRUE(steps_until([&] {
    return item(id)->torrent->files == std::optional<std::vector<std::uint64_t>>{{1, 2, 3}};
  })) << fmt::format("{}", item(id)->torrent->files.value_or(std::vector<std::uint64_t>{}));
  // The row shows it once the session has taken the choice.
  EXPECT_TRUE(steps_until([&] {
    const auto now = access_node(name(id), winui::AccessRole::checkbox, "zeta.txt");
    return now && now->selected == false;
  }));
  keep(id, "progress_torrent_files_by_name_unticked");
}

// A torrent whose only tracker is on this computer, with no peer to find
// (DHT and local discovery off, no seeder): its status says that no
// tracker is called instead of connecting for ever, in both looks, and the
// Trackers tab names the tracker with why, under no line that there is
// none.
TEST_F(ProgressWindow, ATorrentWhoseOnlyTrackerIsRefusedSaysSoInItsStatus) {
  serve();
  if (HasFatalFailure())
    return;
  const fs::path seed = dir_.path() / "seed";
  fs::create_directories(seed / "alone");
  tov::test::write_file(seed / "alone" / "a.bin", tov::test::random_bytes(64 * 1024, 5));
  auto made = torrent::make_torrent(seed / "alone");
  ASSERT_TRUE(made) << made.error().message();
  torrents::TorrentContext* context = loopback_torrents();
  ASSERT_TRUE(context);
  const std::string tracker = "http://127.0.0.1:9/announce";
  const std::string named = fmt::format("d8:announce{}:{}{}", tracker.size(), tracker, made->first.substr(1));
  ipc::Envelope request;
  request.torrent_data = std::vector<std::uint8_t>(named.begin(), named.end());
  ASSERT_TRUE(add_download(*app_, std::move(request), AddSource::command_line));
  ASSERT_TRUE(steps_until([&] { return !app_->items.empty(); }));
  const std::uint64_t id = app_->items.back().id;
  ASSERT_TRUE(steps_until([&] { return item(id)->status == model::DownloadStatus::downloading; }));
  show_by_name(*app_, "progress");
  focus(id);
  // The session's look at the torrent, as the window takes it each frame.
  const std::string hash = item(id)->torrent->hash;
  std::optional<std::string> status;
  ASSERT_TRUE(steps_until([&] {
    auto session = torrents::live_handle(*context);
    if (!session)
      return false;
    auto now = session->torrent_state(hash);
    auto detail = session->torrent_detail(hash);
    if (!now || !detail || detail->refused.empty())
      return false;
    status = dialogs::progress::refused_trackers_status(dialogs::progress::make_view(*now, *detail, {}),
                                                        *item(id));
    return true;
  }));
  EXPECT_EQ(status, "No tracker called") << "the status does not say why no peer comes";
  for (const char* look : {"classic", "oressa"}) {
    SCOPED_TRACE(look);
    theme::install_theme(*theme::builtin_theme(look));
    for (int i = 0; i < 5; ++i)
      step();
    keep(id, fmt::format("progress_torrent_refused_tracker_{}", look));
  }
  theme::install_theme(*theme::builtin_theme("classic"));
  ASSERT_TRUE(state(id));
  state(id)->details_shown = true;
  state(id)->torrent_tab = dialogs::progress::TorrentTab::trackers;
  keep(id, "progress_torrent_refused_tracker_trackers");
  keys("Escape");
  ASSERT_TRUE(steps_until([&] { return !state(id); }));
}

// Tab reaches the filled Resume button of the design look, and the ring it
// then carries shows on its face: drawn in the focus colour, the accent the
// face is filled with, it could not be seen.
// Ctrl+Tab and Ctrl+Page Down turn to the next main tab, Ctrl+Shift+Tab and
// Ctrl+Page Up to the one before, round the end, whichever control has the
// focus; a hidden tab is passed over.
TEST_F(ProgressWindow, CtrlTabTurnsTheMainTabsWhereverTheFocusIs) {
  add(1, "http://127.0.0.1:9/a/file1.bin", model::DownloadStatus::stopped);
  run_command(*app_, command::Open{}, true, 1);
  focus(1);
  ASSERT_TRUE(state(1));
  ASSERT_EQ(state(1)->main_tab, MainTab::status);
  struct Press {
    const char* keys;
    MainTab shown;
  };
  const auto press = [&](std::initializer_list<Press> presses) {
    for (const Press& p : presses) {
      keys(p.keys);
      EXPECT_EQ(state(1)->main_tab, p.shown) << p.keys;
    }
  };
  press({{"ctrl+Tab", MainTab::limit},
         {"ctrl+Tab", MainTab::done},
         {"ctrl+Tab", MainTab::status},
         {"ctrl+shift+Tab", MainTab::done},
         {"ctrl+Next", MainTab::status},
         {"ctrl+Prior", MainTab::done},
         {"ctrl+Prior", MainTab::limit}});
  keep(1, "progress_ctrl_tab_limiter");
  // The focus on the limiter's check box.
  click(1, 33 + 6, 64 + 6);
  ASSERT_TRUE(state(1)->use_limiter);
  press({{"ctrl+Tab", MainTab::done}});
  keep(1, "progress_ctrl_tab_done");
  // "Hide tab" on the completion options: the keys go round the two left.
  click(1, 497 - 40, 145);
  ASSERT_EQ(state(1)->hidden_tabs, std::vector{MainTab::done});
  press({{"ctrl+Tab", MainTab::limit}, {"ctrl+Tab", MainTab::status}, {"ctrl+shift+Tab", MainTab::limit}});
}

TEST_F(ProgressWindow, TabShowsTheFocusOnTheFilledButton) {
  add(1, "http://127.0.0.1:9/a/file1.bin", model::DownloadStatus::stopped);
  install(k_looks[2]);
  run_command(*app_, command::Open{}, true, 1);
  focus(1);
  ASSERT_TRUE(state(1));
  const auto resume = access_node(name(1), winui::AccessRole::button, "Resume");
  ASSERT_TRUE(resume);
  const text::RgbaImage before = keep(1, "progress_tab_before");
  const auto focused = [&]() -> std::optional<winui::AccessNode> {
    for (const winui::AccessNode& n : winui::access_tree(*window(1)->context()))
      if (n.focused)
        return n;
    return std::nullopt;
  };
  std::vector<std::string> went;
  for (int i = 0; i < 8 && !(focused() && focused()->label == "Resume"); ++i) {
    keys("Tab");
    went.push_back(focused() ? focused()->label : "(none)");
  }
  ASSERT_TRUE(focused() && focused()->label == "Resume")
      << "Tab went " << fmt::format("{}", fmt::join(went, ", "));
  const text::RgbaImage after = keep(1, "progress_tab_resume_focused");
  ASSERT_EQ(before.width, after.width);
  // The band just inside the button's left and right edges, where the ring
  // runs, away from the label.
  const winui::Rect r = resume->rect;
  int changed = 0, band = 0;
  for (int y = int(r.top) + 5; y < int(r.bottom) - 5; ++y)
    for (const int x : {int(r.left) + 2, int(r.left) + 3, int(r.right) - 4, int(r.right) - 3}) {
      const std::size_t at = std::size_t(y) * std::size_t(after.width) + std::size_t(x);
      ++band;
      changed += before.pixels[at] != after.pixels[at];
    }
  EXPECT_GE(changed, band / 2) << "the focused filled button shows no ring (" << changed << " of " << band
                               << " pixels by its edges changed)";
}

} // namespace
} // namespace tov::app
