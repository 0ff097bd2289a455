/*
 * Carries out one action on one torrent as a coroutine and reports either a JobDone or an error
 * text. run_torrent_job picks the helper for the action, awaits it, takes the torrent's key out of
 * the running set and then queues the result together with the action. The helpers use the kept
 * .torrent file as their source of metadata, and differ in the session they need: recheck starts
 * one, the others work with a live one if there is one.
 */
#include "app/core/torrents/torrent_jobs.hpp"

#include "app/core/app/errors.hpp"
#include "i18n/i18n.hpp"
#include "torrent/announce.hpp"
#include "torrent/metainfo.hpp"

namespace tov::torrents {
namespace {

using Outcome = std::variant<JobDone, std::string>;

// The kept file supplies the metadata whenever a job has to add or replace a torrent; a failed
// read of whatever kind becomes this one translated text.
std::expected<std::string, std::string> read_kept(const TorrentContext& context, std::string_view key) {
  auto bytes = torrent::read_torrent_file(kept_torrent_file(context, key));
  if (!bytes)
    return std::unexpected(std::string(i18n::tr("the .torrent file kept for it is gone")));
  return std::move(*bytes);
}

std::string text_of(const torrent::TorrentError& error) {
  return errors::torrent_message(error);
}

// Parameters by value: the coroutine owns them while it waits to run.
Task<Outcome> recheck(TorrentContext context, std::set<std::string> keep, model::TorrentSpec spec) {
  auto session = co_await start_session(context, std::move(keep));
  if (!session)
    co_return std::move(session.error());
  auto bytes = read_kept(context, spec.hash);
  if (!bytes)
    co_return std::move(bytes.error());
  if ((*session)->has_torrent(spec.hash)) {
    // Putting the metadata in again with true is how a torrent already in the session gets its
    // recheck; add_trackers passes false to the same call.
    auto replaced = co_await (*session)->replace_metainfo(spec.hash, std::move(*bytes), true);
    if (!replaced)
      co_return text_of(replaced.error());
  } else {
    // Added paused, it checks what it finds on the disk, then rests.
    std::vector<std::string> no_peers;
    auto added = co_await (*session)->add_torrent(std::move(*bytes), spec.folder, spec.files,
                                                  std::move(no_peers), true);
    if (!added)
      co_return text_of(added.error());
    auto checked = co_await (*session)->check_paused(*added);
    if (!checked)
      co_return text_of(checked.error());
  }
  // Kind 0 makes take_results expect a file check for this key. Kinds 1, 2 and 3 stand for the
  // other actions, and the second number counts added trackers.
  co_return JobDone{0, 0};
}

Task<Outcome> reannounce(TorrentContext context, model::TorrentSpec spec) {
  auto session = live_handle(context);
  if (!session || !session->has_torrent(spec.hash))
    co_return JobDone{1, 0};
  auto asked = co_await session->reannounce(spec.hash);
  if (!asked)
    co_return text_of(asked.error());
  co_return JobDone{1, 0};
}

Task<Outcome> add_trackers(TorrentContext context, model::TorrentSpec spec,
                           std::vector<std::string> trackers) {
  auto bytes = read_kept(context, spec.hash);
  if (!bytes)
    co_return std::move(bytes.error());
  auto changed = torrent::with_trackers(*bytes, trackers);
  if (!changed)
    co_return text_of(torrent::TorrentErrorKind::not_a_torrent);
  if (changed->first == *bytes)
    co_return JobDone{2, changed->second};
  // Saved before the session is touched, so a failed save ends the job while the session still has
  // its old metadata.
  if (auto saved = save_kept_torrent(context, spec.hash, changed->first); !saved)
    co_return std::move(saved.error());
  if (auto session = live_handle(context); session && session->has_torrent(spec.hash)) {
    auto replaced = co_await session->replace_metainfo(spec.hash, std::move(changed->first), false);
    if (!replaced)
      co_return text_of(replaced.error());
  }
  co_return JobDone{2, changed->second};
}

Task<Outcome> choose_files(TorrentContext context, model::TorrentSpec spec, action::ChooseFiles choice) {
  auto session = live_handle(context);
  if (!session)
    co_return JobDone{3, 0}; // the choice is stored in the download and applies when it starts
  if (!session->has_torrent(spec.hash)) {
    auto bytes = read_kept(context, spec.hash);
    if (!bytes)
      co_return std::move(bytes.error());
    std::vector<std::string> no_peers;
    // Uses the files of the choice, not those of the spec, and adds the torrent paused when its
    // download is idle.
    auto added = co_await session->add_torrent(std::move(*bytes), spec.folder, choice.files,
                                               std::move(no_peers), choice.not_running);
    if (!added)
      co_return text_of(added.error());
    co_return JobDone{3, 0};
  }
  auto chosen = co_await session->choose_files(spec.hash, choice.files);
  if (!chosen)
    co_return text_of(chosen.error());
  // An idle download goes back to rest after taking the choice: a seeding torrent leaves the
  // session, one in another state or without a state is paused.
  if (choice.not_running) {
    auto state = session->torrent_state(spec.hash);
    torrent::TorrentResult<void> rested;
    if (state && state->kind == torrent::k_seeding)
      rested = co_await session->remove_torrent(spec.hash, false);
    else
      rested = co_await session->pause_torrent(spec.hash);
    if (!rested)
      co_return text_of(rested.error());
  }
  co_return JobDone{3, 0};
}

} // namespace

Task<void> run_torrent_job(TorrentContext context, std::set<std::string> keep, model::TorrentSpec spec,
                           TorrentAction action) {
  Outcome outcome = JobDone{};
  if (std::holds_alternative<action::Recheck>(action)) {
    outcome = co_await recheck(context, std::move(keep), spec);
  } else if (std::holds_alternative<action::Reannounce>(action)) {
    outcome = co_await reannounce(context, spec);
  } else if (const auto* trackers = std::get_if<action::AddTrackers>(&action)) {
    // Copied, since the action itself travels on with the result, where failure_text picks its
    // wording by it.
    std::vector<std::string> list = trackers->trackers;
    outcome = co_await add_trackers(context, spec, std::move(list));
  } else {
    // A further action type needs its own branch above: std::get throws for one that is not
    // ChooseFiles.
    action::ChooseFiles choice = std::get<action::ChooseFiles>(action);
    outcome = co_await choose_files(context, spec, std::move(choice));
  }
  {
    // Reached after failures too, as the helpers return errors as values. A key left behind would
    // keep torrent_sharing_busy true and block later jobs on this torrent.
    std::lock_guard lock(context.running->mutex);
    if (auto it = context.running->keys.find(spec.hash); it != context.running->keys.end())
      context.running->keys.erase(it);
  }
  std::lock_guard lock(context.results->mutex);
  context.results->results.push_back(TorrentJobResult{spec.hash, std::move(outcome), std::move(action)});
}

} // namespace tov::torrents
