/*
 * Shows the oldest removal ask as a window and passes its answer back to the app. While the window
 * is open, its body works on the ask's own request, so nothing is stored here between frames. A
 * frame without a choice leaves the ask pending.
 */
#include "app/dialogs/confirm_delete/confirm_delete_host.hpp"

#include "app/core/actions/remove.hpp"
#include "app/core/app/asks.hpp"
#include "app/dialogs/confirm_delete/confirm_delete.hpp"
#include "app/dialogs/routine/frame/memory.hpp"

namespace tov::dialogs {

DialogWindowSpec confirm_delete_window() {
  const ConfirmDeleteSize size = confirm_delete_size();
  return {.name = k_confirm_delete_name,
          .title = "Confirm deletion of downloads",
          .size = {size.width, size.height + extra_height(k_confirm_delete_name)},
          .on_top = true,
          .escape = EscapeKey::close,
          .enter = EnterKey::default_button};
}

void show_confirm_delete(app::App& app, DialogWindows& windows) {
  app::Ask* ask = app::first_ask(app, app::AskKind::remove);
  if (!ask)
    return;
  // Copied out, so that answering needs neither the pointer nor the request behind it.
  const app::AskId id = ask->id;
  auto& request = std::get<app::RemoveRequest>(ask->data);
  const DialogWindowSpec spec = confirm_delete_window();
  const ConfirmDeleteAnswer answer = show_dialog_window(
      windows, spec, [&](float width, float x, float y) { return confirm_delete_ui(width, request, x, y); });
  using Choice = ConfirmDeleteAnswer::Choice;
  if (answer.choice == Choice::none)
    return;
  // A no carries the reply alone: a ticked "don't ask" box is dropped here, though `closed` keeps
  // it in the answer.
  if (answer.choice == Choice::no) {
    (void)app::answer_ask(app, id, {.reply = app::Reply::no});
    return;
  }
  (void)app::answer_ask(app, id,
                        {.reply = app::Reply::yes,
                         .delete_files = answer.choice == Choice::delete_files,
                         .dont_ask = answer.dont_ask});
}

} // namespace tov::dialogs
