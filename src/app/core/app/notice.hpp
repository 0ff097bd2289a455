#pragma once
// The one pending notice of the application: a title and a message. A new
// notice replaces the old one; the window shows it.

#include <filesystem>
#include <string>

namespace tov::app {

struct Notice {
  std::string title;
  std::string message;
  // A path whose folder the notice offers to show ("Open folder"), with the
  // path selected when it is still there; empty: the notice offers nothing.
  std::filesystem::path reveal{};
  // Told by the program's own work (a save that failed, the schedule), not
  // in answer to what the user just did: it takes no focus from the window
  // the user is in.
  bool by_itself = false;
  friend bool operator==(const Notice&, const Notice&) = default;
};

} // namespace tov::app
