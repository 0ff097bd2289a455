#pragma once
// "Speed Limiter settings" ("speed-settings"): the largest speed of one
// download, the total limit with its switch and whether it holds only while
// the user is at the computer, and whether the limiter is on at start. OK
// stores them and hands the running downloads their limits.
//
// Threads: the UI thread, inside the dialog's frame.

#include <optional>
#include <string_view>

#include <imgui.h>

#include "app/core/app/app.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/dialogs/routine/frame/openers.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"
#include "app/dialogs/speed_settings/model.hpp"

namespace tov::dialogs {

inline constexpr std::string_view k_speed_settings_name = "speed-settings";
inline const ImVec2 k_speed_settings_size{453, 197};

struct SpeedSettingsAnswer {
  enum class Kind : std::uint8_t { none, ok, cancel } kind = Kind::none;
  SpeedSettings values{};
  bool is_none() const { return kind == Kind::none; }
  static SpeedSettingsAnswer closed(const SpeedSettingsAnswer&) { return {.kind = Kind::cancel}; }
};

// LimiterSettings opens it from the settings, replacing an open one's state.
bool open_speed_settings(app::App& app, Openers& openers, const app::UiCommand& command);

SpeedSettingsAnswer file_speed_limit_ui(SpeedSettingsState& state, float width, float x, float y);

void show_speed_settings(app::App& app, DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs
