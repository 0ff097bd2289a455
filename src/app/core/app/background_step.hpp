#pragma once
// The part of each pass that follows background work: the list pickers'
// answers, the clipboard, the taskbar and the crash context. (Adapter
// changes come before the finished work, finished moves within it.)
//
// Threads: the application object's owner.

#include <chrono>

namespace tov::app {

struct App;

// How soon the next pass is wanted.
std::chrono::milliseconds background_step(App& app);

} // namespace tov::app
