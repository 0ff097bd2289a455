#pragma once
// The one pending notice of the application: a title and a message. A new
// notice replaces the old one; the window shows it.

#include <string>

namespace tov::app {

struct Notice {
  std::string title;
  std::string message;
  friend bool operator==(const Notice&, const Notice&) = default;
};

} // namespace tov::app
