/*
 * Measures how long the renderer's start has been at work and reports once when that passes the
 * limit without a first frame. FrameTimer adds up stretches under its mutex, while
 * watch_first_frame polls the timer and the two flags from another thread. An empty total_ means
 * not armed yet, and an empty running_ means paused.
 */
#include "app/core/health/first_frame_watch.hpp"

#include <fmt/format.h>
#include <pthread.h>

namespace tov::renderer {

void FrameTimer::arm() {
  std::lock_guard lock(mutex_);
  if (frozen_)
    return;
  running_ = now_();
  total_ = std::chrono::steady_clock::duration::zero();
}

void FrameTimer::resume() {
  std::lock_guard lock(mutex_);
  // A second resume() keeps the start of the running stretch, so no time is lost.
  if (frozen_ || !total_ || running_)
    return;
  running_ = now_();
}

void FrameTimer::pause() {
  std::lock_guard lock(mutex_);
  if (frozen_ || !total_ || !running_)
    return;
  *total_ += now_() - *running_;
  running_.reset();
}

void FrameTimer::freeze() {
  std::lock_guard lock(mutex_);
  if (frozen_)
    return;
  if (total_ && running_)
    *total_ += now_() - *running_;
  running_.reset();
  frozen_ = true;
}

std::optional<std::chrono::steady_clock::duration> FrameTimer::working_time() const {
  std::lock_guard lock(mutex_);
  if (!total_)
    return std::nullopt;
  // With 4 s in total_ and a stretch begun 2 s ago this gives 6 s, without ending the stretch.
  return *total_ + (running_ ? now_() - *running_ : std::chrono::steady_clock::duration::zero());
}

std::string no_first_frame_text(std::uint64_t seconds_since_start) {
  return fmt::format("{} drew no first frame within {} s ({} s after start)", "OpenGL",
                     k_first_frame_limit.count(), seconds_since_start);
}

WatchEnd watch_first_frame(const FirstFrameState& state, const FirstFrameWatchHooks& hooks) {
  while (true) {
    // The time is read before the flags, so a first frame that arrives in between still wins over
    // a limit already reached.
    const auto worked = state.timer.working_time();
    const bool time_up = worked && *worked >= k_first_frame_limit;
    if (state.first_frame.load())
      return WatchEnd::first_frame;
    if (!state.armed.load())
      return WatchEnd::disarmed;
    if (time_up) {
      hooks.report(no_first_frame_text(hooks.seconds_since_start ? hooks.seconds_since_start() : 0));
      return WatchEnd::reported;
    }
    hooks.sleep(100ms);
  }
}

Result<Thread> start_first_frame_watch(const FirstFrameState& state, FirstFrameWatchHooks hooks) {
  // The hooks move into the thread, but `state` is held by reference.
  return start_thread({.name = "first frame watch", .stack_bytes = k_default_stack},
                      [&state, hooks = std::move(hooks)] { (void)watch_first_frame(state, hooks); });
}

} // namespace tov::renderer
