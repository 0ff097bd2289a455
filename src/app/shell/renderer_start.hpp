#pragma once
// The renderer side of a window start: the records the last start left, the
// plan for this one and its log lines, the start marker and the first-frame
// watch of a watched start, the time spent outside the program's own code
// (in the windowing layer, the toolkit and the driver), the first frame's
// report, and a lost renderer (in off-screen test runs, the show name
// "renderer-lost" stands for one), which restarts the program with the list
// saved.
//
// Threads: the UI thread, except the watch's own thread (which restarts the
// program from there when the first frame never comes).

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "app/core/health/first_frame_watch.hpp"
#include "app/core/health/renderer_plan.hpp"
#include "app/settings/settings.hpp"

namespace tov::renderer {

class RendererStart {
public:
  // Reads and logs what the last start left, then makes and logs the plan.
  RendererStart(std::span<const std::string> args, const settings::Settings& settings,
                std::optional<std::filesystem::path> data_dir, std::chrono::steady_clock::time_point started);
  // The watch ends with the start.
  ~RendererStart();
  RendererStart(const RendererStart&) = delete;
  RendererStart& operator=(const RendererStart&) = delete;

  const RendererPlan& plan() const { return plan_; }
  std::string label() const;

  // Before the first attempt; a watched plan writes the start marker, arms
  // the timer and starts the watch.
  void attempt_starts();
  // The attempt failed before the application object was made.
  void attempt_failed();
  // The attempt's renderer draws (`description`, in_use_description);
  // `save_list` saves the list on the UI thread before a restart from there
  // (a lost renderer). The watch's restart, from its own thread, only waits
  // for `flush_saves`.
  void drawing(const std::string& description, std::function<void()> save_list,
               std::function<void()> flush_saves);
  // Whether windows are to ask for what no driver offers (a test switch).
  bool opengl_refused_for_test() const;
  // In off-screen test runs, TOV_TEST_SLOW_START milliseconds of sleep
  // where the application object is made (which the watch does not count).
  void slow_start_for_test() const;
  // The program's own code (the frame's steps, the making of the
  // application object) begins / ends: the watch counts only the time
  // outside it, where the renderer, the toolkit and the windowing layer work.
  void own_code_begins() { first_frame_.timer.pause(); }
  void own_code_ends() { first_frame_.timer.resume(); }
  // After the UI step: the first frame is reported once the main window has
  // shown one.
  void frame_done(std::uint64_t main_frames);
  // A lost renderer, in off-screen test runs only: recorded, the list saved,
  // the program restarted. Does nothing otherwise.
  void lose_for_test();

private:
  std::uint64_t ms_since_start() const;

  std::optional<std::filesystem::path> data_dir_;
  std::chrono::steady_clock::time_point started_;
  RendererPlan plan_;
  std::string detail_; // of the failure on record
  FirstFrameState first_frame_;
  std::mutex hooks_mutex_; // the watch's thread reads flush_saves_
  std::function<void()> save_list_;
  std::function<void()> flush_saves_;
  Thread watch_;
};

} // namespace tov::renderer
