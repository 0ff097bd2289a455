#pragma once
// The windows census's program: the real `tolvane` on a private X server
// with a window manager, handed each show name by a second start (as tests
// and demonstrations bring windows up). Each name counts when a native
// window it opened became viewable (or, for "minimized", when the main
// window was minimized); each opened window is pictured and kept as test
// output, then closed with Escape before the next name.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mainwin/main_window_program.hpp"

namespace tov::test {

// Every show name the census opens, "minimized" last (the main window then
// stays minimized).
const std::vector<std::string>& census_names();

class ShowNamesProgram : public MainWindowProgram {
protected:
  // Viewable windows with a title, by id.
  std::map<std::string, std::string> viewable_windows() const;
  // A second start hands the name over, as `tolvane --show NAME` does.
  void show(const std::string& name) const;
  // Opens each name's window in turn, pictures it as `prefix` + the name,
  // calls `seen` with the name once its picture has settled, and closes it;
  // the names that opened a window. `main` is the main window's id.
  std::vector<std::string> open_each(const std::vector<std::string>& names, const std::string& main,
                                     const std::string& prefix,
                                     const std::function<void(const std::string&)>& seen = {}) const;
};

} // namespace tov::test
