/*
 * Turns the download list into a map from id to state in one pass, so that queue code can look
 * states up without touching the items again. A running task outranks the stored status, and a
 * user's pause matters only for a stopped download.
 */
#include "app/core/schedule/queue_entries.hpp"

#include <unordered_set>

#include "app/core/app/app.hpp"

namespace tov::queue {
namespace {

EntryState state_of(const model::Item& item, const std::unordered_set<std::uint64_t>& held,
                    const app::App& app, wake::MonotonicTime now) {
  // A download whose task runs is running whatever its status says yet.
  if (item.runtime.task)
    return {EntryKind::running};
  switch (item.status) {
  case model::DownloadStatus::queued:
    return {EntryKind::ready};
  case model::DownloadStatus::stopped:
    return {held.contains(item.id) ? EntryKind::held : EntryKind::ready};
  case model::DownloadStatus::downloading:
    return {EntryKind::running};
  case model::DownloadStatus::complete:
    return {EntryKind::done};
  // Errors leave the switch to look for a failure record below.
  case model::DownloadStatus::error:
    break;
  }
  if (auto found = app.scheduler.failures.find(item.id); found != app.scheduler.failures.end())
    return {EntryKind::failed, found->second};
  // The check keeps the made-up time from falling before the clock's epoch: with a pause of 30 s,
  // a clock at 100 s gives 70 s, while one at 10 s gives 10 s.
  const wake::MonotonicTime epoch{};
  return {EntryKind::failed, {now - epoch < wake::k_retry_pause ? now : now - wake::k_retry_pause, 0}};
}

} // namespace

EntrySnapshot entry_states(const app::App& app, wake::MonotonicTime now) {
  const std::unordered_set<std::uint64_t> held(app.user_paused.begin(), app.user_paused.end());
  EntrySnapshot snapshot;
  snapshot.reserve(app.items.size());
  for (const model::Item& item : app.items)
    snapshot.emplace(item.id, state_of(item, held, app, now));
  return snapshot;
}

EntryState entry_state(const EntrySnapshot& snapshot, std::uint64_t id) {
  const auto found = snapshot.find(id);
  return found == snapshot.end() ? EntryState{} : found->second;
}

} // namespace tov::queue
