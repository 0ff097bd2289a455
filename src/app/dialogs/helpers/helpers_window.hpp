#pragma once
// The Helpers window: for yt-dlp, ffmpeg and gallery-dl, which program is
// in use, "Use another program..." (checked on a thread of its own before
// it is recorded) and "Use TOV's own copy". Opened over the video and the
// gallery windows ("video-helpers", "gallery-helpers") and on its own for
// the tools folder ("helper-programs").
//
// Threads: the UI thread, inside the dialog's frame.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "app/core/app/app.hpp"
#include "app/dialogs/helpers/helper_choice.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"

namespace tov::dialogs {

inline constexpr std::string_view k_helpers_title = "Helpers";
inline const ImVec2 k_helpers_size{500, 292};
inline constexpr std::string_view k_helper_programs_name = "helper-programs";

// The window's state: the choice and the rows' texts, read again only when
// the choice changed (reading them touches the tools folder).
struct HelpersWindow {
  helpers::HelperChoice choice;
  std::array<std::string, 3> status{};
  std::array<bool, 3> own_copy{};
  bool stale = true;
};

HelpersWindow helpers_window(helpers::HelperChoice choice);

struct HelpersAnswer {
  enum class Kind : std::uint8_t { none, close };
  Kind kind = Kind::none;
  std::optional<tools::Helper> pick{};
  std::optional<tools::Helper> own_copy{};
  float grown = 0; // points the failure's lines take beyond its first

  bool is_none() const { return kind == Kind::none; }
  static HelpersAnswer closed(const HelpersAnswer&) { return {.kind = Kind::close}; }
};

// The body at (x, y), from the window's cached texts.
HelpersAnswer helpers_window_ui(const HelpersWindow& state, float width, float x, float y);

// One frame of the window `name` over `state`: the check's and the pickers'
// answers taken, the window drawn, its buttons carried out. True when it
// closed (the owner drops the state and reads the helpers again).
bool show_helpers_window(app::App& app, DialogWindows& windows, std::string_view name, HelpersWindow& state);

// The "helpers" show name's window, for the tools folder.
void open_helper_programs(DialogStates& states);
void show_helper_programs(app::App& app, DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs
