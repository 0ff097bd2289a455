#pragma once
// The desktop's clipboard for the widgets. Off-screen test runs
// (TOV_OFFSCREEN=1) never touch it: nothing is read, and what would be copied
// is logged by its length only, since it may be a password.
//
// Threads: the UI thread (the windowing layer's clipboard is its).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tov::app {

// The text on the clipboard; none when it holds none, holds an empty text,
// or the off-screen switch is on.
std::optional<std::string> clipboard_text();

// Puts the text on the clipboard, unless the off-screen switch is on:
// whether the clipboard took it (off-screen: true, nothing copied).
bool copy_text(std::string_view text);

// Raised by each `copy_text` and each change of hooks: a reader that keeps
// what it read can tell when the program itself has changed the clipboard
// since.
std::uint64_t clipboard_generation();

// Where the two go; tests put a stand-in in place of the desktop's.
struct ClipboardHooks {
  std::optional<std::string> (*read)() = nullptr;
  // Whether the clipboard took the text.
  bool (*write)(const std::string&) = nullptr;
};
// Gives the hooks in place before.
ClipboardHooks set_clipboard_hooks(ClipboardHooks hooks);

} // namespace tov::app
