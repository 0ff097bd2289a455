#pragma once
// The question asked before a torrent goes into a folder that already holds
// some of its files: use them (what matches is kept), or go back and choose
// another folder.
//
// Threads: the UI thread, inside the main window's frame.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/dialogs/routine/frame/answer.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"

namespace tov::dialogs {

struct ExistingFilesPrompt {
  std::string first_file;  // the first file found, in full
  std::uint64_t count = 0; // how many of the torrent's files were found (at least 1)
};

// The question over the files found (never an empty list).
ExistingFilesPrompt existing_files_prompt(std::span<const std::filesystem::path> found);

inline const DialogWindowSpec k_existing_files_window{.name = "existing-files",
                                                      .title = "Files already there",
                                                      .size = {460, 206},
                                                      .on_top = true,
                                                      .escape = EscapeKey::close,
                                                      .enter = EnterKey::default_button};

// What the body shows beside the prompt, made anew each frame: the file in a
// left-to-right isolate, so that it reads left to right in a right-to-left
// language, and "and {n} other file(s)" when more than one was found.
struct ExistingFilesTexts {
  std::string file;
  std::optional<std::string> further;
};
ExistingFilesTexts existing_files_texts(const ExistingFilesPrompt& prompt);

// The body, at (x, y), mirrored when `rtl`: Yes answers done (it wins over
// No in one frame); No, Escape and Enter answer dismissed.
DialogAnswer existing_files_ui(const ExistingFilesPrompt& prompt, const ExistingFilesTexts& texts, bool rtl,
                               float width, float x, float y);

// The question's window for one frame.
DialogAnswer show_existing_files(DialogWindows& windows, const ExistingFilesPrompt& prompt);

// The question with sample files that the show name "existing-files"
// opens: a folder of three under `downloads`.
ExistingFilesPrompt sample_existing_files(const std::filesystem::path& downloads);

// The question opened with sample files (its prompt in `states` under the
// window's name): any answer closes it.
void show_sample_existing_files(DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs
