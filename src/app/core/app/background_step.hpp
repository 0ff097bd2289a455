#pragma once
// The part of each pass that follows background work: adapter changes, the
// list pickers' answers, the clipboard, the taskbar and the crash context.
// (Finished moves are taken by the finished-work pass.)
//
// Threads: the application object's owner.

#include <chrono>

namespace tov::app {

struct App;

// How soon the next pass is wanted.
std::chrono::milliseconds background_step(App& app);

} // namespace tov::app
