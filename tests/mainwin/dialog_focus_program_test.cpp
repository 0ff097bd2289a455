// The real `tolvane` on a private X server with a window manager, started
// as a user starts it (not the off-screen test switch): a dialog that opens
// takes the keyboard focus, so what the user types next reaches it, with no
// click on it first; so does one a second `tolvane --show NAME` opens by the
// window's own name, while a name the running program does not know ends that
// second start at once with its reason and exit code 1, never as a success
// after a long wait. The pictures are kept as test output.
#include <algorithm>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mainwin/main_window_program.hpp"
#include "support/command_output.hpp"
#include "support/latch.hpp"
#include "support/window_manager.hpp"

namespace {

using namespace std::chrono_literals;

constexpr std::string_view k_focus_add_title = "Enter new address to download";
constexpr std::string_view k_info_title = "Download File Info";

class DialogFocusProgram : public tov::test::MainWindowProgram {
protected:
  // The window that has the keyboard focus, as the X server tells it.
  std::string focused() const {
    std::string id = tov::test::output_of(fmt::format("DISPLAY={} xdotool getwindowfocus", *xvfb_.display()));
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
      id.pop_back();
    return id;
  }
  bool has_focus(const std::string& hex_id) const {
    return tov::test::wait_until([&] { return focused() == std::to_string(std::stoul(hex_id, nullptr, 16)); },
                                 20s);
  }
  // Started on a list with no downloads, in the classic look.
  tov::test::RunningProgram start_with_no_downloads() const {
    tov::store::ListFile list = fixture_list({"classic_light", "classic", false, false});
    list.items.clear();
    list.next_id = 1;
    write_list(list);
    return start();
  }
  // A second start of the program beside the running one, as a launcher or
  // a terminal starts it.
  tov::test::ProgramRun second_start(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv{tov::test::k_main_program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return tov::test::run_program(argv,
                                  tov::test::with_env({{"DISPLAY", *xvfb_.display()},
                                                       {"TOV_DATA_DIR", data().string()},
                                                       {"ASAN_OPTIONS", "detect_leaks=0"}}),
                                  20s);
  }
  // Typed and pressed wherever the focus is: no window is focused first.
  void type_here(std::string_view text) const { xdotool(fmt::format("type --delay 30 '{}'", text)); }
  void key_here(std::string_view key) const { xdotool(fmt::format("key --delay 60 {}", key)); }
};

TEST_F(DialogFocusProgram, ANewDialogIsTheWindowThatTypingReaches) {
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  auto program = start_with_no_downloads();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  focus();
  ASSERT_TRUE(has_focus(*main));

  key_here("ctrl+n");
  auto add = wait_window(k_focus_add_title);
  ASSERT_TRUE(add) << log();
  EXPECT_TRUE(has_focus(*add)) << "focused: " << focused() << "\n" << log();
  (void)settled(*add);
  type_here("http://127.0.0.1:9/typed.zip");
  keep(settled(*add), "dialog_focus_add_url_typed");
  key_here("Return");
  auto info = wait_window(k_info_title);
  ASSERT_TRUE(info) << "the typed address did not reach the window\n" << log();
  EXPECT_TRUE(has_focus(*info)) << "focused: " << focused() << "\n" << log();
  keep(settled(*info), "dialog_focus_file_info");
  key_here("Escape");
  EXPECT_TRUE(gone(k_info_title)) << log();

  // A window opened from another program's request (the hand-over) too.
  auto run = second_start({"--show", "about"});
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  auto about = wait_window("About Kestrun Download Manager");
  ASSERT_TRUE(about) << log();
  EXPECT_TRUE(has_focus(*about)) << "focused: " << focused() << "\n" << log();
  keep(settled(*about), "dialog_focus_about");
  key_here("Escape");
  EXPECT_TRUE(gone("About Kestrun Download Manager")) << log();

  auto saved = close(program, *main);
  EXPECT_TRUE(saved);
}

TEST_F(DialogFocusProgram, AWindowsOwnNameOpensItAndAnUnknownNameIsToldAtOnce) {
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  auto program = start_with_no_downloads();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();

  // The window's own name, as its note in crash reports spells it.
  const auto opened = second_start({"--show", "add-url"});
  EXPECT_EQ(opened.code, 0) << opened.out << opened.err;
  auto add = wait_window(k_focus_add_title);
  ASSERT_TRUE(add) << "--show add-url opened no window\n" << log();
  EXPECT_TRUE(has_focus(*add)) << "focused: " << focused() << "\n" << log();
  xdotool("type --delay 30 'http://127.0.0.1:9/typed.zip'");
  keep(settled(*add), "second_start_add_url_typed");
  xdotool("key --delay 60 Escape");
  EXPECT_TRUE(gone(k_focus_add_title)) << log();

  // The older spelling goes on working.
  const auto older = second_start({"/show", "addurl"});
  EXPECT_EQ(older.code, 0) << older.out << older.err;
  add = wait_window(k_focus_add_title);
  ASSERT_TRUE(add) << log();
  keep(settled(*add), "second_start_add_url_older_name");
  xdotool("key --delay 60 Escape");
  EXPECT_TRUE(gone(k_focus_add_title)) << log();

  // A name nobody knows: the running program's answer, at once.
  const auto unknown = second_start({"--show", "no-such-window"});
  EXPECT_EQ(unknown.code, 1) << unknown.out << unknown.err;
  EXPECT_NE(unknown.err.find("Error: "), std::string::npos) << unknown.err;
  EXPECT_NE(unknown.err.find("no window or command has this name"), std::string::npos) << unknown.err;
  keep(settled(*main), "second_start_unknown_name_main");

  auto saved = close(program, *main);
  EXPECT_TRUE(saved);
}

// The windows named by their own names (the names their notes in crash
// reports carry), each handed over by a second start as a launcher or a
// script does: each opens its window, which Escape closes again.
TEST_F(DialogFocusProgram, EachWindowOpensByItsOwnName) {
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  tov::store::ListFile list = fixture_list({"classic_light", "classic", false, false});
  // The torrent window's session sends nothing beyond this machine.
  list.settings.torrent_dht = false;
  list.settings.torrent_lsd = false;
  list.settings.torrent_upnp = false;
  write_list(list);
  auto program = start();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  struct Case {
    const char* name;
    std::string_view title;
  };
  const Case cases[] = {
      {"speed-settings", "Speed Limiter settings"},
      {"queue-name", "Enter queue name"},
      {"confirm-delete", "Confirm deletion of downloads"},
      {"delete-category:music", "Delete category"},
      {"category-edit", "Add category"},
      {"add-torrent", "Add torrent"},
      {"gallery-page", "Download a gallery"},
      {"needs-7zip", "7-Zip needed"},
      {"queue-pick", "Download later"},
      {"archive-password", "Archive password"},
      {"limit-notice", "Download limits"},
      {"create-folder", "Create folder"},
      {"file-info", "Download File Info"},
      {"turn-off", "Kestrun Download Manager"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = second_start({"--show", c.name});
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    auto window = wait_window(c.title);
    ASSERT_TRUE(window) << c.name << " opened no window\n" << log();
    std::string shot = std::string("own_name_") + c.name;
    std::ranges::replace(shot, ':', '_');
    keep(settled(*window), shot);
    xdotool(fmt::format("windowfocus --sync {} key --delay 60 Escape", *window));
    EXPECT_TRUE(gone(c.title)) << log();
    // The scheduler stays behind its prompt for the queue's name.
    if (auto scheduler = window_titled("Scheduler"); scheduler && viewable("Scheduler")) {
      xdotool(fmt::format("windowfocus --sync {} key --delay 60 Escape", *scheduler));
      EXPECT_TRUE(gone("Scheduler")) << log();
    }
  }
  auto saved = close(program, *main);
  EXPECT_TRUE(saved);
}

} // namespace
