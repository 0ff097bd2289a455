#pragma once
// The hang watch: a thread ("freeze watchdog") that notices when one frame
// step of the UI thread runs for 8 seconds or longer, logs it, tells the
// crash monitor in a Freeze record and asks for a dump. Each frame is
// reported once. The steps mark their start in a FrameBeat; the watch only
// reads it.
//
// Threads: the frame steps write the FrameBeat (atomic words); the watch
// runs on its own thread. A step's end and the watch's telling of a freeze
// take turns under the beat's lock, held only for a log line and a send, so
// that a step that ended is never told as frozen and its end is told after
// its freeze.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "base/thread.hpp"

namespace tov::app {

// The words shared by the frame steps and the watch.
struct FrameBeat {
  // 0: no step runs; otherwise the step's start in ms plus 1.
  std::atomic<std::uint64_t> heartbeat{0};
  std::atomic<std::uint8_t> step{0}; // 1 UI, 0 logic
  std::atomic<std::uint8_t> frozen{0};
  std::atomic<std::uint32_t> ui_thread{0}; // the UI thread's system id; 0 unset
  // Taken by the watch while it tells of a freeze, and by the step's end.
  std::mutex telling;
};

enum class FrameStep : std::uint8_t { logic = 0, ui = 1 };

// Milliseconds on the monotonic clock; what the steps and the watch share.
std::uint64_t monotonic_ms();

// Marks the start of a frame step at `now_ms`.
void mark_step_start(FrameBeat& beat, FrameStep step, std::uint64_t now_ms);

// A busy sample of the UI thread: state 1 with a fault count, 0 without, 2
// no sample.
struct BusySample {
  std::uint8_t state = 2;
  std::uint64_t faults = 0;
  std::uint64_t cpu_ms = 0;
};

// What the watch reaches; tests hand in their own clock and monitor.
struct HangWatchHooks {
  std::function<std::uint64_t()> now_ms = monotonic_ms;
  std::function<BusySample(std::uint32_t thread_id)> sample; // empty: the system's
  // The crash monitor; all empty when none was started.
  std::function<void(std::uint8_t kind, std::string payload)> send;
  std::function<bool()> ping; // true when the monitor answered kind 3
  std::function<void()> request_dump;
};

// One wake-up of the watch at a time; holds the state between wake-ups.
class HangWatch {
public:
  HangWatch(const FrameBeat& beat, HangWatchHooks hooks);
  // Steps 2 to 12 of a wake-up (the sleep is the caller's). True when this
  // wake-up reported a freeze.
  bool wake_up(FrameBeat& beat);

private:
  HangWatchHooks hooks_;
  std::uint64_t previous_ = 0;
  std::uint64_t restart_mark_ = 0;
  std::uint64_t reported_ = 0;
  std::uint64_t baseline_heartbeat_ = 0;
  std::optional<BusySample> baseline_; // none: state 3, no sample yet
  std::uint64_t wall_base_ = 0;
};

// The Freeze record as compact JSON.
std::string freeze_record(std::uint32_t ui_thread, std::uint64_t seconds,
                          std::optional<std::uint64_t> wall_ms, std::uint64_t cpu_ms,
                          std::optional<std::uint64_t> faults);

// Starts "freeze watchdog" waking every 500 ms; it ends when the returned
// thread is stopped (joined by its destructor). Fails when the system
// refuses the thread.
Result<StoppableThread> start_hang_watch(FrameBeat& beat, HangWatchHooks hooks,
                                         std::chrono::milliseconds period = std::chrono::milliseconds(500));

// The UI step's end: clears the heartbeat and, when a freeze was reported,
// logs that the window answers again and sends kind 8.
void note_ui_answers(FrameBeat& beat, const HangWatchHooks& hooks);

} // namespace tov::app
