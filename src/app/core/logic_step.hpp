#pragma once
// The half of every frame that does not draw: requests from other programs,
// the progress of running downloads, the scheduler, and the hand-off of the
// changed list to the saver. Window mode calls it before each UI step;
// headless mode calls it in its own loop. It never waits.
//
// Threads: the application object's owner.

#include <chrono>
#include <optional>
#include <string>

#include "app/core/app.hpp"

namespace tov::app {

// How soon the step wants the next pass.
struct StepResult {
  std::chrono::milliseconds next_pass{2000};
};

StepResult app_logic_step(App& app);

// Copies the progress of each running download into its item and ends the
// task of one that finished, failed or stopped.
void poll_downloads(App& app);

// Hands the list to the saver when it changed (at most once a second, and
// at least every 30 seconds while downloads run) and takes the last save's
// outcome.
void hand_off_list(App& app);

// Stops every running download and waits, at most `limit`, for them to
// record their state, so a later start resumes them.
void stop_all(App& app, std::chrono::milliseconds limit = std::chrono::seconds(5));

} // namespace tov::app
