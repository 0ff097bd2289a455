#pragma once
// The update window: whether a newer release exists, its notes, and the
// download and install of it (or, where this copy is not updated by
// itself, the release's page or the system package). The check and the
// download run on the runtime and hand their results through slots that
// the window's host takes each frame.
//
// Threads: the UI thread, inside the dialog's frame.

#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "app/core/app/app.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/core/help/update_check.hpp"
#include "app/core/help/update_download.hpp"
#include "app/dialogs/routine/frame/openers.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"
#include "app/dialogs/routine/util/info_answer.hpp"
#include "tools/install_kind.hpp"

namespace tov::dialogs {

inline constexpr std::string_view k_updates_name = "updates";
inline constexpr std::string_view k_updates_title = "Check for updates";
inline constexpr float k_updates_width = 440;
inline constexpr float k_updates_short = 96;
inline constexpr float k_updates_tall = 250;

// Open while its state is in the states table under "updates".
struct UpdateWindow {
  std::optional<std::string> install_failure{}; // the last install's failure
  help::CheckOutcome check = help::CheckPending{};
  std::optional<help::CheckSlot> check_slot{};
  std::optional<update::UpdateDownload> download{};
  // Opened by the automatic check, not by the user.
  bool by_itself = false;
};

// What the body needs to start work: the runtime, the network choices of
// the program's own requests and the UI's wake.
struct UpdateStarter {
  Runtime* runtime = nullptr;
  download::EngineSettings settings;
  std::function<void()> wake;
};

// 96 high while no update is known, 250 with one; the body asks for more
// (the dialog's extra height) for the lines of a failure's sentence.
float update_window_height(const help::CheckOutcome& check);

// CheckUpdates opens it checking (or raises it).
bool open_updates(app::App& app, Openers& openers, const app::UiCommand& command);

// The body at (x, y); `bottom` is the y of its button row; `update_check`
// the copy of the setting its check box changes.
info::InfoAnswer update_window_ui(UpdateWindow& window, const help::CheckOutcome& check,
                                  tools::InstallKind kind, const UpdateStarter& starter, float bottom,
                                  bool& update_check, float width, float x, float y);

// Opens it with a release the automatic check found, unless it is open.
void open_release(DialogStates& states, const app::ReleaseWindow& request);

// Each frame: moves finished results into its state, starts the prepared program after an
// install (and ends this one), draws it and acts on its answer.
void show_updates(app::App& app, DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs
