#pragma once
// The proxy auto-config script of the settings, fetched into the engine's
// script store so that the proxy choice can use it: at start, and again when
// the options window is confirmed with the script mode chosen.
//
// Threads: the application object's owner; the fetch runs on the runtime.

#include "engine/net/pacfetch.hpp"

namespace tov::app {

struct App;

// What a fetch of the script goes with: the engine's client parts and script
// store, and the application's current adapter binding (so that a fetch made
// at start, before the first frame published it, goes through the chosen
// adapter too). The application must have an engine.
pacfetch::FetchContext proxy_fetch_context(const App& app);

// Starts fetching `proxy_script` when the proxy mode is the script (2) and
// the application has an engine; returns at once.
void fetch_proxy_script(const App& app);

} // namespace tov::app
