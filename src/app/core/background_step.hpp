#pragma once
// The part of each pass that takes the answers of background work: the
// pickers' chosen paths and the moves that finished.
//
// Threads: the application object's owner.

#include <chrono>

namespace tov::app {

struct App;

// How soon the next pass is wanted: 200 ms while a move runs.
std::chrono::milliseconds background_step(App& app);

} // namespace tov::app
