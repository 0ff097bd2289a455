#pragma once
// The desktop clipboard's text (X11's CLIPBOARD selection), read on a
// display connection of its own: any thread may ask, and the windowing
// library's connection, which belongs to the UI thread, is never touched,
// so a slow clipboard owner holds up only the reader.
//
// Threads: any; each read opens and closes its own connection.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace tov::platform {

// The clipboard's text as UTF-8 (UTF8_STRING, else Latin-1 STRING
// converted), also when its owner sends it in parts (INCR); none when no
// display answers, no program holds the clipboard, it offers no text, or its
// owner has not given all of it within `limit`.
std::optional<std::string> read_clipboard_text(std::chrono::milliseconds limit);

// The X window that holds the clipboard now; none without a display or an
// owner. A round trip to the server, never to the owner.
std::optional<std::uint64_t> clipboard_owner();

} // namespace tov::platform
