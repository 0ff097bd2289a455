#include "mainwin/show_names_program.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/command_output.hpp"
#include "support/latch.hpp"

// Last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tov::test {

using namespace std::chrono_literals;

const std::vector<std::string>& census_names() {
  // "safari-steps" opens the extension window with its steps in front;
  // "new-queue" the scheduler with its prompt for the queue's name in
  // front; "options:pair" the options window with the pairing window in
  // front.
  static const std::vector<std::string> names{"about",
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
                                              "duplicate",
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
                                              "options:pair",
                                              "theme-add",
                                              "scheduler",
                                              "new-queue",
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
                                              "queue-pick",
                                              "archive-password",
                                              "limit-notice",
                                              "create-folder",
                                              "file-info",
                                              "turn-off",
                                              "minimized"};
  return names;
}

std::map<std::string, std::string> ShowNamesProgram::viewable_windows() const {
  std::map<std::string, std::string> out;
  for (TitledWindow& window : titled_windows())
    if (window.viewable)
      out.emplace(std::move(window.id), std::move(window.title));
  return out;
}

std::string ShowNamesProgram::top_window() const {
  std::string top;
  Display* display = XOpenDisplay(xvfb_.display()->c_str());
  if (display == nullptr)
    return top;
  const Atom stacking = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, DefaultRootWindow(display), stacking, 0, 1024, False, XA_WINDOW, &type,
                         &format, &count, &after, &data) == Success &&
      data != nullptr) {
    // Bottom to top.
    if (type == XA_WINDOW && format == 32 && count > 0)
      top = fmt::format("0x{:x}", reinterpret_cast<const unsigned long*>(data)[count - 1]);
    XFree(data);
  }
  XCloseDisplay(display);
  return top;
}

std::string ShowNamesProgram::window_class(const std::string& id) const {
  std::string out;
  Display* display = XOpenDisplay(xvfb_.display()->c_str());
  if (display == nullptr)
    return out;
  XClassHint hint{};
  if (XGetClassHint(display, ::Window(std::stoul(id, nullptr, 0)), &hint) != 0) {
    out = fmt::format("{}/{}", hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : "");
    XFree(hint.res_name);
    XFree(hint.res_class);
  }
  XCloseDisplay(display);
  return out;
}

void ShowNamesProgram::show(const std::string& name) const {
  auto run = run_program({k_main_program.string(), "--show", name},
                         with_env({{"DISPLAY", *xvfb_.display()},
                                   {"TOV_DATA_DIR", data().string()},
                                   {"ASAN_OPTIONS", "detect_leaks=0"}}),
                         20s);
  EXPECT_EQ(run.code, 0) << name << ": " << run.out << run.err;
}

std::vector<std::string>
ShowNamesProgram::open_each(const std::vector<std::string>& names, const std::string& main,
                            const std::string& prefix,
                            const std::function<void(const std::string&)>& seen) const {
  std::vector<std::string> opened;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const auto before = viewable_windows();
    show(name);
    std::optional<std::pair<std::string, std::string>> window;
    // A submenu is a menu window one level down; some names open a window
    // over another, the one pictured.
    const bool submenu = name.find(':', name.find(':') + 1) != std::string::npos;
    // A crash test's window is the crash monitor's report.
    const bool crash_test = name.starts_with("crash-test:");
    const std::string_view in_front = submenu                  ? "tolvane menu 1"
                                      : name == "safari-steps" ? "Add the extension to Safari"
                                      : name == "new-queue"    ? "Enter queue name"
                                      : name == "options:pair" ? "Pair a device"
                                      : crash_test             ? k_crash_report_title
                                                               : "";
    const bool shown = wait_until(
        [&] {
          const auto now = viewable_windows();
          if (name == "minimized")
            return !now.contains(main);
          for (const auto& one : now)
            if (!before.contains(one.first) && (in_front.empty() || one.second == in_front)) {
              window = one;
              return true;
            }
          return false;
        },
        30s);
    if (!shown) {
      ADD_FAILURE() << name << " opened no window\n" << log();
      continue;
    }
    opened.push_back(name);
    if (!window)
      continue;
    // Every window is of its program's class, whatever its title: a taskbar
    // groups the windows by it and finds the program's desktop entry.
    const std::string_view program_class = crash_test ? "tolvane-crash/tolvane-crash" : "tolvane/tolvane";
    EXPECT_EQ(window_class(window->first), program_class) << window->second;
    // The report of a frame held up is pictured once it has heard that the
    // program answers again, which its heading then says; it is raised
    // first, as the main window, drawing again, may have come over it.
    if (name == "crash-test:spin") {
      EXPECT_TRUE(wait_until(
          [&] {
            return read_file(data() / "logs" / "monitor.log").find("the watched program answers again") !=
                   std::string::npos;
          },
          30s))
          << "the report did not hear that the program answers again\n"
          << read_file(data() / "logs" / "monitor.log");
      if (top_window() != window->first) {
        // What the main window left on the screen until the report paints
        // again.
        const tov::text::RgbaImage covered = grab(window->first);
        EXPECT_TRUE(wait_until(
            [&] {
              if (top_window() == window->first)
                return true;
              xdotool(fmt::format("windowactivate --sync {}", window->first));
              return false;
            },
            10s))
            << "the crash report stayed under " << top_window();
        EXPECT_TRUE(wait_until(
            [&] {
              const auto difference = tov::text::max_channel_difference(grab(window->first), covered);
              return !difference || *difference > 0;
            },
            10s))
            << "the crash report did not paint again";
      }
    }
    // Menus are pictured over the main window, dialogs alone.
    const bool menu = window->second.starts_with("tolvane menu");
    std::string file = prefix + name;
    std::replace(file.begin(), file.end(), ':', '_');
    keep(settled(menu ? main : window->first), file);
    if (seen)
      seen(name);
    // The crash report takes no Escape: it is closed as a user closes it
    // with the window manager.
    if (crash_test)
      ask_to_close(window->first);
    else
      xdotool(fmt::format("windowfocus --sync {} key --delay 50 Escape", window->first));
    EXPECT_TRUE(wait_until([&] { return !viewable_windows().contains(window->first); }, 20s))
        << window->second << " stayed open after Escape";
    // The window it opened over closes too (not the crash monitor's report,
    // which a frame held up on a loaded machine brings up).
    for (const auto& [id, title] : viewable_windows())
      if (!before.contains(id) && name != "minimized" && title != k_crash_report_title) {
        EXPECT_EQ(window_class(id), "tolvane/tolvane") << title;
        xdotool(fmt::format("windowfocus --sync {} key --delay 50 Escape", id));
        EXPECT_TRUE(wait_until([&, id = id] { return !viewable_windows().contains(id); }, 20s))
            << title << " stayed open after Escape";
      }
  }
  return opened;
}

} // namespace tov::test
