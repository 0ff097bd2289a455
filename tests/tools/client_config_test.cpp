// The engine settings of the program's own requests.

#include <gtest/gtest.h>

#include "tools/client_config.hpp"

namespace tov::tools {
namespace {

// Compares with default_settings() instead of fixed values, so a changed default passes but a
// field that engine_client_config() fails to carry over does not. Only the user agent is pinned as
// text.
TEST(EngineClientConfig, TheDefaultsUnderTheProgramsUserAgent) {
  auto defaults = download::default_settings();
  auto config = engine_client_config();
  EXPECT_EQ(config.user_agent, "Tolvane/0.5.2");
  EXPECT_EQ(config.proxy, defaults.proxy);
  EXPECT_EQ(config.dns, defaults.dns);
  EXPECT_EQ(config.adapter, defaults.adapter);
  EXPECT_EQ(config.connections, defaults.connections);
  EXPECT_EQ(config.connect_timeout, defaults.connect_timeout);
  EXPECT_FALSE(config.own_user_agent);
}

// Sets the proxy, DNS and adapter together and expects each to come back unchanged. The user agent
// is checked again because the network part must not affect it.
TEST(EngineClientConfig, TheNetworkPartReplacesTheDefaults) {
  NetworkPart network;
  network.proxy = proxy::Manual{"http://127.0.0.1:3128", std::nullopt, true, true};
  network.dns.label = "your DNS (plain DNS)";
  network.dns.kind = dns::DnsChoice::Plain{};
  network.adapter.state = net::AdapterBinding::Missing{"eth9"};
  auto config = engine_client_config(network);
  EXPECT_EQ(config.user_agent, "Tolvane/0.5.2");
  EXPECT_EQ(config.proxy, network.proxy);
  EXPECT_EQ(config.dns, network.dns);
  EXPECT_EQ(config.adapter, network.adapter);
}

} // namespace
} // namespace tov::tools
