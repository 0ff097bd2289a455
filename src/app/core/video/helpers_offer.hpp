#pragma once
// The once-per-data-folder offer of the video helpers in the application
// object: its opening rule, run every frame (once the language question was
// answered and its window is closed, it runs once and sets `helpers_asked`),
// the job its window starts, and its closing. Whether a helper is missing is
// found on a worker (the system's own programs may be asked their versions),
// so the offer's window opens a pass or two after the rule ran.
//
// Threads: the application object's owner (the UI thread).

#include <chrono>
#include <optional>

namespace tov::app {

struct App;

// Once per frame: the opening rule and the look it started; while a job
// runs, the next pass is due within 150 ms. Nothing in headless mode.
std::optional<std::chrono::milliseconds> helpers_offer_step(App& app);

// What the window shows of its job.
struct OfferJobState {
  bool running = false;
  bool failed = false;
};
OfferJobState helpers_offer_job(const App& app);

// "Yes, download them (recommended)" and "Try again": a new job for what is
// missing now; its failures read as the program's install sentences.
void start_helpers_job(App& app);

// The window closed: the offer goes; a running job goes on by itself.
void close_helpers_offer(App& app);

} // namespace tov::app
