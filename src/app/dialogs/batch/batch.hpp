#pragma once
// "Batch download": one address with a "*", the numbers or letters that
// replace it, an optional login, a preview of the first, second and last
// file names, OK and Cancel. OK adds one waiting download per address and
// hands them to the first queue (or to the queue choice when the setting
// asks for it). The rules live in model.hpp.
//
// Threads: the UI thread, inside the dialog's frame.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "app/core/app/app.hpp"
#include "app/core/app/engine_settings.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/dialogs/batch/model.hpp"
#include "app/dialogs/routine/frame/answer.hpp"
#include "app/dialogs/routine/frame/openers.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"

namespace tov::dialogs {

inline constexpr std::string_view k_batch_name = "batch";

inline DialogWindowSpec batch_window() {
  return {.name = k_batch_name,
          .title = "Batch download",
          .size = ImVec2{474, 387},
          .escape = EscapeKey::close,
          .enter = EnterKey::default_button};
}

// The Batch command opens it (its flag: the address from the clipboard); an
// open one is raised and keeps what was typed.
bool open_batch(app::App& app, Openers& openers, const app::UiCommand& command);

// The body: done on OK or Enter while the pattern gives addresses,
// dismissed on Cancel or Escape.
DialogAnswer batch_window_ui(batch::BatchState& state, const batch::BatchOutcome& outcome, float width,
                             float x, float y);

// Adds one waiting download per address ("Added by batch download"), then
// hands them to the first queue or the queue choice; a login goes to the
// site logins (the sign-in store keeps its password), never into the
// downloads. The new ids.
std::vector<std::uint64_t> add_batch(app::App& app, std::span<const url::Url> addresses,
                                     const std::optional<app::Login>& login);

// Draws it while open; OK adds the series, and every answer closes it.
void show_batch(app::App& app, DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs
