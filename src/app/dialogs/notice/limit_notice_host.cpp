/*
 * Shows the first waiting limit notice and files it as closed once its window gives an answer;
 * while there is none, the next call looks the ask up and draws it again.
 */
#include "app/dialogs/notice/limit_notice_host.hpp"

#include "app/core/app/asks.hpp"
#include "app/dialogs/notice/notice.hpp"

namespace tov::dialogs {

void show_limit_notice(app::App& app, DialogWindows& windows) {
  const app::Ask* ask = app::first_ask(app, app::AskKind::limit_notice);
  if (!ask)
    return;
  const app::AskId id = ask->id;
  // Copied so that the width, the body and the reply do not depend on the ask staying in place.
  const app::LimitNotice lines = std::get<app::LimitNotice>(ask->data);
  // Enter closes it also with a modifier held or from the keypad: the body
  // reads it.
  const DialogWindowSpec spec{.name = "limit-notice",
                              .title = "Download limits",
                              .size = {notice_width(lines), 90},
                              .by_itself = true,
                              .escape = EscapeKey::close};
  const DialogAnswer answer = show_dialog_window(
      windows, spec, [&](float width, float x, float y) { return notice_ui(width, lines, x, y); });
  if (!no_answer_yet(answer))
    (void)app::answer_ask(app, id, {.reply = app::Reply::closed});
}

} // namespace tov::dialogs
