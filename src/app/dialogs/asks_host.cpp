/*
 * Connects the questions and notices filed in the app to their windows. Each function takes the
 * first ask of its kind, or returns when there is none, draws the matching body, and passes a
 * given answer to app::answer_ask with the ask's id. While there is no answer the ask stays filed,
 * so the next frame draws it again. The Find window works alike, but its state is app.find_window
 * and its answer starts a search.
 */
#include "app/dialogs/asks_host.hpp"

#include <string>

#include "app/core/actions/find.hpp"
#include "app/core/actions/remove.hpp"
#include "app/dialogs/confirm_delete/confirm_delete.hpp"
#include "app/dialogs/find/find.hpp"
#include "app/dialogs/frame/memory.hpp"
#include "app/dialogs/message/message.hpp"
#include "app/dialogs/notice/notice.hpp"

namespace tov::dialogs {
namespace {

// Only done counts as yes; closing or dismissing the window therefore reads as no, never as
// consent.
app::Reply reply_of(DialogAnswer answer) {
  return answer == DialogAnswer::done ? app::Reply::yes : app::Reply::no;
}

// A yes/no question of the asks, in the window "confirm-" + its English title.
template <class Ask>
void show_question(app::App& app, DialogWindows& windows, app::AskKind kind, std::string_view title) {
  const app::Ask* ask = app::first_ask(app, kind);
  if (!ask)
    return;
  // The id and the message are copied out of the ask, so the steps below do not lean on the
  // pointer.
  const app::AskId id = ask->id;
  const std::string message = std::get<Ask>(ask->data).message;
  // For "Redownload" the name is "confirm-Redownload". The same name goes to extra_height and to
  // the body, so the two must not drift apart.
  const std::string name = "confirm-" + std::string(title);
  const DialogWindowSpec spec{.name = name, .title = title, .size = {400, 96 + extra_height(name)}};
  const DialogAnswer answer = show_dialog_window(
      windows, spec, [&](float width, float x, float y) { return yes_no_ui(width, message, name, x, y); });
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

void show_confirm_delete(app::App& app, DialogWindows& windows) {
  app::Ask* ask = app::first_ask(app, app::AskKind::remove);
  if (!ask)
    return;
  const app::AskId id = ask->id;
  // std::get throws when the ask holds another type, so the kind looked up above and the type
  // named here must match.
  auto& request = std::get<app::RemoveRequest>(ask->data);
  const ConfirmDeleteSize size = confirm_delete_size();
  const DialogWindowSpec spec{.name = k_confirm_delete_name,
                              .title = "Confirm deletion of downloads",
                              .size = {size.width, size.height + extra_height(k_confirm_delete_name)}};
  const ConfirmDeleteAnswer answer = show_dialog_window(
      windows, spec, [&](float width, float x, float y) { return confirm_delete_ui(width, request, x, y); });
  using Choice = ConfirmDeleteAnswer::Choice;
  if (answer.choice == Choice::none)
    return;
  // No is answered without the other fields: neither the file deletion nor the "don't ask" choice
  // is passed on with it.
  if (answer.choice == Choice::no) {
    (void)app::answer_ask(app, id, {.reply = app::Reply::no});
    return;
  }
  (void)app::answer_ask(app, id,
                        {.reply = app::Reply::yes,
                         .delete_files = answer.choice == Choice::delete_files,
                         .dont_ask = answer.dont_ask});
}

void show_limit_notice(app::App& app, DialogWindows& windows) {
  const app::Ask* ask = app::first_ask(app, app::AskKind::limit_notice);
  if (!ask)
    return;
  const app::AskId id = ask->id;
  const app::LimitNotice lines = std::get<app::LimitNotice>(ask->data);
  const DialogWindowSpec spec{.name = "limit-notice", .title = "Download limits", .size = {420, 90}};
  const DialogAnswer answer = show_dialog_window(
      windows, spec, [&](float width, float x, float y) { return notice_ui(width, lines, x, y); });
  // A notice has nothing to refuse, so however it was ended the reply is closed.
  if (!no_answer_yet(answer))
    (void)app::answer_ask(app, id, {.reply = app::Reply::closed});
}

void show_find(app::App& app, DialogWindows& windows) {
  if (!app.find_window)
    return;
  const DialogWindowSpec spec{.name = k_find_name, .title = "Find file", .size = {345, 241}};
  const DialogAnswer answer = show_dialog_window(windows, spec, [&](float width, float x, float y) {
    return find_download_ui(width, *app.find_window, x, y);
  });
  // Dismissing drops the window and its query and leaves last_find as it was. An answer that is
  // neither dismissed nor done changes nothing, and the window stays.
  if (answer == DialogAnswer::dismissed) {
    app.find_window.reset();
  } else if (answer == DialogAnswer::done) {
    // The query is copied first because reset() destroys the window state that holds it.
    list::FindQuery query = app.find_window->query;
    app.find_window.reset();
    (void)list::find_next(app, query, app::ids_in_view);
    // Moved only after find_next has used it; moving earlier would search with an emptied query.
    app.last_find = std::move(query);
  }
}

void show_notice(app::App& app, DialogWindows& windows) {
  const app::Ask* ask = app::first_ask(app, app::AskKind::notice);
  if (!ask)
    return;
  const app::AskId id = ask->id;
  // Copied whole, since the title, the width and the body all read from it while the window is
  // drawn.
  const app::Notice notice = std::get<app::Notice>(ask->data);
  constexpr std::string_view name = "notice";
  const DialogWindowSpec spec{
      .name = name, .title = notice.title, .size = {message_width(notice.message), 80 + extra_height(name)}};
  const DialogAnswer answer = show_dialog_window(windows, spec, [&](float width, float x, float y) {
    return ok_message_ui(width, notice.message, name, x, y);
  });
  if (!no_answer_yet(answer))
    (void)app::answer_ask(app, id, {.reply = app::Reply::closed});
}

} // namespace tov::dialogs
