#pragma once
// The first-frame watch: a thread that gives the window start 10 seconds of
// time outside the program's own code (in the windowing layer, the toolkit
// and the driver: the renderer's start, the swaps, the waits between frames)
// to put its first frame on the screen. A slow start of the application
// object or slow frame steps of our own never fire it. When the time is up
// without the first frame the watch reports once, and the program records
// the failure and starts again.
//
// Threads: the UI thread drives the FrameTimer (paused while the program's
// own code runs) and sets the flags; the watch runs on its own thread and
// only reads them.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/thread.hpp"

namespace tov::renderer {

using namespace std::chrono_literals;

inline constexpr std::chrono::seconds k_first_frame_limit = 10s;

// The time counted since it was armed: the stretches between resume() and
// pause().
class FrameTimer {
public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit FrameTimer(Clock now = [] { return std::chrono::steady_clock::now(); }) : now_(std::move(now)) {}

  // A running stretch from now, nothing counted before it.
  void arm();
  // A frame step starts / ends. Nothing changes before arm() or after freeze().
  void resume();
  void pause();
  // The first frame is on the screen: the time stops changing.
  void freeze();
  // The counted time with the running stretch; none before arm().
  std::optional<std::chrono::steady_clock::duration> working_time() const;

private:
  Clock now_;
  mutable std::mutex mutex_;
  std::optional<std::chrono::steady_clock::time_point> running_;
  std::optional<std::chrono::steady_clock::duration> total_;
  bool frozen_ = false;
};

// What the window start shares with the watch.
struct FirstFrameState {
  explicit FirstFrameState(FrameTimer::Clock now = [] { return std::chrono::steady_clock::now(); })
      : timer(std::move(now)) {}
  FrameTimer timer;
  std::atomic<bool> first_frame{false};
  // The renderer being tried is watched; off ends the watch.
  std::atomic<bool> armed{false};
};

struct FirstFrameWatchHooks {
  std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds pause) {
    std::this_thread::sleep_for(pause);
  };
  // Whole seconds since the process started, for the report's text.
  std::function<std::uint64_t()> seconds_since_start;
  // Records the failure and restarts; never returns in the program.
  std::function<void(std::string reason)> report;
};

enum class WatchEnd : std::uint8_t { first_frame, disarmed, reported };

// The watch's loop, every 100 ms until the first frame, the end of the
// watch or the report.
WatchEnd watch_first_frame(const FirstFrameState& state, const FirstFrameWatchHooks& hooks);

// "OpenGL drew no first frame within 10 s (12 s after start)".
std::string no_first_frame_text(std::uint64_t seconds_since_start);

// Runs watch_first_frame on its own thread, named (as far as the system's
// 15 bytes allow) "first frame watch". `state` outlives the thread. Fails
// when the system refuses the thread.
Result<Thread> start_first_frame_watch(const FirstFrameState& state, FirstFrameWatchHooks hooks);

} // namespace tov::renderer
