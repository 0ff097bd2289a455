#pragma once
// The tell-a-friend window: a ready message about the program, which the
// user copies or sends by e-mail, and a status line with the last report.
// Copy (or Enter) puts the message on the clipboard; Email hands a mail
// address carrying it to the desktop (or the program's own opener), and
// when no mail program takes it the message goes to the clipboard instead;
// Close and Escape close it.
//
// Threads: the UI thread, inside the dialog's frame.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "app/core/app/app.hpp"
#include "app/core/app/result_slot.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/dialogs/routine/frame/openers.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"
#include "app/dialogs/routine/util/info_answer.hpp"

namespace tov::dialogs {

inline constexpr std::string_view k_tell_friend_name = "tell-a-friend";
inline const ImVec2 k_tell_friend_size{420, 168};

DialogWindowSpec tell_friend_window();

enum class StatusKind : std::uint8_t { report = 0, failure = 1, none = 2 };

struct TellFriendState {
  std::string status_text; // English
  StatusKind status_kind = StatusKind::none;
  // The mail address on its way to the desktop: whether a program took it.
  std::optional<app::ResultSlot<std::expected<void, std::string>>> mail{};
};

// The TellFriend command opens it; an open window keeps its status line.
bool open_tell_friend(app::App& app, Openers& openers, const app::UiCommand& command);

// The body, its box's top-left corner at (x, y).
info::InfoAnswer tell_a_friend_ui(TellFriendState& state, std::string_view message, float width, float x,
                                  float y);

void show_tell_friend(app::App& app, DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs
