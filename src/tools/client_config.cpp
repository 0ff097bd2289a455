#include "tools/client_config.hpp"

#include <utility>

namespace tov::tools {

download::EngineSettings engine_client_config(std::optional<NetworkPart> network) {
  auto settings = download::default_settings();
  settings.user_agent = std::string(k_own_user_agent);
  if (network) {
    settings.proxy = std::move(network->proxy);
    settings.dns = std::move(network->dns);
    settings.adapter = std::move(network->adapter);
  }
  return settings;
}

} // namespace tov::tools
