/*
 * Shows the message to share and carries out its three buttons. Copy is done inside the body,
 * while Email only puts an address in the answer, which show_tell_friend hands to send_mail after
 * the window is drawn. The desktop's reply comes back from a detached thread through the result
 * slot in the state, and a later frame turns a failure into a clipboard copy and a status line.
 */
#include "app/dialogs/tell_friend/tell_friend.hpp"

#include <array>
#include <system_error>
#include <thread>

#include <pthread.h>

#include "app/core/app/shared_ops.hpp"
#include "app/core/desktop/clipboard.hpp"
#include "app/core/desktop/launch.hpp"
#include "app/core/help/help_pages.hpp"
#include "app/dialogs/routine/frame/memory.hpp"
#include "app/dialogs/tell_friend/model.hpp"
#include "app/winui/button.hpp"
#include "app/winui/button_row.hpp"
#include "app/winui/field_frame.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/text.hpp"
#include "app/winui/wrap.hpp"
#include "base/log.hpp"
#include "i18n/i18n.hpp"

namespace tov::dialogs {

DialogWindowSpec tell_friend_window() {
  return {.name = k_tell_friend_name,
          .title = "Tell a friend",
          .size = {k_tell_friend_size.x, k_tell_friend_size.y + extra_height(k_tell_friend_name)},
          .escape = EscapeKey::close,
          .enter = EnterKey::default_button};
}

bool open_tell_friend(app::App&, Openers& openers, const app::UiCommand& command) {
  if (!command.is<app::command::TellFriend>())
    return false;
  open_or_raise(openers, k_tell_friend_name, TellFriendState{});
  return true;
}

info::InfoAnswer tell_a_friend_ui(TellFriendState& state, std::string_view message, float width, float x,
                                  float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  // Read before the message is laid out in this frame: the box is drawn first, so its height rests
  // on a line count stored earlier.
  const float extra = extra_height(k_tell_friend_name);
  const theme::Color text = winui::colour(theme::Role::text);
  winui::caption(painter, x + 11, y + 21, i18n::tr("Send this to a friend:"), text);
  winui::draw_field_frame(painter, winui::Rect{x + 11, y + 30, x + 409, y + 106 + extra},
                          winui::FieldLook::read_only);
  const int lines = winui::paragraph(painter, x + 17, y + 47, message, text, x + 403, 13);
  // Five lines fit the designed box: 5 * 13 = 65 points in a height of 76. Only lines beyond them
  // ask for more room.
  set_extra_lines(k_tell_friend_name, std::uint64_t(std::max(lines, 0)), 5);

  const std::array<winui::ButtonEntry, 3> entries{{{"Copy", 73}, {"Email", 73}, {"Close", 73}}};
  const winui::ButtonPlaces places = winui::buttons_right(409, 9, entries, 130);
  const float row = y + 136 + extra;
  // Each place is a left edge and a width, both counted from the box's left side: {262, 73} gives
  // x + 262 to x + 335.
  const auto at = [&](std::size_t i) {
    return winui::Rect{x + places[i].first, row, x + places[i].first + places[i].second, row + 21};
  };
  const auto copy = info::button_at(at(0), "Copy", winui::ButtonKind::default_, true);
  const auto email = info::button_at(at(1), "Email", winui::ButtonKind::normal, false);
  const auto close = info::button_at(at(2), "Close", winui::ButtonKind::normal, false);
  if (state.status_kind != StatusKind::none) {
    const theme::Color colour = winui::colour(
        state.status_kind == StatusKind::failure ? theme::Role::error : theme::Role::text_muted);
    // Its own line between the message and the buttons, as wide as the
    // message's box: beside the buttons it was cut.
    (void)winui::label_fit_tip(painter, x + 11, y + 124 + extra, i18n::tr(state.status_text), colour, x + 409,
                               "copied");
  }

  info::InfoAnswer answer;
  // One action a frame at most, and closing goes before the others.
  if (close.clicked) {
    answer.answer = DialogAnswer::done;
  } else if (copy.clicked) {
    const bool copied = app::copy_text(message);
    // Kept in English and translated where it is drawn, so the line follows a change of language.
    state.status_text = copied ? "Copied to the clipboard." : "The clipboard is busy: try again.";
    state.status_kind = copied ? StatusKind::report : StatusKind::failure;
  } else if (email.clicked) {
    answer = info::InfoAnswer::opening(info::mail_address(i18n::tr("Kestrun Download Manager"), message));
  }
  return answer;
}

namespace {

// No mail program took the address: the message goes to the clipboard, and
// the status line says which of the two happened.
void mail_not_taken(TellFriendState& state, std::string_view message) {
  const bool copied = app::copy_text(message);
  state.status_text =
      copied ? "No mail app: the message is copied, paste it in your mail." : "No mail app opened.";
  state.status_kind = copied ? StatusKind::report : StatusKind::failure;
}

// The mail address goes to the desktop on a thread of its own, which tells
// whether a program took it. The program's own opener (tests, where it is
// set) and an off-screen run take it as before.
void send_mail(app::App& app, TellFriendState& state, std::string address) {
  // This way leaves state.mail alone, so no outcome is waited for and the clipboard is not used in
  // its place.
  if (app.hooks.open_path || app::offscreen_on()) {
    help::open_link(app.hooks, std::move(address));
    return;
  }
  // The state and the thread each hold a copy of the slot, and the result stored through one is
  // taken through the other. A second Email puts a new slot in the state, so the outcome of the
  // first is no longer read.
  const app::ResultSlot<std::expected<void, std::string>> slot;
  state.mail = slot;
  try {
    // The thread is detached and may outlive the window, so it captures copies and touches neither
    // app nor state. It stores the outcome before it calls wake, so that the frame this brings
    // about can find it.
    std::thread([slot, address = std::move(address), wake = app.wake] {
      ::pthread_setname_np(::pthread_self(), "mail");
      slot.store(launch::open_and_wait(address));
      if (wake)
        wake();
    }).detach();
  } catch (const std::system_error& error) {
    // No thread could be started. The error goes through the same slot, so the next frame treats
    // it like a mail program that did not take the address.
    slot.store(std::unexpected(std::string(error.what())));
  }
}

} // namespace

void show_tell_friend(app::App& app, DialogWindows& windows, DialogStates& states) {
  TellFriendState* state = states.find<TellFriendState>(k_tell_friend_name);
  if (!state)
    return;
  // Built again each frame, so the text shown, copied and mailed is the same and in the current
  // language.
  const std::string message = info::message_to_share();
  if (state->mail)
    if (auto outcome = state->mail->take()) {
      // The outcome is a value of its own by now, so the slot can go and its error still be read.
      // This runs before the window is drawn, so a failure's status line shows in this same frame;
      // a success leaves the line as it was.
      state->mail.reset();
      if (!*outcome) {
        log::logger("tolvane::app")
            ->warn("tell a friend: no mail program took the message: {}", outcome->error());
        mail_not_taken(*state, message);
      }
    }
  const auto body = [&](float width, float x, float y) {
    return tell_a_friend_ui(*state, message, width, x, y);
  };
  const info::InfoAnswer answer = show_dialog_window(windows, tell_friend_window(), body);
  if (answer.open)
    send_mail(app, *state, *answer.open);
  // Last, because the body and send_mail both use the state that this drops.
  if (answer.closes())
    states.close(k_tell_friend_name);
}

} // namespace tov::dialogs
