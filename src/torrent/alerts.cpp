/*
 * Carries libtorrent's alerts into the session's own maps and asks the engine for the next ones.
 * The loop in run_alerts pops a batch, gives each alert to handle_alert, then reads file progress
 * and, on timers, details and resume data; the answers to its requests arrive as alerts in a later
 * round. Entries, states and searches are shared under `mutex`. The refresh functions copy what
 * they need under the lock, question the engine without it, and look the torrent up again by hash
 * before storing, since it may have been removed meanwhile.
 */
#include <algorithm>
#include <set>
#include <tuple>

#include <fmt/format.h>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include "torrent/engine_values.hpp"
#include "torrent/session_impl.hpp"
#include "torrent/torrent_status.hpp"

namespace tov::torrent {
namespace {

// The longest regular wait between two requests for status; a change of state asks sooner through
// `pictures_due`.
constexpr std::chrono::milliseconds k_status_interval{500};
constexpr std::chrono::seconds k_resume_interval{1};
// How often a downloading torrent whose remembered peers deliver nothing is
// given them again, how long a connection may send nothing while our
// requests wait on it, and how many peers a torrent remembers.
constexpr std::chrono::seconds k_recall_interval{2};

} // namespace

// Runs for failed saves as well as written ones, so that a failure does not leave the count of
// pending saves standing.
void TorrentSession::Impl::save_done() {
  std::lock_guard lock(mutex);
  if (pending_saves > 0)
    --pending_saves;
  // Wakes waiters at every answer, not only at zero, so a waiter has to check the count itself.
  saves_done.notify_all();
}

void TorrentSession::Impl::refresh_wanted(const lt::torrent_handle& handle) {
  lt::torrent_status status;
  try {
    status = handle.status();
  } catch (const std::exception&) {
    return; // the torrent is gone
  }
  // Only `have` and `total` are taken from this picture. The kind is left to the state update
  // branch of handle_alert, which corrects it for pauses and checks still under way.
  TorrentState fresh = state_of(status);
  const std::string hash = best_hash(status.info_hashes);
  std::lock_guard lock(mutex);
  const auto entry = entries.find(hash);
  const auto known = states.find(hash);
  if (entry == entries.end() || known == states.end())
    return;
  to_chosen_files(fresh, entry->second.file_size, entry->second.only_files);
  known->second.have = fresh.have;
  known->second.total = fresh.total;
}

// Hands out shared ownership, so the caller can raise the counters after the lock is released even
// if the search leaves the map meanwhile.
std::shared_ptr<PeerSearch> TorrentSession::Impl::search_of(const lt::torrent_handle& handle) {
  std::lock_guard lock(mutex);
  const auto it = searches.find(best_hash(handle.info_hashes()));
  return it == searches.end() ? nullptr : it->second;
}

// The alert belongs to the engine and is valid only until the next pop_alerts, so nothing here may
// keep the pointer. save_done, refresh_wanted and search_of take the lock themselves and are
// called without it.
void TorrentSession::Impl::handle_alert(lt::alert* alert) {
  if (lt::alert_cast<lt::state_changed_alert>(alert) || lt::alert_cast<lt::torrent_finished_alert>(alert))
    pictures_due = true;
  if (auto* update = lt::alert_cast<lt::state_update_alert>(alert)) {
    std::lock_guard lock(mutex);
    for (const lt::torrent_status& status : update->status) {
      const std::string hash = best_hash(status.info_hashes);
      const auto entry = entries.find(hash);
      if (entry == entries.end())
        continue;
      TorrentState state = state_of(status);
      to_chosen_files(state, entry->second.file_size, entry->second.only_files);
      // A picture taken before the last pause or resume reached the engine
      // must not undo it: the caller would take a resumed torrent for
      // stopped again.
      Entry& known = entry->second;
      known.connect_candidates = status.connect_candidates;
      // After a check was asked for, a picture that shows neither a check nor an error is taken as
      // older than the request and dropped for 10 seconds. Asked at second 0, a paused picture at
      // second 3 is skipped, while one at second 10 counts.
      if (state.kind == k_checking)
        known.awaiting_check = false;
      else if (known.awaiting_check && state.kind != k_error &&
               std::chrono::steady_clock::now() - known.check_asked < std::chrono::seconds(10))
        continue;
      known.awaiting_check = false;
      // Our own record of the pause wins over the engine's: paused by the engine but not by us, or
      // with our pause still deferred, shows as checking; paused by us shows as paused whatever
      // the engine reports, except an error.
      if (state.kind == k_paused && (!known.paused || known.pause_pending))
        state.kind = k_checking;
      else if (known.paused && !known.pause_pending && state.kind != k_error)
        state.kind = k_paused;
      // A deferred pause whose end of check went unseen is made here.
      if (known.pause_pending && state.kind != k_checking &&
          std::chrono::steady_clock::now() - known.pending_since > std::chrono::seconds(5)) {
        // Cleared before the call, so that a handle that throws is not asked again with every
        // picture.
        known.pause_pending = false;
        try {
          ask_pause(known.handle);
        } catch (const std::exception&) {
        }
        state.kind = k_paused;
      }
      states[hash] = std::move(state);
      // Only a mark: refresh_file_progress reads the files once after the batch, however many
      // pictures came in it.
      known.file_done_due = true;
    }
  } else if (auto* prio = lt::alert_cast<lt::file_prio_alert>(alert)) {
    refresh_wanted(prio->handle);
  } else if (auto* checked = lt::alert_cast<lt::torrent_checked_alert>(alert)) {
    std::lock_guard lock(mutex);
    const auto entry = entries.find(best_hash(checked->handle.info_hashes()));
    if (entry != entries.end())
      entry->second.awaiting_check = false;
    // The exchange stands before the test of `paused`, so a deferred pause that was taken back by
    // a resume is forgotten here rather than made at a later check.
    const bool pausing = entry != entries.end() && std::exchange(entry->second.pause_pending, false) &&
                         entry->second.paused && entry->second.handle.is_valid();
    if (pausing)
      try {
        ask_pause(entry->second.handle);
      } catch (const std::exception&) {
      }
  } else if (auto* metadata = lt::alert_cast<lt::metadata_received_alert>(alert)) {
    // The waiter is copied out and notified after the lock is gone, so the thread it wakes does
    // not run straight into a held mutex.
    std::shared_ptr<Wakeup> waiter;
    {
      std::lock_guard lock(mutex);
      const auto it = metadata_waiters.find(best_hash(metadata->handle.info_hashes()));
      if (it != metadata_waiters.end())
        waiter = it->second;
    }
    if (waiter)
      waiter->notify();
  } else if (auto* reply = lt::alert_cast<lt::tracker_reply_alert>(alert)) {
    // A negative count is raised to 0 first: cast as it is, -1 would add 18446744073709551615.
    // Replies are summed, so a peer named by two of them counts twice.
    if (auto search = search_of(reply->handle))
      search->from_trackers += static_cast<std::uint64_t>(std::max(reply->num_peers, 0));
  } else if (auto* reply = lt::alert_cast<lt::dht_reply_alert>(alert)) {
    if (auto search = search_of(reply->handle))
      search->from_dht += static_cast<std::uint64_t>(std::max(reply->num_peers, 0));
  } else if (auto* saved = lt::alert_cast<lt::save_resume_data_alert>(alert)) {
    // Written before the count goes down, so whoever waits for the saves finds this one already
    // handled.
    write_resume(saved->params);
    save_done();
  } else if (lt::alert_cast<lt::save_resume_data_failed_alert>(alert)) {
    save_done();
  } else if (lt::alert_cast<lt::peer_blocked_alert>(alert)) {
    ++blocked;
  } else if (auto* dht = lt::alert_cast<lt::dht_stats_alert>(alert)) {
    // Summed afresh and then stored, since each alert describes the whole routing table: buckets
    // of 8, 8 and 3 nodes give 19.
    std::uint64_t nodes = 0;
    for (const lt::dht_routing_bucket& bucket : dht->routing_table)
      nodes += static_cast<std::uint64_t>(std::max(bucket.num_nodes, 0));
    dht_nodes = nodes;
  }
}

void TorrentSession::Impl::refresh_file_progress() {
  std::vector<std::tuple<std::string, lt::torrent_handle, std::vector<lt::file_index_t>>> due;
  {
    std::lock_guard lock(mutex);
    for (auto& [hash, entry] : entries)
      if (std::exchange(entry.file_done_due, false) && entry.handle.is_valid())
        due.emplace_back(hash, entry.handle, entry.engine_index);
  }
  for (const auto& [hash, handle, engine_index] : due) {
    std::vector<std::int64_t> progress;
    try {
      // Piece granularity counts only finished pieces, which is cheaper for the engine than
      // counting blocks.
      handle.file_progress(progress, lt::torrent_handle::piece_granularity);
    } catch (const std::exception&) {
      continue;
    }
    // Turned from the engine's file numbers into ours. With engine_index {0, -1, 2} and progress
    // {10, 4, 7} the result is {10, 0, 7}.
    std::vector<std::uint64_t> done(engine_index.size(), 0);
    for (std::size_t file = 0; file < engine_index.size(); ++file) {
      const int index = static_cast<int>(engine_index[file]);
      if (index >= 0 && static_cast<std::size_t>(index) < progress.size())
        done[file] = static_cast<std::uint64_t>(std::max<std::int64_t>(progress[index], 0));
    }
    std::lock_guard lock(mutex);
    if (auto entry = entries.find(hash); entry != entries.end())
      entry->second.file_done = std::move(done);
  }
}

void TorrentSession::Impl::refresh_details() {
  const auto now = std::chrono::steady_clock::now();
  std::vector<
      std::tuple<std::string, lt::torrent_handle, std::vector<lt::file_index_t>, std::vector<std::string>,
                 std::optional<std::vector<std::uint64_t>>, std::vector<RefusedTracker>>>
      due;
  {
    // Only torrents whose details were asked for within the last 3 seconds are read, because piece
    // and peer queries are costly.
    std::lock_guard lock(mutex);
    for (auto& [hash, entry] : entries)
      if (now - entry.detail_asked < std::chrono::seconds(3) && entry.handle.is_valid())
        due.emplace_back(hash, entry.handle, entry.engine_index, entry.trackers, entry.only_files,
                         entry.refused);
  }
  for (auto& [hash, handle, engine_index, trackers, chosen, refused] : due) {
    TorrentDetail detail;
    detail.trackers = std::move(trackers);
    detail.refused = std::move(refused);
    detail.chosen = std::move(chosen);
    try {
      // Null until a magnet link has its metadata; the file list and piece length then stay empty
      // while peers and trackers are still shown.
      if (const std::shared_ptr<const lt::torrent_info> info = handle.torrent_file()) {
        const lt::file_storage& storage = info->files();
        detail.piece_length = static_cast<std::uint32_t>(storage.piece_length());
        for (const lt::file_index_t index : engine_index) {
          if (index < lt::file_index_t{0} || static_cast<int>(index) >= storage.num_files()) {
            // A file the engine does not hold keeps its place as empty padding, so that the
            // position in the list remains our file number.
            detail.files.push_back({.path = {}, .length = 0, .padding = true});
            continue;
          }
          detail.files.push_back({.path = storage.file_path(index),
                                  .length = static_cast<std::uint64_t>(storage.file_size(index)),
                                  .padding = storage.pad_file_at(index)});
        }
      }
      // Without this flag the engine leaves `pieces` empty.
      const lt::torrent_status status = handle.status(lt::torrent_handle::query_pieces);
      detail.have.reserve(static_cast<std::size_t>(status.pieces.size()));
      for (const lt::piece_index_t piece : status.pieces.range())
        detail.have.push_back(status.pieces.get_bit(piece) ? 1 : 0);
      std::vector<lt::peer_info> peers;
      handle.get_peer_info(peers);
      for (const lt::peer_info& peer : peers) {
        TorrentPeer shown{.address = fmt::format("{}:{}", peer.ip.address().to_string(), peer.ip.port()),
                          .client = std::nullopt,
                          .received =
                              static_cast<std::uint64_t>(std::max<std::int64_t>(peer.total_download, 0)),
                          .sent = static_cast<std::uint64_t>(std::max<std::int64_t>(peer.total_upload, 0))};
        // Tested first, as a uTP peer has the standard connection type too. Web seeds match
        // neither and get no client.
        if (peer.flags & lt::peer_info::utp_socket)
          shown.client = "utp";
        else if (peer.connection_type == lt::peer_info::standard_bittorrent)
          shown.client = "tcp";
        detail.peers.push_back(std::move(shown));
      }
    } catch (const std::exception&) {
      // Nothing half filled is stored; the details from before stay.
      continue; // the torrent left meanwhile
    }
    std::lock_guard lock(mutex);
    if (auto entry = entries.find(hash); entry != entries.end())
      entry->second.detail = std::move(detail);
  }
}

void TorrentSession::Impl::run_alerts() {
  // Due at once, so the first round already asks for status.
  auto next_status = std::chrono::steady_clock::now();
  auto next_resume = next_status + k_resume_interval;
  auto next_recall = next_status + k_recall_interval;
  while (!stopping.load()) {
    // The wait is bounded so that `stopping` is looked at even when the engine is silent.
    session->wait_for_alert(std::chrono::milliseconds(100));
    std::vector<lt::alert*> alerts;
    session->pop_alerts(&alerts);
    for (lt::alert* alert : alerts)
      handle_alert(alert);
    refresh_file_progress();
    const auto now = std::chrono::steady_clock::now();
    // The exchange comes first so that the flag is cleared even when the timer is due as well.
    if (std::exchange(pictures_due, false) || now >= next_status) {
      session->post_torrent_updates();
      refresh_details();
      if (dht_on)
        session->post_dht_stats();
      // Counted from this round, so a slow one is not followed by a burst of requests to catch up.
      next_status = now + k_status_interval;
    }
    if (now >= next_recall) {
      recall_peers();
      next_recall = now + k_recall_interval;
    }
    if (now >= next_resume) {
      // Often, so that a process killed mid-transfer loses at most a second
      // of finished pieces; only torrents that changed are written.
      request_resume_saves(lt::torrent_handle::only_if_modified, false);
      next_resume = now + k_resume_interval;
    }
  }
}

} // namespace tov::torrent
