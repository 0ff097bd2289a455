#pragma once
// The question a window asks before it goes on into a folder that is not
// there: "This folder does not exist ... Do you want to create it?", kept
// open from frame to frame in the asking window's state, and what the
// asking window does next (wait, go on, or end).
//
// Threads: the UI thread, inside the main window's frame.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/dialogs/routine/frame/answer.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"

namespace tov::dialogs {

struct CreateFolderPrompt {
  // As the asking window handed it over (already absolute).
  std::filesystem::path path;
  // The last failure to create it; shown until the question closes.
  std::optional<std::string> error;
};

// What the asking window answered this frame.
enum class ParentAnswer : std::uint8_t { none = 0, ok = 1, cancelled = 2 };

// What the asking window does after this frame.
enum class FolderStep : std::uint8_t {
  wait = 0,      // nothing yet: no question, still asking, or declined
  go_on = 1,     // the folder is there (or was just made)
  cancelled = 2, // the asking window was cancelled; any question is gone
};

// Each asking window asks in a window of its own, named after it
// ("create-folder-gallery-page"), so that two askers never share one.
std::string create_folder_name(std::string_view asker);
// `asker`: the window of the dialog that asks, which the question stays with.
DialogWindowSpec create_folder_window(std::string_view name, std::string_view asker = {});

// The folder's line under "This folder does not exist:", as `shown` below
// takes it.
std::string create_folder_path_text(const std::filesystem::path& path);

// The body, at (x, y), mirrored when `rtl`: Yes (the default button) makes
// the folder with every missing parent (answer done; on failure `error`
// tells why and the answer is none); No answers dismissed.
DialogAnswer create_folder_ui(std::string_view shown, const std::filesystem::path& path,
                              std::optional<std::string>& error, bool rtl, float width, float x, float y);

// The question's window of the asking window `asker` for one frame.
DialogAnswer show_create_folder(DialogWindows& windows, CreateFolderPrompt& prompt, std::string_view asker);

// Once per frame after the asking window drew: opens the question when its
// OK finds the folder missing (a file of that name is no folder), shows it
// while open, drops it on the asking window's cancel.
FolderStep ensure_folder(DialogWindows& windows, std::optional<CreateFolderPrompt>& slot, ParentAnswer parent,
                         const std::filesystem::path& folder, std::string_view asker);

// The question with no window asking it, that the show name
// "create-folder" opens about a sample folder: its prompt is kept in
// `states` under the window's name, and any answer closes it (Yes makes the
// folder it shows, as the question says).
inline constexpr std::string_view k_sample_create_folder_name = "create-folder";
void open_sample_create_folder(DialogStates& states, const std::filesystem::path& downloads);
void show_sample_create_folder(DialogWindows& windows, DialogStates& states);

// The same rule with the question's window given.
using ShowPrompt = std::function<DialogAnswer(CreateFolderPrompt&)>;
FolderStep ensure_folder_with(std::optional<CreateFolderPrompt>& slot, ParentAnswer parent,
                              const std::filesystem::path& folder, const ShowPrompt& show);

} // namespace tov::dialogs
