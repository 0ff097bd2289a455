/*
 * Turns one answer of the new-download window into changes of the list. apply_new_download sends
 * it by kind to start_at_once, give_up or carry_out, and logs the answers that could not be
 * carried out. carry_out settles first which download the answer is about, the one started early
 * or a newly added one, and then moves, queues, reports or starts it. New entries pass through
 * add_choice, which stores the address without its password; started_fits relies on that same form
 * when it compares.
 */
#include "app/core/actions/new_download.hpp"

#include "app/core/actions/add.hpp"
#include "app/core/actions/leaving.hpp"
#include "app/core/actions/queue_ops.hpp"
#include "app/core/actions/start.hpp"
#include "app/core/app/app.hpp"
#include "app/core/schedule/after_end.hpp"
#include "app/model/category_folder.hpp"
#include "app/model/profile_folder.hpp"
#include "app/model/task.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "ipc/envelope.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;

// All three are set together so that nothing of an earlier selection survives.
void select_only(App& app, std::uint64_t id) {
  app.selection.ids = {id};
  app.selection.anchor = id;
  app.selection.focus = id;
}

// The folder enters the history whatever the user ticked. The category's folder is written only
// when asked for and when it differs from the one already in effect, so choosing the usual folder
// does not turn a default into a fixed setting.
void remember_folder(App& app, const NewDownloadChoice& choice) {
  const fs::path folder = choice.dest.parent_path();
  settings::push_history(app.settings.folder_history, folder.string());
  // Kept as Save As showed it: a folder under the home folder stays relative
  // to it, so the category follows the home folder. A name that is not UTF-8
  // has no faithful display text and is kept whole.
  if (choice.remember_folder &&
      folder != model::category_folder(choice.category, app.downloads_dir, app.settings.category_dirs))
    settings::set_category_folder(app.settings, choice.category,
                                  utf8::is_valid(folder.native()) ? model::path_for_display(folder)
                                                                  : folder.string());
  app.list_dirty = true;
}

NewDownloadResult start_at_once(App& app, const NewDownloadAnswer& answer) {
  // A repeated answer finds the download already in the list and adds no second one.
  if (answer.started && app.find(*answer.started))
    return NewDownloadResult::started;
  auto id = add_new_download(app, answer.choice);
  if (!id)
    return NewDownloadResult::not_added;
  // The window holds it from its next frame.
  (void)app.window_requests.push(StartedAtOnce{*id});
  // No status window is opened, since the new-download window is still showing this download. The
  // server's kept answer goes along so the download can read on from it.
  start_download(app, *id, OpenStatus::no, answer.choice.open_answer);
  log::logger("tolvane::app")->info("file info: started {} at once", *id);
  return NewDownloadResult::started;
}

// The download may have been removed while the window was open; the caller then gets download_gone
// instead of the result it asked for.
NewDownloadResult give_up(App& app, Leaving& leaving, std::uint64_t id, NewDownloadResult done) {
  if (!app.find(id))
    return NewDownloadResult::download_gone;
  leave_with_files(app, leaving, id);
  return done;
}

// Start Download or Download Later.
NewDownloadResult carry_out(App& app, Leaving& leaving, const NewDownloadAnswer& answer) {
  const NewDownloadChoice& choice = answer.choice;
  model::Item* started = answer.started ? app.find(*answer.started) : nullptr;
  // Checked before anything is changed, so an answer naming a vanished download leaves the
  // settings, selection and list untouched.
  if (answer.started && !started)
    return NewDownloadResult::download_gone;
  remember_folder(app, choice);
  // When the address or the way was changed after the early start, what was fetched belongs to
  // something else. That download leaves with its files, and clearing `started` makes the code
  // below add a fresh one.
  if (started && !started_fits(*started, choice, answer.started_direct)) {
    leave_with_files(app, leaving, started->id);
    started = nullptr;
  }
  std::optional<std::uint64_t> id = started ? std::optional(started->id) : std::nullopt;
  // A reused download takes over just the category and description here; a changed Save As is
  // handled further down by relocate.
  if (started) {
    started->category = choice.category;
    started->description = choice.description;
  } else if (id = add_new_download(app, choice); !id) {
    return NewDownloadResult::not_added;
  }
  // From here on the id names either the reused or the new download, and `started` serves only to
  // tell which case it was.
  select_only(app, *id);
  model::Item* item = app.find(*id);
  // A new download already has the chosen path, so only a reused one can need moving. Comparing
  // normalized paths keeps "a/../b.zip" and "b.zip" from counting as a move.
  const bool moved =
      started && answer.save_as_changed && item->dest.lexically_normal() != choice.dest.lexically_normal();
  if (moved) {
    // What it fetched goes to the new place; nothing is fetched again.
    relocate(app, leaving, *id, choice.dest, answer.kind == NewDownloadAnswer::Kind::start);
  }
  // Comes before the test of `moved`, so Download Later reports queued even when the files are
  // also on their way to a new place.
  if (answer.kind == NewDownloadAnswer::Kind::later) {
    // A download started early may still be fetching and has to stop before it waits in a queue.
    if (item->runtime.task)
      model::task_stop(*item->runtime.task);
    const std::uint64_t one[] = {*id};
    queue_or_ask(app, one, app.settings.queue_panel_later);
    return NewDownloadResult::queued;
  }
  if (moved)
    return NewDownloadResult::moving;
  if (item->status == model::DownloadStatus::complete) {
    // It finished while the window was open: it is told now.
    tell_complete(app, *item);
    return NewDownloadResult::told_complete;
  }
  // It is running already, so it gets a status window and no second start.
  if (item->runtime.task) {
    add_status_window(app, *id);
    return NewDownloadResult::started;
  }
  // The kept server answer goes to a newly added download; for a reused one start_at_once has
  // already passed it on.
  start_download(app, *id, OpenStatus::yes, started ? nullptr : choice.open_answer);
  return NewDownloadResult::started;
}

NewDownloadResult apply(App& app, Leaving& leaving, const NewDownloadAnswer& answer) {
  using Kind = NewDownloadAnswer::Kind;
  switch (answer.kind) {
  case Kind::start_at_once:
    return start_at_once(app, answer);
  case Kind::give_up_started:
    // Without an early download there is nothing to take out, and the result alone is returned.
    // Cancel below differs only in the result it reports.
    return answer.started ? give_up(app, leaving, *answer.started, NewDownloadResult::given_up)
                          : NewDownloadResult::given_up;
  case Kind::cancel:
    return answer.started ? give_up(app, leaving, *answer.started, NewDownloadResult::cancelled)
                          : NewDownloadResult::cancelled;
  case Kind::start:
  case Kind::later:
    return carry_out(app, leaving, answer);
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new kind is not handled.
  return NewDownloadResult::cancelled;
}

} // namespace

std::string_view new_download_result_text(NewDownloadResult result) {
  switch (result) {
  case NewDownloadResult::started:
    return "started";
  case NewDownloadResult::queued:
    return "queued";
  case NewDownloadResult::moving:
    return "moving to its new place";
  case NewDownloadResult::told_complete:
    return "already complete";
  case NewDownloadResult::cancelled:
    return "cancelled";
  case NewDownloadResult::given_up:
    return "given up";
  case NewDownloadResult::download_gone:
    return "the download is no longer in the list";
  case NewDownloadResult::not_added:
    return "the list refused the download";
  }
  return {};
}

NewDownloadResult apply_new_download(App& app, Leaving& leaving, const NewDownloadAnswer& answer) {
  const NewDownloadResult result = apply(app, leaving, answer);
  if (result == NewDownloadResult::download_gone || result == NewDownloadResult::not_added)
    log::logger("tolvane::app")->info("file info: answer refused: {}", new_download_result_text(result));
  return result;
}

// The password is stripped because item.url was stored without it; comparing the full address
// would make each download with a password look changed. The way must match too: started direct
// and now through the service means a new download.
bool started_fits(const model::Item& item, const NewDownloadChoice& choice, bool started_direct) {
  return item.url == choice.address.without_password().serialize() && started_direct == choice.direct;
}

namespace {

// When add_item refuses, nothing further is touched. Otherwise the fields it does not take as
// arguments are filled in afterwards.
std::optional<std::uint64_t> add_choice(App& app, const NewDownloadChoice& choice, AddSource source) {
  auto id = add_item(app, choice.address.without_password().serialize(), choice.dest, choice.category,
                     choice.request, source);
  if (!id)
    return std::nullopt;
  model::Item* item = app.find(*id);
  item->description = choice.description;
  item->name_from_url = choice.name_from_address;
  // False only when the service is offered and the user did not choose the direct way. With direct
  // false and no service offered, the item is still marked direct.
  item->direct = choice.direct || !choice.service_offered;
  // An unknown size leaves the item's own value alone instead of overwriting it with zero.
  if (choice.size)
    item->size = *choice.size;
  return *id;
}

} // namespace

std::optional<std::uint64_t> add_new_download(App& app, const NewDownloadChoice& choice) {
  // A request with a referer or cookies is taken as coming from a browser; one with neither counts
  // as a typed address.
  const bool from_browser = choice.request && (choice.request->referer || choice.request->cookies);
  return add_choice(app, choice, from_browser ? AddSource::browser : AddSource::add_url);
}

std::optional<std::uint64_t> keep_unanswered_download(App& app, const NewDownloadChoice& choice) {
  const auto id = add_choice(app, choice, AddSource::browser);
  // The first queue is the one that receives it. With no queues at all the download still stays in
  // the list, and its id is returned.
  if (id && !app.queues.empty())
    app.queues.front().items.push_back(*id);
  return id;
}

} // namespace tov::app
