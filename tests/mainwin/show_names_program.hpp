#pragma once
// The windows census's program: the real `tolvane` on a private X server
// with a window manager, handed each show name by a second start (as tests
// and demonstrations bring windows up). Each name counts when a native
// window it opened became viewable (or, for "minimized", when the main
// window was minimized); each opened window is pictured and kept as test
// output, its class checked, then closed with Escape before the next name.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mainwin/main_window_program.hpp"

namespace tov::test {

inline constexpr std::string_view k_crash_report_title = "Kestrun Download Manager crash report";

// Every show name the census opens, "minimized" last (the main window then
// stays minimized).
const std::vector<std::string>& census_names();

class ShowNamesProgram : public MainWindowProgram {
protected:
  // Viewable windows with a title, by id.
  std::map<std::string, std::string> viewable_windows() const;
  // The window the window manager stacks above the others' ("0x..."); empty
  // when it says none.
  std::string top_window() const;
  // The window's WM_CLASS as "instance/class"; empty when it has none.
  std::string window_class(const std::string& id) const;
  // A second start hands the name over, as `tolvane --show NAME` does.
  void show(const std::string& name) const;
  // Opens each name's window in turn (a crash test's: the crash monitor's
  // report, once the program it watches has its window again), pictures it as `prefix` + the name,
  // calls `seen` with the name once its picture has settled, and closes it;
  // the names that opened a window. `main` is the main window's id.
  std::vector<std::string> open_each(const std::vector<std::string>& names, const std::string& main,
                                     const std::string& prefix,
                                     const std::function<void(const std::string&)>& seen = {}) const;
};

} // namespace tov::test
