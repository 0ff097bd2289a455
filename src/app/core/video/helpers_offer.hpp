#pragma once
// The once-per-data-folder offer of the video helpers in the application
// object: its opening rule (once the language question was answered and its
// window is closed, it runs once and sets `helpers_asked`), the look at the
// tools folder it starts, and the job the offer's window starts. Whether a
// helper is missing is found on a worker (the system's own programs may be
// asked their versions), so the offer's window is asked for
// (app::HelpersOfferWindow) a pass or two after the rule ran.
//
// Threads: the application object's owner (the UI thread).

#include <optional>

namespace tov::helpers {
struct HelpersOffer;
}

namespace tov::app {

struct App;

// Once per frame of the window layer, which tells whether the language
// window is open: the opening rule, which starts the look. Nothing in
// headless mode.
void helpers_offer_rule(App& app, bool language_window_open);

// Once per pass: the look's answer; a missing helper asks for the offer's
// window.
void helpers_offer_step(App& app);

// Whether the look the rule started has not answered yet.
bool helpers_look_running(const App& app);

// What the window shows of its job.
struct OfferJobState {
  bool running = false;
  bool failed = false;
};
OfferJobState helpers_offer_job(const helpers::HelpersOffer& offer);

// "Yes, download them (recommended)" and "Try again": a new job for what is
// missing now in the offer's tools folder; its failures read as the
// program's install sentences.
void start_helpers_job(App& app, helpers::HelpersOffer& offer);

} // namespace tov::app
