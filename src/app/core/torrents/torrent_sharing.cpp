/*
 * Once per pass, turns finished job results into log lines, credits upload and seeding time to the
 * listed torrents, and ends the sharing of those that reached a ratio or time rule. Results are
 * taken before the accounting because they fill `checking`, which the accounting then resolves.
 * Session calls that have to be awaited are detached as small coroutines with their own copies, so
 * the list itself is changed only in the caller's thread. User changes to piece order or files are
 * stored in the item first and then passed on to the session.
 */
#include "app/core/torrents/torrent_sharing.hpp"

#include <algorithm>

#include "app/core/app/app.hpp"
#include "app/core/torrents/torrent_items.hpp"
#include "app/model/amount_text.hpp"
#include "app/model/item_log.hpp"
#include "app/model/task_torrent.hpp"
#include "app/model/ui_language.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"
#include "torrent/metainfo.hpp"

namespace tov::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Least time between two saves caused by the counters alone, as they change on nearly every pass
// while a torrent is shared.
constexpr auto k_counter_save = 10s;

// Parameters by value: the coroutine owns them while it waits to run.
Task<void> remove_kept(std::shared_ptr<torrent::TorrentSession> session, std::string key) {
  (void)co_await session->remove_torrent(std::move(key), false);
}

// A finished torrent the rules let share, as the session needs it back.
struct Shared {
  std::string key;
  std::filesystem::path folder;
  // None stands for all files, as in the download's spec.
  std::optional<std::vector<std::uint64_t>> files;
};

// Parameters by value: the coroutine owns them while it waits to run.
Task<void> start_or_remove(torrents::TorrentContext context, std::set<std::string> keep,
                           std::vector<Shared> torrents, bool keep_sharing) {
  // Without a session the whole list is given up silently; the items are not changed by this task.
  auto session = co_await torrents::start_session(context, std::move(keep));
  if (!session)
    co_return;
  for (Shared& shared : torrents) {
    if (!keep_sharing) {
      (void)co_await (*session)->remove_torrent(std::move(shared.key), false);
      continue;
    }
    // A torrent the session still holds is only resumed; one it lacks is added again from its kept
    // .torrent file. If that file cannot be read, this torrent is skipped and the loop goes on
    // with the others.
    if ((*session)->has_torrent(shared.key)) {
      (void)co_await (*session)->resume_torrent(std::move(shared.key));
      continue;
    }
    auto bytes = torrent::read_torrent_file(torrents::kept_torrent_file(context, shared.key));
    if (!bytes)
      continue;
    std::vector<std::string> no_peers;
    (void)co_await (*session)->add_torrent(std::move(*bytes), std::move(shared.folder),
                                           std::move(shared.files), std::move(no_peers), false);
  }
}

// Takes copies because the caller goes on without waiting; a failed pause is dropped.
Task<void> pause_detached(std::shared_ptr<torrent::TorrentSession> session, std::string key) {
  (void)co_await session->pause_torrent(std::move(key));
}

Task<void> order_detached(std::shared_ptr<torrent::TorrentSession> session, std::string key,
                          std::uint8_t mode) {
  (void)co_await session->set_piece_order(std::move(key), mode);
}

// Chooses the sentence by the type of the action that failed and fills in the error. The last
// branch serves ChooseFiles, and would also catch any action type added later without a branch of
// its own.
std::string failure_text(const torrents::TorrentAction& action, const std::string& error) {
  const char* english = std::visit(
      [](const auto& a) -> const char* {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, torrents::action::Recheck>)
          return "Recheck failed: {error}";
        else if constexpr (std::is_same_v<A, torrents::action::Reannounce>)
          return "Reannounce failed: {error}";
        else if constexpr (std::is_same_v<A, torrents::action::AddTrackers>)
          return "The trackers could not be added: {error}";
        else
          return "The files could not be chosen: {error}";
      },
      action);
  return i18n::format_named(i18n::tr(english), {{"error", error}});
}

// Finds the first download with this hash, or null. The pointer is into app.items, so it must not
// be kept across a change of the list.
model::Item* torrent_item(App& app, std::string_view key) {
  auto it = std::ranges::find_if(
      app.items, [&](const model::Item& item) { return item.torrent && item.torrent->hash == key; });
  return it == app.items.end() ? nullptr : &*it;
}

// Turns what the job tasks queued since the last pass into log lines and expected file checks. A
// result whose download has left the list meanwhile is dropped.
void take_results(App& app, const torrents::TorrentContext& context) {
  std::vector<torrents::TorrentJobResult> results;
  {
    std::lock_guard lock(context.results->mutex);
    // Swapped out so that the lock is held for a moment only and the tasks can queue further
    // results while these are handled.
    results.swap(context.results->results);
  }
  auto& side = app.torrent_side;
  for (torrents::TorrentJobResult& result : results) {
    model::Item* item = torrent_item(app, result.key);
    if (!item)
      continue;
    std::optional<std::string> line;
    if (const auto* failed = std::get_if<std::string>(&result.outcome)) {
      line = failure_text(result.action, *failed);
    } else {
      const torrents::JobDone done = std::get<torrents::JobDone>(result.outcome);
      switch (done.kind) {
      case 0:
        // True makes account log the counts once this check has ended; the session does the
        // checking after the job has already reported.
        side.checking[result.key] = true;
        line = std::string(i18n::tr("Checking every piece again"));
        break;
      case 1:
        line = std::string(i18n::tr("Asked the trackers for peers again"));
        break;
      case 2:
        line =
            done.count == 0
                ? std::string(i18n::tr("No tracker added: it has them already"))
                : i18n::format_named(i18n::tr_plural(done.count, "{n} tracker added", "{n} trackers added"),
                                     {{"n", std::to_string(done.count)}});
        break;
      default:
        // A new file choice can bring a check as well. It is waited for in the same way, but
        // neither its start nor its end is logged.
        side.checking[result.key] = false;
        break;
      }
    }
    if (line) {
      model::item_log(*item, std::move(*line));
      app.list_dirty = true;
    }
  }
}

// Whole seconds since the last accounting; parts of a second carry over.
std::uint64_t elapsed_seconds(TorrentSide& side) {
  const auto now = Clock::now();
  // The first call only sets the starting point, so time before it is credited to no torrent.
  if (!side.accounted) {
    side.accounted = now;
    return 0;
  }
  if (now <= *side.accounted)
    return 0;
  // After 2.7 seconds this gives 2 and moves the mark by 2.0 seconds, leaving 0.7 for the next
  // pass; setting the mark to now would lose that part each time.
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(now - *side.accounted);
  *side.accounted += whole;
  return static_cast<std::uint64_t>(whole.count());
}

// Brings each listed torrent up to date with the session's state: progress and peers first, then
// the counters, then the sharing rules that depend on them, and last the file checks that have
// ended. `session` and `shared` are the same object; the shared pointer is there for detached
// tasks to keep it alive.
void account(App& app, const torrents::TorrentContext& context, torrent::TorrentSession& session,
             const std::shared_ptr<torrent::TorrentSession>& shared, std::uint64_t seconds) {
  auto& side = app.torrent_side;
  const auto& settings = app.settings;
  // The setting is in hundredths, so 150 means a ratio of 1.5; 0 is treated as 1, which is 0.01.
  const double ratio_threshold = std::max<std::uint32_t>(settings.torrent_stop_ratio, 1) / 100.0;
  const std::uint64_t time_limit = 60 * std::max<std::uint64_t>(settings.torrent_stop_minutes, 1);
  bool counters_changed = false;
  std::set<std::string, std::less<>> keys;
  for (model::Item& item : app.items) {
    if (!item.torrent)
      continue;
    model::TorrentSpec& spec = *item.torrent;
    // Noted before the state is asked for, so a listed torrent missing from the session keeps its
    // last_upload entry below.
    keys.insert(spec.hash);
    auto state = session.torrent_state(spec.hash);
    if (!state) {
      side.check_progress.erase(item.id);
      side.peer_counts[item.id] = 0;
      continue;
    }
    if (state->kind == torrent::k_checking)
      side.check_progress[item.id] = {state->have, state->total};
    else
      side.check_progress.erase(item.id);
    side.peer_counts[item.id] = state->peers;

    // The engine's counter starts again from 0 in a new session.
    auto last = side.last_upload.find(spec.hash);
    // With 500 at the last pass and 800 now, 300 is added. If the counter has dropped to 40, it
    // has restarted and all 40 are new; a torrent not seen before also counts in full.
    const std::uint64_t added = last == side.last_upload.end() || state->uploaded < last->second
                                    ? state->uploaded
                                    : state->uploaded - last->second;
    side.last_upload[spec.hash] = state->uploaded;
    if (added != 0) {
      spec.uploaded += added;
      counters_changed = true;
    }
    const bool seeding = state->kind == torrent::k_seeding;
    // Only time spent seeding counts towards the time limit; downloading, checking and paused time
    // do not.
    if (seeding && seconds > 0) {
      spec.seeded_secs += seconds;
      counters_changed = true;
    }

    // Measured against the bytes there now. With none there the ratio rule cannot apply, which
    // also avoids a division by zero.
    const bool has_ratio = state->have != 0;
    const double ratio =
        has_ratio ? static_cast<double>(spec.uploaded) / static_cast<double>(state->have) : 0;
    const bool below_ratio = !settings.torrent_stop_ratio_on || !has_ratio || ratio < ratio_threshold;
    const bool below_time = !settings.torrent_stop_minutes_on || spec.seeded_secs < time_limit;
    if (seeding) {
      // The ratio rule is tested first and alone gives the log line when both limits are reached.
      // Uploading 300 MB of a 200 MB torrent gives 1.5, which meets a setting of 150 exactly and
      // stops it.
      std::optional<std::string> rule;
      if (settings.torrent_stop_ratio_on && has_ratio && ratio >= ratio_threshold)
        rule = i18n::format_named(i18n::tr("Sharing stopped: the share ratio reached {ratio}"),
                                  {{"ratio", model::UiLanguage::current().decimal(ratio, 2)}});
      else if (settings.torrent_stop_minutes_on && spec.seeded_secs >= time_limit)
        rule = i18n::format_named(i18n::tr("Sharing stopped after sharing for {time}."),
                                  {{"time", model::format_duration(static_cast<double>(spec.seeded_secs))}});
      if (rule) {
        context.runtime->detach(remove_kept(shared, spec.hash));
        model::item_log(item, std::move(*rule));
      }
    }
    // Needed below for a torrent whose check has just ended: it may stay in the session only if
    // sharing is on and both limits still have room.
    const bool keep_sharing = settings.torrent_keep_sharing && below_ratio && below_time;

    // Covers torrents no task is working on, such as those only being shared, so a changed upload
    // limit reaches them on the next pass.
    if (!item.runtime.task)
      (void)session.set_torrent_limits(spec.hash, std::nullopt, spec.upload_limit);

    // A file check the upkeep waited for has ended.
    if (state->kind != torrent::k_checking && !torrents::session_has(context, spec.hash)) {
      // Only keys put into `checking` are handled, so the end of a check nobody waited for changes
      // nothing in the item. The entry is erased, so each check is settled once.
      if (auto check = side.checking.find(spec.hash); check != side.checking.end()) {
        const bool recheck = check->second;
        side.checking.erase(check);
        if (recheck)
          model::item_log(item, i18n::format_named(i18n::tr("Checked: {have} of {total} there"),
                                                   {{"have", model::format_size(state->have)},
                                                    {"total", model::format_size(state->total)}}));
        // The item's amounts and status are written here only while it is idle.
        if (!item.runtime.task) {
          item.downloaded = state->have;
          item.size = state->total;
          // A total of 0 does not count as complete. With 700 of 700 the item is complete; a
          // complete item found with 650 of 700 becomes stopped and its torrent is paused, so that
          // it does not start fetching the rest by itself.
          if (state->total > 0 && state->have >= state->total) {
            item.status = model::DownloadStatus::complete;
            if (recheck && !keep_sharing)
              context.runtime->detach(remove_kept(shared, spec.hash));
          } else if (item.status == model::DownloadStatus::complete) {
            item.status = model::DownloadStatus::stopped;
            context.runtime->detach(pause_detached(shared, spec.hash));
          }
        }
        app.list_dirty = true;
      }
    }
  }
  // Forgets torrents that left the list, so the map does not grow and one added again later starts
  // without an old counter.
  std::erase_if(side.last_upload, [&](const auto& entry) { return !keys.contains(entry.first); });
  const auto now = Clock::now();
  // Counters skipped here are not lost: they stay in the items, and a later pass that changes a
  // counter marks the list once the 10 seconds are over.
  if (counters_changed && now - side.counters_saved >= k_counter_save) {
    side.counters_saved = now;
    app.list_dirty = true;
  }
}

} // namespace

// Applies the same limits as account, but from the item's stored numbers, so it needs no session.
// An item with nothing downloaded passes the ratio rule, and reaching a limit exactly counts as
// over it.
bool within_sharing_limits(const settings::Settings& settings, const model::Item& item) {
  if (!item.torrent)
    return false;
  if (settings.torrent_stop_ratio_on && item.downloaded != 0) {
    const double threshold = std::max<std::uint32_t>(settings.torrent_stop_ratio, 1) / 100.0;
    if (static_cast<double>(item.torrent->uploaded) / static_cast<double>(item.downloaded) >= threshold)
      return false;
  }
  return !settings.torrent_stop_minutes_on ||
         item.torrent->seeded_secs < 60 * std::max<std::uint64_t>(settings.torrent_stop_minutes, 1);
}

// Gives the keys of the complete torrents that may still share. Whether sharing is switched on is
// not asked here; apply_sharing gets that from its caller.
std::vector<std::string> torrents_to_seed(const App& app) {
  std::vector<std::string> seed;
  for (const model::Item& item : app.items)
    if (item.torrent && item.status == model::DownloadStatus::complete &&
        within_sharing_limits(app.settings, item))
      seed.push_back(item.torrent->hash);
  return seed;
}

std::set<std::string> all_torrent_hashes(const std::vector<model::Item>& items) {
  std::set<std::string> hashes;
  for (const model::Item& item : items)
    if (item.torrent)
      hashes.insert(item.torrent->hash);
  return hashes;
}

void toggle_torrent_order(App& app, std::uint64_t id, bool in_order) {
  model::Item* item = app.find(id);
  if (!item || !item->torrent)
    return;
  // A reference into the spec, so the flip on the next line changes the item itself.
  bool& flag = in_order ? item->torrent->in_order : item->torrent->ends_first;
  flag = !flag;
  app.list_dirty = true;
  // The new order is stored by now; with no task running there is nothing more to tell.
  if (!item->runtime.task || !app.torrent_side.context)
    return;
  const std::uint8_t mode = torrent_piece_order(*item->torrent);
  // A start under way applies it when it is done; a started torrent takes
  // it now.
  if (auto* task = dynamic_cast<model::TorrentTask*>(item->runtime.task.get()))
    task->set_piece_order(mode);
  if (auto session = torrents::live_handle(*app.torrent_side.context))
    app.torrent_side.context->runtime->detach(order_detached(std::move(session), item->torrent->hash, mode));
}

// 2 when not in order, whatever ends_first says; in order, 1 with the ends first and 0 without.
// Setting ends_first alone therefore still gives 2.
std::uint8_t torrent_piece_order(const model::TorrentSpec& spec) {
  return !spec.in_order ? 2 : spec.ends_first ? 1 : 0;
}

void run_torrent_sharing(App& app) {
  auto& side = app.torrent_side;
  if (!side.context)
    return;
  const torrents::TorrentContext& context = *side.context;
  take_results(app, context);
  // Called before the session is looked up, so the mark moves on without one and that time is not
  // credited as seeding later.
  const std::uint64_t seconds = elapsed_seconds(side);
  std::shared_ptr<torrent::TorrentSession> session = torrents::live_handle(context);
  // No session means no check can end and no peers exist. The upload counters are kept, as account
  // notices a restarted counter itself.
  if (!session) {
    side.checking.clear();
    side.check_progress.clear();
    side.peer_counts.clear();
    return;
  }
  account(app, context, *session, session, seconds);
}

void apply_sharing(App& app, bool keep_sharing) {
  torrents::TorrentContext* context = torrent_context(app);
  if (!context)
    return;
  std::vector<Shared> torrents;
  for (const std::string& key : torrents_to_seed(app)) {
    // Not null: the key was just taken from a torrent item of this same list.
    const model::Item* item = torrent_item(app, key);
    torrents.push_back({key, item->torrent->folder, item->torrent->files});
  }
  // start_or_remove begins by starting a session, which would be pointless if it were only to
  // remove torrents from it.
  if (torrents.empty() || (!keep_sharing && !torrents::live_handle(*context)))
    return;
  context->runtime->detach(
      start_or_remove(*context, torrent_hashes_to_keep(app), std::move(torrents), keep_sharing));
  if (app.wake)
    app.wake();
}

void set_torrent_files(App& app, std::uint64_t id, const std::vector<std::uint64_t>& files, bool all,
                       std::uint64_t total) {
  model::Item* item = app.find(id);
  if (!item || !item->torrent)
    return;
  std::optional<std::vector<std::uint64_t>> chosen = all ? std::nullopt : std::optional(files);
  // The lists are compared in order, so the same files in another order count as a new choice. An
  // equal choice leaves no log line and starts no job.
  if (chosen == item->torrent->files)
    return;
  // Copied before the next line overwrites it, for the comparison with the new choice below.
  const std::optional<std::vector<std::uint64_t>> before = item->torrent->files;
  item->torrent->files = chosen;
  item->size = total;
  const auto n = static_cast<std::uint64_t>(files.size());
  model::item_log(*item, i18n::format_named(i18n::tr_plural(n, "{n} file chosen to download",
                                                            "{n} files chosen to download"),
                                            {{"n", std::to_string(n)}}));
  app.list_dirty = true;
  // An idle download rests again once the session took a choice that holds
  // a file the old one lacked.
  const bool gains = before && std::ranges::any_of(files, [&](std::uint64_t index) {
                       // From {0, 1} to {1, 2} file 2 is new, so the choice gains; from {0, 1} to
                       // {1} it does not. Without an earlier list all files were chosen and
                       // nothing can be gained.
                       return std::ranges::find(*before, index) == before->end();
                     });
  resume_torrent_item(app, id, torrents::action::ChooseFiles{files, !item->runtime.task && (all || gains)});
}

// True while a file check is expected or shown, or a job is still running; the first two are known
// without a context.
bool torrent_sharing_busy(const App& app) {
  const auto& side = app.torrent_side;
  if (!side.checking.empty() || !side.check_progress.empty())
    return true;
  if (!side.context)
    return false;
  // The job tasks erase their keys on the runtime's threads, so the set is read under its lock.
  std::lock_guard lock(side.context->running->mutex);
  return !side.context->running->keys.empty();
}

} // namespace tov::app
