// The notification-area icon of the real program on a private X server and
// a private session bus, with a stand-in notification area the test runs:
// the icon registers, its tooltip sums up a slow download from nginx, its
// menu reads back in order with its marks, its entries carry out their
// commands, and closing or minimising the main window hides it there while
// the icon is shown (and quits or minimises when it is not), Alt+F4 leaving
// no menu behind. Every picture
// of the main window shown again is kept as test output.
#include <fstream>
#include <regex>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mainwin/main_window_program.hpp"
#include "support/child.hpp"
#include "support/command_output.hpp"
#include "support/env_guard.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"
#include "support/private_bus.hpp"
#include "support/stand_in_watcher.hpp"
#include "support/window_manager.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tov::test::MenuNode;

constexpr std::string_view k_options_title = "Kestrun Download Manager Configuration";

class TrayProgram : public tov::test::MainWindowProgram {
protected:
  void SetUp() override {
    MainWindowProgram::SetUp();
    if (IsSkipped())
      return;
    ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon did not start (scripts/setup installs dbus)";
  }

  // A fresh data folder whose list has no downloads and these settings.
  void write_settings(const std::function<void(tov::settings::Settings&)>& change) const {
    fs::remove_all(data());
    tov::store::ListFile list = fixture_list({"", "classic", false, false});
    list.items.clear();
    change(list.settings);
    write_list(list);
  }
  tov::test::RunningProgram start_on_bus(const std::vector<std::string>& arguments = {}) const {
    fs::create_directories(downloads());
    return start({{"DBUS_SESSION_BUS_ADDRESS", bus_.address()},
                  {"TOV_TEST_TRAY", "1"},
                  {"XDG_DOWNLOAD_DIR", downloads().string()}},
                 arguments);
  }
  // The watcher has the item and has answered whether it is shown since.
  void wait_registered(tov::test::StandInWatcher& watcher, const tov::test::RunningProgram& program) const {
    ASSERT_TRUE(watcher.registered().wait_for(1)) << program.err_so_far() << log();
    ASSERT_TRUE(watcher.asked().wait_for(1)) << log();
    if (watcher_shows_) {
      ASSERT_TRUE(wait_logged("notification area: the icon is shown")) << log();
    }
  }
  bool logged(std::string_view line) const { return log().find(line) != std::string::npos; }
  bool wait_logged(std::string_view line) const {
    return tov::test::wait_until([&] { return logged(line); }, 30s);
  }
  static std::vector<std::string> labels(const MenuNode& menu) {
    std::vector<std::string> out;
    for (const MenuNode& child : menu.children)
      out.push_back(child.type == "separator" ? "-" : child.label);
    return out;
  }
  // Clicks the entry labelled `label`.
  void choose(tov::test::StandInWatcher& watcher, const std::string& label) const {
    auto menu = watcher.menu();
    ASSERT_TRUE(menu);
    const MenuNode* entry = menu->find(label);
    ASSERT_TRUE(entry) << label;
    ASSERT_TRUE(watcher.click(entry->id)) << label;
  }
  // The marks of "Turn on" and "Turn off" once they read `on` and `off`.
  bool marks_become(tov::test::StandInWatcher& watcher, int on, int off) const {
    return tov::test::wait_until([&] {
      auto menu = watcher.menu();
      return menu && menu->find("Turn on") && menu->find("Turn on")->toggle_state == on &&
             menu->find("Turn off")->toggle_state == off;
    });
  }
  // Whether the window manager holds window `id` minimized.
  bool iconic(const std::string& id) const {
    return tov::test::output_of(fmt::format("xprop -display {} -id {} WM_STATE", *xvfb_.display(), id))
               .find("Iconic") != std::string::npos;
  }
  // Whether the window manager lists window `id` among its clients (what a
  // taskbar shows a button for).
  bool in_client_list(const std::string& id) const {
    const std::string list =
        tov::test::output_of(fmt::format("xprop -display {} -root _NET_CLIENT_LIST", *xvfb_.display()));
    const unsigned long wanted = std::stoul(id, nullptr, 0);
    const std::regex window(R"(0x[0-9a-f]+)");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), window); it != std::sregex_iterator(); ++it)
      if (std::stoul(it->str(), nullptr, 16) == wanted)
        return true;
    return false;
  }
  std::string slow_address() {
    std::error_code ec;
    fs::create_directories(nginx_.root(), ec);
    { std::ofstream(nginx_.root() / "large.bin"); }
    fs::resize_file(nginx_.root() / "large.bin", 256ULL * 1024 * 1024, ec);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_TRUE(nginx_.start()) << nginx_.error_log();
    return fmt::format("http://127.0.0.1:{}/slow/large.bin", nginx_.port());
  }
  // Added silently, as a second start from a command line does.
  void hand_over(const std::string& address) const {
    auto run = tov::test::run_program({tov::test::k_main_program.string(), "/d", address, "/n"},
                                      tov::test::with_env({{"DISPLAY", *xvfb_.display()},
                                                           {"TOV_DATA_DIR", data().string()},
                                                           {"ASAN_OPTIONS", "detect_leaks=0"}}));
    EXPECT_EQ(run.code, 0) << run.out << run.err;
  }
  fs::path downloads() const { return dir_.path() / "downloads"; }
  // Minimizes window `main` and starts the program again with nothing to
  // add, `rounds` times: each time the running program brings it back.
  void minimize_and_start_again(const std::string& main, int rounds) const {
    for (int round = 0; round < rounds; ++round) {
      SCOPED_TRACE(round);
      xdotool("windowminimize " + main);
      ASSERT_TRUE(tov::test::wait_until([&] { return iconic(main); })) << log();
      auto run = tov::test::run_program({tov::test::k_main_program.string()},
                                        tov::test::with_env({{"DISPLAY", *xvfb_.display()},
                                                             {"TOV_DATA_DIR", data().string()},
                                                             {"ASAN_OPTIONS", "detect_leaks=0"}}));
      EXPECT_EQ(run.code, 0) << run.out << run.err;
      ASSERT_TRUE(tov::test::wait_until([&] { return !iconic(main) && viewable(tov::test::k_main_title); }))
          << log();
    }
  }
  // Chooses "Exit": the program ends by itself with its list saved.
  std::optional<tov::store::ListFile> exit_from_tray(tov::test::StandInWatcher& watcher,
                                                     tov::test::RunningProgram& program) const {
    choose(watcher, "Exit");
    auto run = program.wait_for(30s);
    EXPECT_TRUE(run) << "the program ran on after Exit";
    if (run) {
      EXPECT_EQ(run->code, 0) << run->err;
    }
    EXPECT_TRUE(logged("tray: Exit"));
    EXPECT_FALSE(logged("close: quitting")) << "the quitting flag was set before the close";
    return tov::store::parse_list_file(tov::test::read_file(data() / "downloads.json"));
  }

  // The watchers of this test have a panel that shows the icon.
  bool watcher_shows_ = true;
  tov::test::SessionBus bus_;
  tov::test::Nginx nginx_{dir_.path() / "nginx", R"(
    server {
      listen 127.0.0.1:{port};
      root {root};
      location /slow/ { alias {root}/; limit_rate 32k; }
    }
  )"};
};

TEST_F(TrayProgram, TheIconRegistersWithItsMenuInOrderAndSumsUpADownload) {
  tov::test::StandInWatcher watcher(bus_.address(), true);
  ASSERT_TRUE(watcher.owned());
  write_settings([](tov::settings::Settings& s) { s.speed_limit_on = true; });
  auto program = start_on_bus();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  wait_registered(watcher, program);
  EXPECT_TRUE(logged("tray icon shown"));

  auto tooltip = watcher.tooltip();
  ASSERT_TRUE(tooltip);
  EXPECT_EQ(tooltip->first, tov::test::k_main_title);
  EXPECT_EQ(tooltip->second, "") << "nothing runs: the product text alone";
  const auto pixmaps = watcher.pixmaps();
  ASSERT_FALSE(pixmaps.empty());
  const auto [width, height, bytes] = pixmaps.front();
  EXPECT_EQ(width, height) << "the program's icon, whole";
  EXPECT_GE(width, 32);
  EXPECT_EQ(bytes, std::size_t(width) * height * 4) << "ARGB32";

  auto menu = watcher.menu();
  ASSERT_TRUE(menu);
  const std::vector<std::string> order{"Open Kestrun Download Manager",
                                       "-",
                                       "Add new download",
                                       "Add batch download",
                                       "Downloads in progress",
                                       "-",
                                       "Speed Limiter",
                                       "Scheduler",
                                       "Start main download queue",
                                       "Stop main download queue",
                                       "Options",
                                       "-",
                                       "Exit"};
  EXPECT_EQ(labels(*menu), order);
  const MenuNode* downloads = menu->find("Downloads in progress");
  ASSERT_TRUE(downloads);
  EXPECT_EQ(downloads->children_display, "submenu");
  EXPECT_FALSE(downloads->enabled) << "nothing runs yet";
  const MenuNode* limiter = menu->find("Speed Limiter");
  ASSERT_TRUE(limiter);
  EXPECT_EQ(limiter->children_display, "submenu");
  EXPECT_EQ(labels(*limiter), (std::vector<std::string>{"Turn on", "Turn off"}));
  for (const MenuNode& mark : limiter->children)
    EXPECT_EQ(mark.toggle_type, "checkmark");
  EXPECT_EQ(limiter->children[0].toggle_state, 1) << "the limiter is on";
  EXPECT_EQ(limiter->children[1].toggle_state, 0);
  EXPECT_TRUE(menu->find("Start main download queue")->enabled) << "the main queue is not running";
  EXPECT_FALSE(menu->find("Stop main download queue")->enabled);

  // A slow download: the tooltip's second line sums it up, and the submenu
  // lists it.
  hand_over(slow_address());
  static const std::regex summary(R"(1 downloading, [0-9]+\.[0-9]{3} (B|KB|MB)/sec)");
  std::string seen;
  EXPECT_TRUE(tov::test::wait_until([&] {
    tooltip = watcher.tooltip();
    seen = tooltip ? tooltip->second : "";
    return tooltip && tooltip->first == tov::test::k_main_title && std::regex_match(seen, summary);
  })) << seen;
  EXPECT_TRUE(tov::test::wait_until([&] {
    menu = watcher.menu();
    const MenuNode* running = menu ? menu->find("Downloads in progress") : nullptr;
    return running && running->enabled && labels(*running) == std::vector<std::string>{"large.bin"};
  }));
  keep(settled(*main), "tray_download_running");

  auto saved = exit_from_tray(watcher, program);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->items.size(), 1u) << "the list was saved with the download";
  EXPECT_EQ(saved->items.front().file_name, "large.bin");
}

// The running downloads' progress goes out on the session bus for the
// program's button in the dock (the launcher entry signal a dock or task
// manager reads): hidden while nothing runs, then a growing share of a slow
// download from nginx, and hidden again once the download is complete.
TEST_F(TrayProgram, TheRunningDownloadsProgressReachesTheDocksButton) {
  tov::test::StandInWatcher watcher(bus_.address(), true);
  ASSERT_TRUE(watcher.owned());
  auto monitor = tov::test::start_program(
      {"/usr/bin/dbus-monitor", "--address", bus_.address(),
       "type='signal',interface='com.canonical.Unity.LauncherEntry',member='Update'"});
  write_settings([](tov::settings::Settings&) {});
  auto program = start_on_bus();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  wait_registered(watcher, program);

  // Each Update the monitor printed: (the program's entry, shown, progress).
  struct Update {
    std::string entry;
    bool shown = false;
    std::optional<double> progress;
  };
  const auto updates = [&] {
    static const std::regex signal(R"re(member=Update\s+string "([^"]*)"\s+array \[([^\]]*)\])re");
    static const std::regex progress(R"re(string "progress"\s+variant\s+double ([0-9.e+-]+))re");
    static const std::regex visible(R"re(string "progress-visible"\s+variant\s+boolean (true|false))re");
    std::vector<Update> out;
    const std::string text = monitor.out_so_far();
    for (std::sregex_iterator it(text.begin(), text.end(), signal), end; it != end; ++it) {
      Update update;
      update.entry = (*it)[1].str();
      const std::string properties = (*it)[2].str();
      std::smatch m;
      if (std::regex_search(properties, m, visible))
        update.shown = m[1] == "true";
      if (std::regex_search(properties, m, progress))
        update.progress = std::stod(m[1].str());
      out.push_back(update);
    }
    return out;
  };
  ASSERT_TRUE(tov::test::wait_until([&] { return !updates().empty(); })) << monitor.out_so_far() << log();
  EXPECT_EQ(updates().front().entry, "application://tolvane.desktop");
  EXPECT_FALSE(updates().front().shown) << "nothing runs yet";

  // 256 KiB over the download's connections, 32 KiB a second each: about a
  // second, seen at several frames.
  const std::string large = slow_address();
  {
    std::ofstream small(nginx_.root() / "small.bin");
    small << std::string(256 * 1024, 'x');
  }
  hand_over(std::regex_replace(large, std::regex("large\\.bin$"), "small.bin"));
  std::vector<Update> seen;
  EXPECT_TRUE(tov::test::wait_until([&] {
    seen = updates();
    std::vector<double> shares;
    for (const Update& update : seen)
      if (update.shown && update.progress)
        shares.push_back(*update.progress);
    return shares.size() >= 2 && shares.front() < shares.back() && shares.back() > 0 && shares.back() < 1;
  })) << monitor.out_so_far()
      << log();
  for (const Update& update : seen)
    EXPECT_EQ(update.entry, "application://tolvane.desktop");
  keep(settled(*main), "dock_progress_running");

  // Complete, nothing runs: the progress is hidden again.
  EXPECT_TRUE(tov::test::wait_until(
      [&] {
        seen = updates();
        return !seen.empty() && !seen.back().shown && seen.size() > 2;
      },
      30s))
      << monitor.out_so_far() << log();
  auto saved = exit_from_tray(watcher, program);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->items.size(), 1u);
  EXPECT_EQ(saved->items.front().downloaded, 256u * 1024);
}

TEST_F(TrayProgram, ItsEntriesCarryOutTheirCommands) {
  tov::test::StandInWatcher watcher(bus_.address(), true);
  write_settings([](tov::settings::Settings& s) { s.speed_limit_on = true; });
  auto program = start_on_bus();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  wait_registered(watcher, program);

  choose(watcher, "Turn off");
  EXPECT_TRUE(marks_become(watcher, 0, 1)) << log();
  EXPECT_TRUE(wait_logged("tray: LimiterOff"));
  choose(watcher, "Turn on");
  EXPECT_TRUE(marks_become(watcher, 1, 0));
  // Chosen while already on, its own flip is undone.
  choose(watcher, "Turn on");
  EXPECT_TRUE(tov::test::wait_until([&] { return count_logged("tray: LimiterOn") == 2; }));
  EXPECT_TRUE(marks_become(watcher, 1, 0));

  choose(watcher, "Options");
  EXPECT_TRUE(wait_logged("tray: Options"));
  auto options = wait_window(k_options_title);
  ASSERT_TRUE(options) << log();
  keep(settled(*options), "tray_options");

  auto saved = exit_from_tray(watcher, program);
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->settings.speed_limit_on);
}

// An entry of "Downloads in progress" opens that download's status window
// by itself: the tray's own action, told as the tray item and not as a
// command of the window's.
TEST_F(TrayProgram, ADownloadInProgressOpensItsStatusWindow) {
  tov::test::StandInWatcher watcher(bus_.address(), true);
  write_settings([](tov::settings::Settings&) {});
  auto program = start_on_bus();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  wait_registered(watcher, program);

  hand_over(slow_address());
  ASSERT_TRUE(tov::test::wait_until([&] {
    auto menu = watcher.menu();
    const MenuNode* running = menu ? menu->find("Downloads in progress") : nullptr;
    return running && running->enabled && labels(*running) == std::vector<std::string>{"large.bin"};
  })) << log();
  // Added without a question, it has no status window yet.
  ASSERT_FALSE(viewable(".*large\\.bin.*"));

  choose(watcher, "large.bin");
  EXPECT_TRUE(wait_logged("tray: ShowDownload(")) << log();
  auto status = wait_window(".*large\\.bin.*");
  ASSERT_TRUE(status) << log();
  keep(settled(*status), "tray_download_status");
  EXPECT_FALSE(logged("command Open")) << log();

  auto saved = exit_from_tray(watcher, program);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->items.size(), 1u);
  EXPECT_TRUE(logged(fmt::format("tray: ShowDownload({})", saved->items.front().id))) << log();
}

TEST_F(TrayProgram, ClosingHidesTheWindowAndTheTrayBringsItBack) {
  tov::test::StandInWatcher watcher(bus_.address(), true);
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  write_settings([](tov::settings::Settings& s) { s.close_to_tray = true; });
  auto program = start_on_bus();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  wait_registered(watcher, program);

  ask_to_close(*main);
  EXPECT_TRUE(wait_logged("close: hidden to the notification area")) << log();
  EXPECT_TRUE(tov::test::wait_until([&] { return !viewable(tov::test::k_main_title); }));
  EXPECT_FALSE(program.wait_for(0ms)) << "the program runs on";

  choose(watcher, "Open Kestrun Download Manager");
  EXPECT_TRUE(wait_logged("tray: Show"));
  auto shown = wait_window(tov::test::k_main_title);
  ASSERT_TRUE(shown) << log();
  keep(settled(*shown), "tray_main_shown_from_menu");

  // Hidden again, a click on the icon brings it back too.
  ask_to_close(*shown);
  EXPECT_TRUE(tov::test::wait_until([&] { return !viewable(tov::test::k_main_title); }));
  ASSERT_TRUE(watcher.activate());
  shown = wait_window(tov::test::k_main_title);
  ASSERT_TRUE(shown) << log();
  keep(settled(*shown), "tray_main_shown_from_icon");

  // And so does the show request's "tray" from a second start.
  ask_to_close(*shown);
  EXPECT_TRUE(tov::test::wait_until([&] { return !viewable(tov::test::k_main_title); }));
  auto run = tov::test::run_program({tov::test::k_main_program.string(), "--show", "tray"},
                                    tov::test::with_env({{"DISPLAY", *xvfb_.display()},
                                                         {"TOV_DATA_DIR", data().string()},
                                                         {"ASAN_OPTIONS", "detect_leaks=0"}}),
                                    20s);
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_TRUE(wait_window(tov::test::k_main_title)) << log();

  auto saved = exit_from_tray(watcher, program);
  EXPECT_TRUE(saved);
}

// Hidden in the notification area, the window comes back from the drop
// target's menu too: the menu is the drop target's own, and opens while the
// main window is not on the screen.
TEST_F(TrayProgram, HiddenInTheNotificationAreaTheDropTargetsMenuBringsTheWindowBack) {
  tov::test::StandInWatcher watcher(bus_.address(), true);
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  write_settings([](tov::settings::Settings& s) {
    s.close_to_tray = true;
    s.drop_target = true;
  });
  auto program = start_on_bus();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  wait_registered(watcher, program);
  auto target = wait_window("Tolvane drop target");
  ASSERT_TRUE(target) << log();

  ask_to_close(*main);
  EXPECT_TRUE(wait_logged("close: hidden to the notification area")) << log();
  ASSERT_TRUE(tov::test::wait_until([&] { return !viewable(tov::test::k_main_title); }));
  auto menu = right_click_menu(*target, 28, 28, 2s);
  ASSERT_TRUE(menu) << "no menu within 2 s\n" << log();
  keep(settled(*menu), "tray_hidden_drop_target_menu");
  // Its first entry, "Show Kestrun Download Manager".
  click(*menu, 40, 14);
  EXPECT_TRUE(wait_logged("command ShowMain")) << log();
  auto shown = wait_window(tov::test::k_main_title);
  ASSERT_TRUE(shown) << log();
  EXPECT_TRUE(tov::test::wait_until([&] { return in_client_list(*shown) && !iconic(*shown); }));
  keep(settled(*shown), "tray_hidden_drop_target_menu_shown_again");
  (void)exit_from_tray(watcher, program);
}

// Alt+F4 through the window manager hides the window: the Alt of it opens
// no menu, and a menu open when the window hides goes with it.
TEST_F(TrayProgram, AltF4HidesTheWindowWithNoMenuLeftOnTheScreen) {
  tov::test::StandInWatcher watcher(bus_.address(), true);
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  write_settings([](tov::settings::Settings& s) { s.close_to_tray = true; });
  auto program = start_on_bus();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  wait_registered(watcher, program);
  (void)settled(*main);

  keys(*main, "alt+F4");
  EXPECT_TRUE(wait_logged("close: hidden to the notification area")) << log();
  EXPECT_TRUE(tov::test::wait_until([&] { return !viewable(tov::test::k_main_title); }));
  choose(watcher, "Open Kestrun Download Manager");
  auto shown = wait_window(tov::test::k_main_title);
  ASSERT_TRUE(shown) << log();
  keep(settled(*shown), "tray_main_shown_after_alt_f4");
  EXPECT_FALSE(viewable(tov::test::k_menu_title)) << "the Alt of Alt+F4 opened a menu";

  // A lone Alt opens the Tasks menu; hiding the window closes it.
  keys(*shown, "alt");
  ASSERT_TRUE(wait_window(tov::test::k_menu_title)) << log();
  keep(settled(*shown), "tray_main_tasks_menu_by_alt");
  ask_to_close(*shown);
  EXPECT_TRUE(wait_logged("close: hidden to the notification area")) << log();
  EXPECT_TRUE(tov::test::wait_until([&] { return !viewable(tov::test::k_main_title); }));
  EXPECT_TRUE(tov::test::wait_until([&] { return !viewable(tov::test::k_menu_title); }))
      << "the menu stayed on the screen";
  (void)exit_from_tray(watcher, program);
}

TEST_F(TrayProgram, StartedWithTheSessionItWaitsHiddenForAPanelThatComesLater) {
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  write_settings([](tov::settings::Settings&) {});
  auto program = start_on_bus({"/startup"});
  ASSERT_TRUE(wait_logged("tray icon shown")) << program.err_so_far() << log();
  // The session's panel starts after the program.
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(window_titled(tov::test::k_main_title) && viewable(tov::test::k_main_title));
  tov::test::StandInWatcher watcher(bus_.address(), true);
  wait_registered(watcher, program);
  EXPECT_TRUE(wait_logged("started with the session: in the notification area")) << log();
  EXPECT_FALSE(viewable(tov::test::k_main_title)) << "the window stays in the notification area";

  choose(watcher, "Open Kestrun Download Manager");
  auto shown = wait_window(tov::test::k_main_title);
  ASSERT_TRUE(shown) << log();
  keep(settled(*shown), "tray_main_shown_after_session_start");
  EXPECT_FALSE(logged("no notification area within"));
  (void)exit_from_tray(watcher, program);
}

// Started with the session where no notification area will show the icon
// (no desktop bus at all, or a bus with no notification area on it): the
// window comes on the taskbar, minimised, once the wait for the area ends,
// and a click on its taskbar button brings it up. The user is never left
// with a program running out of sight.
TEST_F(TrayProgram, StartedWithTheSessionWithoutANotificationAreaTheWindowComesOnTheTaskbar) {
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  struct Case {
    const char* name;
    bool bus;
  } cases[] = {{"no_session_bus", false}, {"a_bus_without_a_notification_area", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    watcher_shows_ = false;
    write_settings([](tov::settings::Settings&) {});
    fs::create_directories(downloads());
    auto program =
        c.bus ? start_on_bus({"/startup"})
              : start({{"TOV_TEST_TRAY", "1"}, {"XDG_DOWNLOAD_DIR", downloads().string()}}, {"/startup"});
    ASSERT_TRUE(wait_logged("started with the session: hidden")) << program.err_so_far() << log();
    EXPECT_FALSE(viewable(tov::test::k_main_title)) << "shown before the wait ended";
    ASSERT_TRUE(tov::test::wait_until([&] { return logged("no notification area within"); }, 45s))
        << program.err_so_far() << log();
    std::optional<std::string> main;
    ASSERT_TRUE(tov::test::wait_until(
        [&] {
          main = window_titled(tov::test::k_main_title);
          return main && iconic(*main) && in_client_list(*main);
        },
        10s))
        << "not on the taskbar: " << log();
    // What a taskbar button sends.
    xdotool("windowactivate " + *main);
    auto shown = wait_window(tov::test::k_main_title);
    ASSERT_TRUE(shown) << log();
    keep(settled(*shown), fmt::format("tray_session_start_{}", c.name));
    // Ended by a second start, so that the next round starts clean.
    auto ended = tov::test::run_program({tov::test::k_main_program.string(), "/exit"},
                                        tov::test::with_env({{"DISPLAY", *xvfb_.display()},
                                                             {"TOV_DATA_DIR", data().string()},
                                                             {"ASAN_OPTIONS", "detect_leaks=0"}}),
                                        20s);
    EXPECT_EQ(ended.code, 0) << ended.out << ended.err;
    auto run = program.wait_for(30s);
    ASSERT_TRUE(run) << "the program ran on after /exit";
    EXPECT_EQ(run->code, 0) << run->err;
  }
}

TEST_F(TrayProgram, WithoutAShownIconClosingQuitsOrMinimises) {
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  struct Case {
    const char* name;
    bool watcher;
    bool host;
    bool close_to_tray;
    const char* line;
    bool quits;
  } cases[] = {
      {"no notification area, keep running off", false, false, false, "close: quitting", true},
      {"no notification area", false, false, true, "close: no visible tray icon; minimizing to the taskbar",
       false},
      {"a watcher without a panel", true, false, true,
       "close: no visible tray icon; minimizing to the taskbar", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<tov::test::StandInWatcher> watcher;
    watcher_shows_ = c.host;
    if (c.watcher)
      watcher.emplace(bus_.address(), c.host);
    write_settings([&](tov::settings::Settings& s) { s.close_to_tray = c.close_to_tray; });
    auto program = start_on_bus();
    auto main = wait_for_main();
    ASSERT_TRUE(main) << program.err_so_far() << log();
    EXPECT_TRUE(wait_logged("tray icon shown"));
    if (watcher)
      wait_registered(*watcher, program);
    ask_to_close(*main);
    EXPECT_TRUE(wait_logged(c.line)) << log();
    if (c.quits) {
      auto run = program.wait_for(30s);
      ASSERT_TRUE(run);
      EXPECT_EQ(run->code, 0) << run->err;
      EXPECT_TRUE(tov::store::parse_list_file(tov::test::read_file(data() / "downloads.json")));
    } else {
      EXPECT_TRUE(tov::test::wait_until([&] { return iconic(*main); })) << "minimised on the taskbar";
      EXPECT_FALSE(program.wait_for(0ms)) << "the program runs on";
    }
  }
}

TEST_F(TrayProgram, MinimisingWhileTheIconIsShownHidesTheWindow) {
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  struct Case {
    const char* name;
    bool minimize_to_tray;
    bool hides;
  } cases[] = {
      {"minimize to the notification area on", true, true},
      {"the setting off", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_settings([&](tov::settings::Settings& s) { s.minimize_to_tray = c.minimize_to_tray; });
    tov::test::StandInWatcher watcher(bus_.address(), true);
    auto program = start_on_bus();
    auto main = wait_for_main();
    ASSERT_TRUE(main) << program.err_so_far() << log();
    wait_registered(watcher, program);
    ASSERT_TRUE(in_client_list(*main));
    xdotool("windowminimize " + *main);
    if (c.hides) {
      EXPECT_TRUE(wait_logged("minimized to the notification area")) << log();
      EXPECT_TRUE(tov::test::wait_until([&] { return !viewable(tov::test::k_main_title); }));
      EXPECT_TRUE(tov::test::wait_until([&] { return !in_client_list(*main); }))
          << "hidden, it has no taskbar button left";
      choose(watcher, "Open Kestrun Download Manager");
      EXPECT_TRUE(wait_window(tov::test::k_main_title)) << log();
      EXPECT_TRUE(tov::test::wait_until([&] { return in_client_list(*main) && !iconic(*main); }));
      keep(settled(*main), "tray_minimised_shown_again");
    } else {
      EXPECT_TRUE(tov::test::wait_until([&] { return iconic(*main); }));
      EXPECT_FALSE(logged("minimized to the notification area"));
    }
    (void)exit_from_tray(watcher, program);
  }
}

// The program's own title bar (a look that draws it): its Minimize button
// hides the window in the notification area without the window manager
// ever holding it minimized, so no taskbar button stays behind; with the
// setting off it minimizes.
TEST_F(TrayProgram, TheOwnTitleBarsMinimizeHidesWithoutMinimizingFirst) {
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  struct Case {
    const char* name;
    bool minimize_to_tray;
  } cases[] = {{"minimize_to_tray", true}, {"setting_off", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_settings([&](tov::settings::Settings& s) {
      s.minimize_to_tray = c.minimize_to_tray;
      s.theme = "metro";
    });
    tov::test::StandInWatcher watcher(bus_.address(), true);
    auto program = start_on_bus();
    auto main = wait_for_main();
    ASSERT_TRUE(main) << program.err_so_far() << log();
    wait_registered(watcher, program);
    const auto shot = settled(*main);
    keep(shot, fmt::format("tray_own_caption_{}", c.name));
    // Minimize: the third caption button from the right, 46 points each.
    const std::string geometry = tov::test::output_of(
        fmt::format("DISPLAY={} xdotool getwindowgeometry --shell {}", *xvfb_.display(), *main));
    std::smatch x, y, w;
    ASSERT_TRUE(std::regex_search(geometry, x, std::regex(R"(X=(\d+))")) &&
                std::regex_search(geometry, y, std::regex(R"(Y=(\d+))")) &&
                std::regex_search(geometry, w, std::regex(R"(WIDTH=(\d+))")))
        << geometry;
    bool seen_iconic = false;
    xdotool(fmt::format("mousemove {} {} click 1", std::stoi(x[1]) + std::stoi(w[1]) - 46 * 2 - 23,
                        std::stoi(y[1]) + 16));
    if (c.minimize_to_tray) {
      EXPECT_TRUE(tov::test::wait_until([&] {
        seen_iconic = seen_iconic || iconic(*main);
        return !viewable(tov::test::k_main_title) && !in_client_list(*main);
      })) << log();
      EXPECT_FALSE(seen_iconic) << "the window manager held it minimized on the way";
      EXPECT_TRUE(logged("minimized to the notification area"));
      choose(watcher, "Open Kestrun Download Manager");
      EXPECT_TRUE(wait_window(tov::test::k_main_title)) << log();
    } else {
      EXPECT_TRUE(tov::test::wait_until([&] { return iconic(*main); })) << log();
      EXPECT_TRUE(in_client_list(*main));
      EXPECT_FALSE(logged("minimized to the notification area"));
    }
    (void)exit_from_tray(watcher, program);
  }
}

// A second start with nothing to add brings the minimised main window back,
// as opening the program again from the desktop's menu would.
TEST_F(TrayProgram, ASecondStartWithNothingToAddBringsTheWindowBack) {
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  watcher_shows_ = false;
  write_settings([](tov::settings::Settings& s) {
    s.minimize_to_tray = false;
    s.close_to_tray = false; // closing the window ends the program
  });
  auto program = start_on_bus();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  minimize_and_start_again(*main, 2);
  keep(settled(*main), "second_start_brings_the_window_back");
  EXPECT_TRUE(close(program, *main));
}

// Another program that keeps changing the window's properties (a pager, a
// panel) keeps events queued for it all the time, as a busy desktop does.
// While it does, the window still comes back from being minimized, and no
// frame holds the window thread: the show and the reading of the window
// manager's frame around a minimized window never wait for the window
// manager.
TEST_F(TrayProgram, AMinimizedWindowComesBackWhileAnotherProgramKeepsChangingIt) {
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  watcher_shows_ = false;
  write_settings([](tov::settings::Settings& s) {
    s.minimize_to_tray = false;
    s.close_to_tray = false;
  });
  auto program = start_on_bus();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  const std::string loop =
      fmt::format("i=0; while :; do xprop -display {} -id {} -f _TOV_POKE 32c -set _TOV_POKE $i 2>/dev/null; "
                  "i=$((i+1)); done",
                  *xvfb_.display(), *main);
  struct Poker {
    pid_t pid = ::fork();
    ~Poker() { tov::test::end_child(pid); }
  } poker;
  if (poker.pid == 0) {
    ::execlp("sh", "sh", "-c", loop.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(poker.pid, 0);
  minimize_and_start_again(*main, 4);
  EXPECT_FALSE(logged("the window stopped responding")) << log();
  keep(settled(*main), "minimized_window_back_under_a_busy_desktop");
  EXPECT_TRUE(close(program, *main));
}

} // namespace

namespace {

// A window's place and size on the screen, as the X server gives them.
struct Place {
  int x = -100000, y = -100000, width = 0, height = 0;
};

// The main window minimized and brought back while a window of the
// program's own stays open: its menus open where they opened before.
class TrayMenuPlaces : public TrayProgram {
protected:
  Place place(const std::string& id) const {
    const std::string info =
        tov::test::output_of(fmt::format("xwininfo -display {} -id {}", *xvfb_.display(), id));
    const auto number = [&](const std::string& label) {
      const auto at = info.find(label);
      return at == std::string::npos ? -100000 : std::stoi(info.substr(at + label.size()));
    };
    return Place{number("Absolute upper-left X:"), number("Absolute upper-left Y:"), number("Width:"),
                 number("Height:")};
  }
  std::string root() const {
    const std::string info =
        tov::test::output_of(fmt::format("xwininfo -display {} -root", *xvfb_.display()));
    std::smatch id;
    return std::regex_search(info, id, std::regex(R"(Window id: (0x[0-9a-f]+))")) ? id[1].str() : "";
  }
  // Opens the View menu with Alt+V: where its window lies on the screen. The
  // whole screen is pictured, a menu off the window's part of it too.
  std::optional<Place> view_menu(const std::string& picture) const {
    focus();
    xdotool("key --delay 60 alt+v");
    auto menu = wait_window(tov::test::k_menu_title);
    EXPECT_TRUE(menu) << picture << log();
    if (!menu)
      return std::nullopt;
    keep(settled(root()), picture);
    const Place shown = place(*menu);
    xdotool("key --delay 60 Escape");
    EXPECT_TRUE(tov::test::wait_until([&] { return !viewable(tov::test::k_menu_title); })) << log();
    return shown;
  }
  // The first View menu lies under its title, in the menu bar's row.
  void expect_under_view(const Place& menu, const std::string& main) const {
    const Place window = place(main);
    EXPECT_GT(menu.x, window.x);
    EXPECT_LT(menu.x, window.x + window.width / 2);
    EXPECT_GT(menu.y, window.y);
    EXPECT_LT(menu.y, window.y + 80);
  }
  // Minimized, then brought back by each road: the View menu opens on the
  // screen where it opened first (the window has not moved).
  struct Road {
    const char* name;
    std::function<void()> minimize;
    std::function<void()> bring_back;
  };
  void check_roads(const std::string& main, const Place& first, const std::vector<Road>& roads,
                   const std::string& prefix) const {
    const Place screen = place(root());
    for (const Road& road : roads) {
      SCOPED_TRACE(road.name);
      road.minimize();
      // Minimized, and off the screen: the window manager has ended its
      // minimizing (an animation, under openbox) before the window comes back.
      ASSERT_TRUE(tov::test::wait_until([&] { return iconic(main) && !viewable(tov::test::k_main_title); }))
          << log();
      road.bring_back();
      ASSERT_TRUE(tov::test::wait_until([&] { return !iconic(main) && viewable(tov::test::k_main_title); }))
          << log();
      const auto shown = view_menu(fmt::format("{}_after_{}", prefix, road.name));
      ASSERT_TRUE(shown);
      EXPECT_GE(shown->x, 0);
      EXPECT_GE(shown->y, 0);
      EXPECT_LE(shown->x + shown->width, screen.width);
      EXPECT_LE(shown->y + shown->height, screen.height);
      EXPECT_NEAR(shown->x, first.x, 40);
      EXPECT_NEAR(shown->y, first.y, 40);
    }
  }
  void start_again() const {
    auto run = tov::test::run_program({tov::test::k_main_program.string()},
                                      tov::test::with_env({{"DISPLAY", *xvfb_.display()},
                                                           {"TOV_DATA_DIR", data().string()},
                                                           {"ASAN_OPTIONS", "detect_leaks=0"}}));
    EXPECT_EQ(run.code, 0) << run.out << run.err;
  }
};

// First run on an empty data folder: the language is chosen in this run and
// the offer to add the program to a browser stays open. Brought back by a
// second start and by the window manager.
TEST_F(TrayMenuPlaces, OnAFirstRunTheMenusOpenUnderTheirTitleAfterTheWindowComesBack) {
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  watcher_shows_ = false;
  fs::remove_all(data());
  const tov::test::EnvGuard offers("TOV_TEST_NO_OFFERS", std::nullopt);
  auto program = start_on_bus();
  auto language = wait_window("Choose a language");
  ASSERT_TRUE(language) << program.err_so_far() << log();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  keys(*language, "Return");
  ASSERT_TRUE(wait_window("Add Kestrun Download Manager to your browser")) << log();

  const auto first = view_menu("menu_under_view_first_run");
  ASSERT_TRUE(first);
  expect_under_view(*first, *main);
  const auto minimize = [&] { xdotool("windowminimize " + *main); };
  const auto again = [&] { start_again(); };
  check_roads(*main, *first,
              {{"second_start", minimize, again},
               {"second_start_again", minimize, again},
               {"window_manager", minimize, [&] { xdotool("windowactivate " + *main); }},
               {"second_start_after_the_window_manager", minimize, again}},
              "menu_under_view");
  // Closing would hide it to the notification area: ended as a logout ends it.
  ::kill(program.pid(), SIGTERM);
  auto run = program.wait_for(30s);
  ASSERT_TRUE(run) << log();
  EXPECT_EQ(run->code, 0) << run->err;
}

// With the icon shown and minimizing kept on the taskbar: brought back by the
// icon's "Open" entry and by a second start, while the Options window stays
// open.
TEST_F(TrayMenuPlaces, TheMenusOpenUnderTheirTitleAfterTheIconBringsTheWindowBack) {
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  write_settings([](tov::settings::Settings& s) { s.minimize_to_tray = false; });
  tov::test::StandInWatcher watcher(bus_.address(), true);
  auto program = start_on_bus();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  wait_registered(watcher, program);
  choose(watcher, "Options");
  ASSERT_TRUE(wait_window(k_options_title)) << log();

  const auto first = view_menu("menu_under_view_with_icon");
  ASSERT_TRUE(first);
  expect_under_view(*first, *main);
  const auto minimize = [&] { xdotool("windowminimize " + *main); };
  const auto open = [&] { choose(watcher, "Open Kestrun Download Manager"); };
  check_roads(*main, *first,
              {{"icon", minimize, open},
               {"second_start", minimize, [&] { start_again(); }},
               {"icon_again", minimize, open}},
              "menu_under_view_with_icon");
  (void)exit_from_tray(watcher, program);
}

} // namespace
