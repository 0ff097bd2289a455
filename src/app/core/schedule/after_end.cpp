#include "app/core/schedule/after_end.hpp"

#include <algorithm>

#include "app/core/app/window_choices.hpp"
#include "app/core/schedule/when_done.hpp"

namespace tov::app {
namespace {

void play(App& app, const settings::SoundEntry& sound) {
  if (sound.on && !sound.path.empty() && app.hooks.play_sound)
    app.hooks.play_sound(sound.path);
}

// The first occurrence leaves, and the id goes to the end: a failed download
// lets the others of its queue go first.
void to_queue_end(App& app, std::uint64_t id) {
  for (auto& queue : app.queues) {
    auto it = std::ranges::find(queue.items, id);
    if (it == queue.items.end())
      continue;
    queue.items.erase(it);
    queue.items.push_back(id);
  }
}

bool wants_extraction(const App& app, const model::Item& item) {
  return item.package ? item.package->extract : app.settings.extract_auto;
}

} // namespace

CompleteNotice complete_notice(const model::Item& item) {
  return CompleteNotice{item.url, item.dest, item.runtime.notes, item.id,
                        item.size.value_or(item.downloaded)};
}

void tell_complete(App& app, const model::Item& item) {
  if (shows_complete(app))
    (void)app.window_requests.push(CompleteWindow{complete_notice(item)});
}

std::uint32_t status_window_word(const StatusWindow& window) {
  std::uint32_t power = window.turn_off ? window.power_action : scheduler::k_no_power_action;
  std::uint32_t force = window.turn_off && window.force ? 1u : 0u;
  return std::uint32_t{window.hang_up} | std::uint32_t{window.exit_when_done} << 8 | force << 16 |
         power << 24;
}

void end_of_downloads(App& app, const ProgressPass& pass) {
  if (!pass.completed.empty())
    play(app, app.settings.sounds[0]);
  if (!pass.failed.empty())
    play(app, app.settings.sounds[1]);
  for (auto id : pass.failed) {
    auto& failure = app.scheduler.failures[id];
    // On the scheduler's clock, which the retry pause is measured on.
    failure.last = app.scheduler.hooks.monotonic();
    ++failure.count;
    to_queue_end(app, id);
  }
  for (auto id : pass.completed) {
    app.scheduler.failures.erase(id);
    if (const auto* item = app.find(id);
        item && wants_extraction(app, *item) && app.hooks.queue_finished_archive)
      app.hooks.queue_finished_archive(app, id, false);
    // Synchronization queues keep their finished downloads.
    for (auto& queue : app.queues)
      if (!queue.sync)
        std::erase(queue.items, id);
  }
}

void completion_follow_ups(App& app, std::span<const std::uint64_t> completed) {
  // Without a window there is no progress window to ask, and no "Download
  // complete" window to open.
  for (auto id : completed)
    if (const model::Item* item = app.find(id))
      (void)app.window_requests.push(FinishedDownload{complete_notice(*item), shows_complete(app)});
}

void apply_when_done(App& app, const WhenDoneAnswer& answer) {
  scheduler::when_done_actions(app, status_window_word(answer.choices));
}

} // namespace tov::app
