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

#include "app/core/app/app.hpp"

namespace tov::app {

// How soon the step wants the next pass.
struct StepResult {
  std::chrono::milliseconds next_pass{2000};
};

StepResult app_logic_step(App& app);

// Stops every running download and waits, at most `limit`, for them to
// record their state, so a later start resumes them.
void stop_all(App& app, std::chrono::milliseconds limit = std::chrono::seconds(5));

} // namespace tov::app
