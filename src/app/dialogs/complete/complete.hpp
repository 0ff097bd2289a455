#pragma once
// "Download complete": one window per finished download that asks for it
// (named "complete-" and the download's id), with its size, address and
// file, and Open (the default), Open with..., Open folder and Close.
// "Don't show this dialog again" turns the windows off for later downloads.
// The file's icon ("drag-out") drags the file out to a folder or a program.
//
// Threads: the UI thread, inside the dialog's frame.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "app/core/app/action_state.hpp"
#include "app/core/app/app.hpp"
#include "app/core/app/result_slot.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"

namespace tov::dialogs {

inline constexpr std::string_view k_complete_title = "Download complete";
inline const ImVec2 k_complete_size{455, 215};
inline const ImVec2 k_complete_design_size{500, 318};

std::string complete_name(std::uint64_t id);

struct CompleteState {
  app::CompleteNotice notice;
  bool dont_show_again = false;
  // The window has had the keyboard focus at least once in this opening.
  bool was_focused = false;
  // Open handed the file to its program: whether one took it, once the
  // opener answered. The window closes then, or stays beside the notice
  // that says why not.
  std::optional<app::ResultSlot<bool>> opening{};
};

struct CompleteAnswer {
  enum class Kind : std::uint8_t { none, open, open_with, open_folder, close, drag_out };
  Kind kind = Kind::none;
  bool is_none() const { return kind == Kind::none; }
  static CompleteAnswer closed(const CompleteAnswer&) { return {Kind::close}; }
};

CompleteAnswer download_complete_classic_ui(CompleteState& state, float x, float y);
CompleteAnswer download_complete_ui(CompleteState& state, float x, float y);

// Hands the file to the desktop's opener; false, with a notice saying why,
// when the file is no longer where it was saved. A program that does not
// open it is told by a notice too.
bool open_file(app::App& app, const std::filesystem::path& path);

// Opens the finished download's window, unless it has one.
void open_complete(DialogStates& states, app::CompleteWindow request);

// Draws the open windows.
void show_complete(app::App& app, DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs
