#pragma once
// A message in a small window of its own, before (or without) the
// application object: what a start that cannot go on tells a user who
// started the program from the desktop and never sees its standard error.
// One native window, the stored look, an error sign, the text and "OK".
//
// Threads: the process's main thread, which becomes the window's UI thread.

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/error.hpp"

namespace tov::message_window {

// Shows `text` under the title `title` and returns once the user closed it
// ("OK", Enter, Escape or the window manager's close). The look, language
// and interface size are the stored list's, read without changing a file of
// `data_dir`; the defaults where it does not read. An error, and no window,
// where none can be opened (no display).
Result<void> show_error(std::string_view title, std::string_view text,
                        const std::optional<std::filesystem::path>& data_dir);

} // namespace tov::message_window
