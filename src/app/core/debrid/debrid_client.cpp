/*
 * Makes debrid clients by joining service addresses and network settings with the engine context
 * they are to run on; the shorter overload reads the current settings at each call.
 */
#include "app/core/debrid/debrid_client.hpp"

#include "app/settings/net_config.hpp"

namespace tov::debrid {

AppServices app_services() {
  return AppServices{api_bases(), settings::current_net_config()};
}

std::expected<std::shared_ptr<const DebridClient>, std::string> app_client(download::EngineContextRef context,
                                                                           const AppServices& services) {
  // A copy, so the context isn't written into the caller's services.
  download::EngineSettings net = services.net;
  net.context = std::move(context);
  return http_client(net, services.bases);
}

std::expected<std::shared_ptr<const DebridClient>, std::string>
app_client(download::EngineContextRef context) {
  return app_client(std::move(context), app_services());
}

} // namespace tov::debrid
