// The windows census: the real `tolvane` on a private X server with a
// window manager is handed each show name by a second start, as tests and
// demonstrations bring windows up, and each name counts when a native
// window it opened became viewable (or, for "minimized", when the main
// window was minimized). Each opened window is pictured and kept as test
// output, then closed with Escape before the next name.
#include <map>
#include <regex>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mainwin/main_window_program.hpp"
#include "support/command_output.hpp"
#include "support/latch.hpp"
#include "support/window_manager.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ShowNamesProgram : public tov::test::MainWindowProgram {
protected:
  // Viewable windows with a title, by id.
  std::map<std::string, std::string> viewable_windows() const {
    const std::string tree =
        tov::test::output_of(fmt::format("xwininfo -display {} -root -tree", *xvfb_.display()));
    static const std::regex line(R"rx((0x[0-9a-f]+) "([^"]+)")rx");
    std::map<std::string, std::string> out;
    for (auto it = std::sregex_iterator(tree.begin(), tree.end(), line); it != std::sregex_iterator(); ++it) {
      const std::string id = (*it)[1].str();
      const std::string info =
          tov::test::output_of(fmt::format("xwininfo -display {} -id {}", *xvfb_.display(), id));
      if (info.find("IsViewable") != std::string::npos)
        out.emplace(id, (*it)[2].str());
    }
    return out;
  }
  // A second start hands the name over, as `tolvane --show NAME` does.
  void show(const std::string& name) const {
    auto run = tov::test::run_program({tov::test::k_main_program.string(), "--show", name},
                                      tov::test::with_env({{"DISPLAY", *xvfb_.display()},
                                                           {"TOV_DATA_DIR", data().string()},
                                                           {"ASAN_OPTIONS", "detect_leaks=0"}}),
                                      20s);
    EXPECT_EQ(run.code, 0) << name << ": " << run.out << run.err;
  }
};

TEST_F(ShowNamesProgram, EachNameOpensItsWindow) {
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  // The first download is a finished torrent, for "add-trackers".
  tov::store::ListFile fixture = fixture_list({"", "classic", false, false});
  fixture.items.front().torrent.emplace();
  fixture.items.front().torrent->hash = std::string(40, 'b');
  write_list(fixture);
  auto program = start();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();

  // "minimized" last: the main window then stays minimized.
  // "safari-steps" opens the extension window with its steps in front.
  const std::vector<std::string> names{"about",
                                       "addurl",
                                       "find",
                                       "delete",
                                       "language",
                                       "batch",
                                       "grabber",
                                       "menu:0",
                                       "menu:3:theme",
                                       "context",
                                       "existing-files",
                                       "properties",
                                       "checksum",
                                       "progress",
                                       "shortcuts",
                                       "tell-friend",
                                       "extension",
                                       "safari-steps",
                                       "speedlimit",
                                       "options",
                                       "options:types",
                                       "options:saveto",
                                       "options:downloads",
                                       "options:connection",
                                       "options:remote",
                                       "options:proxy",
                                       "options:logins",
                                       "options:accounts",
                                       "options:sounds",
                                       "options:regional",
                                       "options:archives",
                                       "theme-add",
                                       "scheduler",
                                       "torrent-settings",
                                       "add-trackers",
                                       "rss",
                                       "rss:rules",
                                       "category:video",
                                       "category-delete:music",
                                       "category-remove:video",
                                       "video-page",
                                       "video-subs",
                                       "video-adaptive",
                                       "video-helpers",
                                       "video-playlist",
                                       "gallery",
                                       "helpers",
                                       "updates",
                                       "minimized"};
  std::vector<std::string> opened;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const auto before = viewable_windows();
    show(name);
    std::optional<std::pair<std::string, std::string>> window;
    const bool seen = tov::test::wait_until(
        [&] {
          const auto now = viewable_windows();
          if (name == "minimized")
            return !now.contains(*main);
          // A submenu is a menu window one level down.
          const bool submenu = name.find(':', name.find(':') + 1) != std::string::npos;
          const bool steps = name == "safari-steps";
          for (const auto& shown : now)
            if (!before.contains(shown.first) && (!submenu || shown.second == "tolvane menu 1") &&
                (!steps || shown.second == "Add the extension to Safari")) {
              window = shown;
              return true;
            }
          return false;
        },
        20s);
    if (!seen) {
      ADD_FAILURE() << name << " opened no window\n" << log();
      continue;
    }
    opened.push_back(name);
    if (!window)
      continue;
    // Menus are pictured over the main window, dialogs alone.
    const bool menu = window->second.starts_with("tolvane menu");
    std::string file = "show_names_" + name;
    std::replace(file.begin(), file.end(), ':', '_');
    keep(settled(menu ? *main : window->first), file);
    xdotool(fmt::format("windowfocus --sync {} key --delay 50 Escape", window->first));
    EXPECT_TRUE(tov::test::wait_until([&] { return !viewable_windows().contains(window->first); }, 20s))
        << window->second << " stayed open after Escape";
  }
  std::string list;
  for (const std::string& name : opened)
    list += (list.empty() ? "" : ", ") + name;
  std::printf("windows census: %zu of %zu names opened a window: %s\n", opened.size(), names.size(),
              list.c_str());
  EXPECT_EQ(opened, names);
}

} // namespace

namespace {

// The program ends cleanly when its main window closes while a question
// opened by a show name is still up: the question's window goes first.
TEST_F(ShowNamesProgram, ClosingTheMainWindowUnderAnOpenQuestionEndsCleanly) {
  write_list({"", "classic", false, false});
  auto program = start();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  show("existing-files");
  ASSERT_TRUE(tov::test::wait_until([&] { return viewable("Files already there"); }, 20s)) << log();
  keep(settled(*window_titled("Files already there")), "show_names_existing_files_at_close");
  auto saved = close(program, *main);
  EXPECT_TRUE(saved);
}

} // namespace
