#pragma once
// The program's own picker window, for a desktop where no file dialog of
// its own answers: the folder shown, "Up", its folders (and files, unless
// a folder is asked for), the name, OK and Cancel. Each question of the
// own dialogs (own_dialogs.hpp) gets one window, "picker-<n>".
//
// Threads: the UI thread, inside the dialog's frame.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include <imgui.h>

#include "app/core/app/app.hpp"
#include "app/dialogs/file_picker/model.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"

namespace tov::dialogs {

inline const ImVec2 k_picker_size{460, 352};

struct PickerAnswer {
  enum class Kind : std::uint8_t { none, chosen, cancelled };
  Kind kind = Kind::none;
  std::filesystem::path path{};
  // Asked while the window stays: into a folder (its name), or up.
  std::optional<std::string> enter{};
  bool up = false;
  bool make_folder = false;

  bool is_none() const { return kind == Kind::none; }
  static PickerAnswer closed(const PickerAnswer&) { return {.kind = Kind::cancelled}; }
};

// The body, its box's top-left corner at (x, y).
PickerAnswer file_picker_ui(file_picker::PickerState& state, float width, float x, float y);

// Opens a window for each new question of the own dialogs, draws the open
// ones and hands their answers back.
void show_file_pickers(app::App& app, DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs
