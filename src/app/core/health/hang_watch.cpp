/*
 * Detects a frame step that runs too long by comparing its start mark with the clock at regular
 * wake-ups. mark_step_start publishes the mark, HangWatch::wake_up judges its age and tells of a
 * freeze, and note_ui_answers clears the mark and tells of the recovery. The mark also serves as
 * the step's identity: it decides whether a freeze was already reported and whether the CPU
 * baseline still belongs to the running step.
 */
#include "app/core/health/hang_watch.hpp"

#include <condition_variable>
#include <mutex>

#include <pthread.h>

#include "base/log.hpp"
#include "platform/thread_usage.hpp"

namespace tov::app {
namespace {

constexpr std::uint64_t k_frozen_after_ms = 8000;
constexpr std::uint64_t k_watch_paused_ms = 3000;
constexpr std::uint8_t k_kind_ping_freeze = 7;
constexpr std::uint8_t k_kind_answers_again = 8;

BusySample system_sample(std::uint32_t thread_id) {
  auto usage = platform::thread_usage(static_cast<pid_t>(thread_id));
  if (!usage)
    return {};
  return {std::uint8_t(usage->page_faults ? 1 : 0), usage->page_faults.value_or(0), usage->cpu_ms};
}

std::uint64_t minus(std::uint64_t a, std::uint64_t b) {
  // Unsigned subtraction would wrap to a huge number, so a later start counts as 0 elapsed.
  return a > b ? a - b : 0;
}

} // namespace

std::uint64_t monotonic_ms() {
  return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count());
}

void mark_step_start(FrameBeat& beat, FrameStep step, std::uint64_t now_ms) {
  beat.step.store(std::uint8_t(step), std::memory_order_relaxed);
  // The plus 1 keeps a step begun at 0 ms apart from "no step". The release store comes last, so a
  // reader that sees this mark also sees the step kind stored before it.
  beat.heartbeat.store(now_ms + 1, std::memory_order_release);
}

HangWatch::HangWatch(const FrameBeat&, HangWatchHooks hooks) : hooks_(std::move(hooks)) {
  if (!hooks_.sample)
    hooks_.sample = system_sample;
  // Starting from the current time keeps the first wake-up from looking like a long pause.
  previous_ = hooks_.now_ms();
}

std::string freeze_record(std::uint32_t ui_thread, std::uint64_t seconds,
                          std::optional<std::uint64_t> wall_ms, std::uint64_t cpu_ms,
                          std::optional<std::uint64_t> faults) {
  std::string record;
  record.reserve(128);
  // Without samples the text reads {"ui_thread":42,"main":true,"seconds":8,"busy":null}; with
  // them, busy is an object with its own closing brace.
  record += fmt::format(R"({{"ui_thread":{},"main":true,"seconds":{},"busy":)", ui_thread, seconds);
  if (!wall_ms)
    record += "null}";
  else
    record += fmt::format(R"({{"wall_ms":{},"cpu_ms":{},"faults":{}}}}})", *wall_ms, cpu_ms,
                          faults ? std::to_string(*faults) : "null");
  return record;
}

bool HangWatch::wake_up(FrameBeat& beat) {
  std::uint64_t now = hooks_.now_ms();
  if (minus(now, previous_) > k_watch_paused_ms) {
    // The watch itself did not run (the computer slept): count from now.
    restart_mark_ = now;
    // CPU time is measured from the resumption as well, so that it matches the new wall base.
    baseline_.reset();
  }
  previous_ = now;
  std::uint64_t hb = beat.heartbeat.load(std::memory_order_acquire);
  if (hb == 0 || hb == reported_)
    return false;
  std::uint32_t ui_thread = beat.ui_thread.load(std::memory_order_relaxed);
  // A sample the system could not give is no baseline: try again.
  if (hb != baseline_heartbeat_ || !baseline_ || baseline_->state == 2) {
    // Taken at the first wake-up that sees the step, so wall_ms can be shorter than the freeze. A
    // step begun at 1000 and first seen at 1400 is reported at 9400 with 8 seconds and a wall_ms
    // of 8000.
    baseline_ = hooks_.sample(ui_thread);
    baseline_heartbeat_ = hb;
    wall_base_ = now;
  }
  // Takes the plus 1 off again. After a pause of the watch the later restart mark counts, so time
  // asleep is not taken for a freeze.
  std::uint64_t age = minus(now, std::max(hb - 1, restart_mark_));
  if (age < k_frozen_after_ms)
    return false;

  std::uint64_t seconds = age / 1000;
  std::optional<std::uint64_t> wall_ms;
  std::uint64_t cpu_ms = 0;
  std::optional<std::uint64_t> faults;
  bool sampled = false;
  // Both samples must exist for busy figures, and both need a fault count for faults; otherwise
  // those parts stay null.
  if (baseline_->state != 2) {
    BusySample second = hooks_.sample(ui_thread);
    if (second.state != 2) {
      sampled = true;
      wall_ms = minus(now, wall_base_);
      cpu_ms = minus(second.cpu_ms, baseline_->cpu_ms);
      if (second.state == 1 && baseline_->state == 1)
        faults = minus(second.faults, baseline_->faults);
    }
  }
  {
    // The step may have ended since it was looked at: then there is nothing
    // to tell. Otherwise its end waits until the freeze is told.
    std::lock_guard telling(beat.telling);
    if (beat.heartbeat.load(std::memory_order_acquire) != hb)
      return false;
    beat.frozen.store(1, std::memory_order_relaxed);
    reported_ = hb;
    auto log = log::logger("tolvane::crash");
    log->error("the window stopped responding ({} s into a frame, in its {})", seconds,
               beat.step.load(std::memory_order_relaxed) == 1 ? "UI" : "logic");
    if (sampled)
      log->warn("the window thread ran {} of {} ms meanwhile ({} page faults)", cpu_ms, *wall_ms,
                faults ? fmt::format("Some({})", *faults) : std::string("None"));
    if (!hooks_.send)
      return true;
    hooks_.send(k_kind_ping_freeze, freeze_record(ui_thread, seconds, wall_ms, cpu_ms, faults));
  }
  // Done after the lock is released, so that a step's end doesn't wait for the ping or the dump
  // request. The dump is asked for whatever the ping answered.
  if (hooks_.ping)
    (void)hooks_.ping();
  if (hooks_.request_dump)
    hooks_.request_dump();
  return true;
}

Result<StoppableThread> start_hang_watch(FrameBeat& beat, HangWatchHooks hooks,
                                         std::chrono::milliseconds period) {
  // The system's default stack, as the watch's own frames may be deep.
  return start_stoppable_thread({.name = "freeze watchdog", .stack_bytes = k_default_stack},
                                [&beat, hooks = std::move(hooks), period](std::stop_token stop) {
                                  HangWatch watch(beat, hooks);
                                  std::mutex mutex;
                                  std::condition_variable_any wakeup;
                                  while (true) {
                                    std::unique_lock lock(mutex);
                                    // The predicate is always false, so wait_for ends at the
                                    // period or on a stop request and returns false either way;
                                    // stop_requested() tells the two apart.
                                    if (wakeup.wait_for(lock, stop, period, [] { return false; }) ||
                                        stop.stop_requested())
                                      return;
                                    lock.unlock();
                                    watch.wake_up(beat);
                                  }
                                });
}

void note_ui_answers(FrameBeat& beat, const HangWatchHooks& hooks) {
  std::lock_guard telling(beat.telling);
  // Cleared under the lock, so the watch either sees the step gone and stays silent, or has
  // finished telling before this goes on.
  beat.heartbeat.store(0, std::memory_order_release);
  // The exchange resets the flag, so one freeze gives one recovery message.
  if (beat.frozen.exchange(0) != 1)
    return;
  log::logger("tolvane::crash")->warn("the window answers again");
  if (hooks.send)
    hooks.send(k_kind_answers_again, {});
}

} // namespace tov::app
