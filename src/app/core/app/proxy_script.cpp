#include "app/core/app/proxy_script.hpp"

#include "app/core/app/app.hpp"
#include "app/settings/net_config.hpp"
#include "engine/net/pacfetch.hpp"

namespace tov::app {

void fetch_proxy_script(const App& app) {
  if (!app.engine || app.settings.proxy_mode != 2)
    return;
  const auto& engine = *app.engine;
  pacfetch::start_fetch(app.settings.proxy_script, engine.runtime(),
                        {engine.multi(), settings::current_adapter_binding(), engine.auto_config().scripts(),
                         engine.resolver_options()});
}

} // namespace tov::app
