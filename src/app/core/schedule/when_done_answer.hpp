#pragma once
// What a finished download's progress window hands back: the when-done
// choices made there (the window asked for "no Download complete window"),
// carried out once every window has drawn.
//
// Threads: any (plain data); applied on the application object's owner.

#include "app/core/app/action_state.hpp"

namespace tov::app {

struct App;

struct WhenDoneAnswer {
  StatusWindow choices;
};

// Hangs up, arms the power action or asks to exit, as the choices say.
void apply_when_done(App& app, const WhenDoneAnswer& answer);

} // namespace tov::app
