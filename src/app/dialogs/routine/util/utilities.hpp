#pragma once
// Small things many dialogs share: a byte count as they show it, and
// showing a file in its folder.
//
// Threads: the UI thread (`size_text` also any other).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "app/model/ui_language.hpp"

namespace tov::dialogs {

// The list's size text ("1.50 KB") with its first space doubled, as the
// properties, download and file windows show a size.
std::string size_text(std::uint64_t bytes, const model::UiLanguage& language = model::UiLanguage::current());
// The text with its first plain space (U+0020) doubled; later ones stay.
std::string first_space_doubled(std::string text);

// What showing a path in its folder does.
enum class RevealStep : std::uint8_t {
  select,      // the path exists: the file manager shows it selected
  open_parent, // gone, but its folder is there: the folder is opened
  nothing,
};
RevealStep reveal_step(const std::filesystem::path& path);

// Shows the path selected in its folder, or opens the folder of a path
// that no longer exists; never waits for the file manager. A file manager
// that does not answer leaves the folder opened by the desktop's handler;
// when that fails too, `failed` gets the reason (on the opener's thread).
void reveal_in_explorer(const std::filesystem::path& path,
                        std::function<void(std::string error)> failed = nullptr);

} // namespace tov::dialogs
