// The BitTorrent session binds to the chosen adapter's address; an adapter
// that is not there refuses the session's start with its sentence.

#include <gtest/gtest.h>

#include "app/core/torrents/torrent_bind.hpp"
#include "app/core/torrents/torrents.hpp"
#include "app/settings/net_config.hpp"
#include "support/temp_dir.hpp"

namespace tov::torrents {
namespace {

net::AdapterBinding connected(std::optional<net::Ipv4Address> v4, std::optional<net::Ipv6Address> v6) {
  auto adapter = std::make_shared<net::BoundAdapter>();
  adapter->label = adapter->name = "eth7";
  adapter->ipv4 = v4;
  adapter->ipv6 = v6;
  return {net::AdapterBinding::Connected{adapter}};
}

TEST(TorrentBind, TheAdaptersAddressOrWhyThereIsNone) {
  using Answer = std::expected<std::optional<std::string>, std::string>;
  const auto v4 = boost::asio::ip::make_address_v4("192.0.2.7");
  const auto v6 = boost::asio::ip::make_address_v6("2001:db8::7");
  const struct {
    const char* name;
    net::AdapterBinding binding;
    Answer answer;
  } cases[] = {
      {"no adapter chosen", {}, std::nullopt},
      {"both families: IPv4 first", connected(v4, v6), "192.0.2.7"},
      {"IPv6 only", connected(std::nullopt, v6), "2001:db8::7"},
      {"no address", connected(std::nullopt, std::nullopt),
       std::unexpected("the network adapter eth7 is not connected")},
      {"not there",
       {net::AdapterBinding::Missing{"wlan9"}},
       std::unexpected("the network adapter wlan9 is not connected")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bind_address(c.binding), c.answer) << c.name;
}

TEST(TorrentBind, AMissingAdapterRefusesTheSessionsStart) {
  test::TempDir dir;
  auto runtime = std::move(Runtime::create().value());
  TorrentContext context = make_context(*runtime, dir.path());
  context.loopback = true;
  {
    torrent::SessionConfig config;
    config.folder = context.folder;
    config.loopback = true;
    std::lock_guard lock(context.wanted->mutex);
    context.wanted->config = config;
  }
  settings::publish_adapter_binding({net::AdapterBinding::Missing{"wlan9"}});
  auto started = runtime->block_on(start_session(context, {})).value();
  settings::publish_adapter_binding({});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "the network adapter wlan9 is not connected");
  EXPECT_FALSE(live_handle(context));
  EXPECT_FALSE(std::filesystem::exists(context.folder / "session")) << "no session was opened";
}

} // namespace
} // namespace tov::torrents
