/*
 * Starts the proxy script's fetch with the engine's client parts and script store;
 * fetch_proxy_script tests app.engine first because proxy_fetch_context dereferences it without a
 * test of its own.
 */
#include "app/core/app/proxy_script.hpp"

#include "app/core/app/app.hpp"
#include "app/core/health/adapter_watch.hpp"

namespace tov::app {

pacfetch::FetchContext proxy_fetch_context(const App& app) {
  const auto& engine = *app.engine;
  return {engine.multi(), adapter_binding_now(app), engine.auto_config().scripts(),
          engine.resolver_options()};
}

void fetch_proxy_script(const App& app) {
  if (!app.engine || app.settings.proxy_mode != 2)
    return;
  pacfetch::start_fetch(app.settings.proxy_script, app.engine->runtime(), proxy_fetch_context(app));
}

} // namespace tov::app
