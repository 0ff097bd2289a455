#pragma once
// "Open with": the program's own chooser of a program for a download's
// file, for a desktop without a portal (with one, the portal's chooser
// shows instead and this window never opens). A worker first asks the
// portal; when none answers it lists the programs the desktop has for the
// file's type, and the window ("open-with-" and the download's id) shows
// them, the default program first and selected. Open (the default button,
// Enter or a double-click on a row) starts the picked program on the file;
// Cancel or Escape closes the window. A type no program takes is told as
// Open's failure is: "{file} could not be opened: no program on this
// computer opens it".
//
// Threads: the UI thread, inside the dialog's frame; the worker on a
// thread of its own.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "app/core/app/app.hpp"
#include "app/core/app/result_slot.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/dialogs/routine/frame/openers.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"
#include "app/winui/row_list.hpp"
#include "platform/open_with.hpp"

namespace tov::dialogs {

inline constexpr std::string_view k_open_with_title = "Open with";
inline constexpr float k_open_with_width = 380;
inline constexpr float k_open_with_row = 20;
inline constexpr std::size_t k_open_with_rows = 8;

std::string open_with_name(std::uint64_t id);

// What the worker found: the portal took the file, or the programs for it.
struct ProgramChoice {
  bool portal = false;
  std::vector<platform::Program> programs;
};

struct OpenWithState {
  std::filesystem::path file;
  app::ResultSlot<ProgramChoice> lookup;
  std::optional<std::vector<platform::Program>> programs; // once the worker answered
  winui::RowListState list;
  bool focus_given = false;
};

struct OpenWithAnswer {
  enum class Kind : std::uint8_t { none, open, cancel };
  Kind kind = Kind::none;
  std::size_t program = 0;
  bool is_none() const { return kind == Kind::none; }
  static OpenWithAnswer closed(const OpenWithAnswer&) { return {Kind::cancel}; }
};

// The window's content size for `rows` programs.
ImVec2 open_with_size(std::size_t rows);

OpenWithAnswer open_with_ui(OpenWithState& state, float x, float y);

// Starts choosing a program for the download's file: the worker asks the
// portal, and without one the window opens with the desktop's programs.
// A choice already under way for the download is left as it is.
void start_open_with(app::App& app, DialogStates& states, std::uint64_t id, std::filesystem::path file);

// The "Open with..." command on one download.
bool open_open_with(app::App& app, Openers& openers, const app::UiCommand& command);

void show_open_with(app::App& app, DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs
