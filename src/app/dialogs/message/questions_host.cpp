/*
 * Looks up the first waiting ask of one kind, draws its window and files a reply once the window
 * gives an answer. The ask is found again on each call and nothing is kept here between calls, so
 * an ask that has gone is simply no longer drawn. The two questions share one template and reply
 * yes or no; a notice is replied to as closed whichever button ended it.
 */
#include "app/dialogs/message/questions_host.hpp"

#include <string>

#include "app/core/app/asks.hpp"
#include "app/core/desktop/open_told.hpp"
#include "app/dialogs/message/confirmation.hpp"
#include "app/dialogs/message/message.hpp"
#include "app/dialogs/routine/frame/memory.hpp"
#include "app/dialogs/routine/util/utilities.hpp"

namespace tov::dialogs {
namespace {

// Everything but done becomes no, so the caller must rule out "no answer yet" first, or an open
// window would be filed as a refusal.
app::Reply reply_of(DialogAnswer answer) {
  return answer == DialogAnswer::done ? app::Reply::yes : app::Reply::no;
}

// A yes/no question of the asks, in the window "confirm-" + its English title.
template <class Ask>
void show_question(app::App& app, DialogWindows& windows, app::AskKind kind, std::string_view title) {
  const app::Ask* ask = app::first_ask(app, kind);
  if (!ask)
    return;
  // Id and message are copied out first, so nothing after the window has run reads through `ask`.
  const app::AskId id = ask->id;
  // std::get throws on a mismatch, so the template's type must belong to `kind`.
  const std::string message = std::get<Ask>(ask->data).message;
  const std::string name = "confirm-" + std::string(title);
  const DialogAnswer answer = show_confirmation(windows, name, title, message);
  if (!no_answer_yet(answer))
    (void)app::answer_ask(app, id, {.reply = reply_of(answer)});
}

} // namespace

void show_redownload(app::App& app, DialogWindows& windows) {
  show_question<app::RedownloadAsk>(app, windows, app::AskKind::redownload, "Redownload");
}

void show_delete_queue(app::App& app, DialogWindows& windows) {
  show_question<app::DeleteQueueAsk>(app, windows, app::AskKind::delete_queue, "Delete queue");
}

void show_notice(app::App& app, DialogWindows& windows) {
  const app::Ask* ask = app::first_ask(app, app::AskKind::notice);
  if (!ask)
    return;
  const app::AskId id = ask->id;
  // A copy, because the path in it is still used after the ask has been answered.
  const app::Notice notice = std::get<app::Notice>(ask->data);
  constexpr std::string_view name = "notice";
  // The height adds what is kept under `name`, the same key the body passes on, so wrapped lines
  // enlarge the window.
  const DialogWindowSpec spec{.name = name,
                              .title = notice.title,
                              .size = {message_width(notice.message), 80 + extra_height(name)},
                              .by_itself = notice.by_itself,
                              .escape = EscapeKey::close,
                              .enter = EnterKey::default_button};
  const bool offers_folder = !notice.reveal.empty();
  const DialogAnswer answer = show_dialog_window(windows, spec, [&](float width, float x, float y) {
    return offers_folder ? folder_message_ui(width, notice.message, name, x, y)
                         : ok_message_ui(width, notice.message, name, x, y);
  });
  if (no_answer_yet(answer))
    return;
  (void)app::answer_ask(app, id, {.reply = app::Reply::closed});
  // The path selected in its folder; a folder that does not open either is
  // told without a further offer.
  if (offers_folder && answer == DialogAnswer::done)
    reveal_in_explorer(notice.reveal, app::tell_open_failure(app, notice.reveal.parent_path()));
}

} // namespace tov::dialogs
