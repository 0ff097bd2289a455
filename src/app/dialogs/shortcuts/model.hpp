#pragma once
// The keyboard shortcuts window's table, without a window.
//
// Threads: pure; any thread.

#include <span>
#include <string_view>

namespace tov::dialogs::info {

// The keyboard shortcuts window's rows: English keys and description.
struct Shortcut {
  std::string_view keys;
  std::string_view what;
};
std::span<const Shortcut> shortcuts();

} // namespace tov::dialogs::info
