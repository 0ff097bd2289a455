#pragma once
// Small things many dialogs share: a byte count as they show it, and
// showing a file in its folder.
//
// Threads: the UI thread (`size_text` also any other).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "app/core/desktop/open_told.hpp"
#include "app/model/ui_language.hpp"

namespace tov::dialogs {

// The list's size text ("1.50 KB") with its first space doubled, as the
// properties, download and file windows show a size.
std::string size_text(std::uint64_t bytes, const model::UiLanguage& language = model::UiLanguage::current());
// The text with its first plain space (U+0020) doubled; later ones stay.
std::string first_space_doubled(std::string text);
// A path or an address as a line of its own or inside a sentence: left to
// right inside an isolate, so that a right-to-left window keeps its leading
// "/" in front ("/home/ann" never reads "home/ann/").
std::string path_line(std::string_view path);

// Showing a path in its folder is core's (desktop/open_told.hpp): the list's
// Open folder does it too.
using app::reveal_in_explorer;
using app::reveal_step;
using app::RevealStep;

} // namespace tov::dialogs
