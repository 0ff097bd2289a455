// The BitTorrent session binds to the chosen adapter's address; an adapter
// that is not there refuses the session's start with its sentence.

#include <gtest/gtest.h>

#include "app/core/torrents/torrent_bind.hpp"
#include "app/core/torrents/torrents.hpp"
#include "app/settings/net_config.hpp"
#include "support/temp_dir.hpp"

namespace tov::torrents {
namespace {

// Tests how the chosen network adapter shapes a torrent session: the address taken from a binding,
// the start that a missing adapter refuses, and the configuration derived from the settings.
// Bindings with a chosen mix of address families are built by hand, and each context lives in a
// temporary folder with a runtime that must outlast it. The published adapter binding is shared by
// the whole process, so the test that changes it has to put the empty one back.
net::AdapterBinding connected(std::optional<net::Ipv4Address> v4, std::optional<net::Ipv6Address> v6) {
  auto adapter = std::make_shared<net::BoundAdapter>();
  adapter->label = adapter->name = "eth7";
  adapter->ipv4 = v4;
  adapter->ipv6 = v6;
  return {net::AdapterBinding::Connected{adapter}};
}

// The answer has three states: an address, a value holding nullopt when no adapter was chosen, and
// an error carrying the sentence for the user. An adapter that is present without any address ends
// in the same sentence as one that is missing.
TEST(TorrentBind, TheAdaptersAddressOrWhyThereIsNone) {
  using Answer = std::expected<std::optional<std::string>, std::string>;
  // Both addresses come from ranges reserved for documentation, so they belong to no real host.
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
    // The wanted configuration is guarded by its mutex; the braces release it before start_session
    // is run on the same context.
    std::lock_guard lock(context.wanted->mutex);
    context.wanted->config = config;
  }
  settings::publish_adapter_binding({net::AdapterBinding::Missing{"wlan9"}});
  // Two results are nested here: value() unwraps the one from block_on, and what remains is either
  // the session or the refusal.
  auto started = runtime->block_on(start_session(context, {})).value();
  // Comes before the assertions because a failed ASSERT_FALSE returns at once, and the missing
  // adapter would then stay published for later tests.
  settings::publish_adapter_binding({});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "the network adapter wlan9 is not connected");
  EXPECT_FALSE(live_handle(context));
  EXPECT_FALSE(std::filesystem::exists(context.folder / "session")) << "no session was opened";
}

// The configuration the torrent settings ask for: a blocklist only when its
// address is more than white space, a port only when one is set, and none at
// all when the proxy is asked for but there is no SOCKS5 proxy.
TEST(TorrentBind, TheWantedConfigurationFollowsTheSettings) {
  test::TempDir dir;
  auto runtime = std::move(Runtime::create().value());
  TorrentContext context = make_context(*runtime, dir.path());
  context.loopback = false;
  settings::Settings settings;
  auto wanted = wanted_config(context, settings);
  ASSERT_TRUE(wanted);
  EXPECT_EQ(wanted->folder, dir.path() / "torrents");
  EXPECT_EQ(wanted->blocklist, std::nullopt);
  EXPECT_EQ(wanted->port, std::nullopt);
  EXPECT_TRUE(wanted->incoming && wanted->upnp && wanted->dht && wanted->lsd);
  EXPECT_FALSE(wanted->socks_proxy || wanted->dht_bootstrap || wanted->listen_address || wanted->loopback);

  settings.torrent_blocklist = "  \t ";
  EXPECT_EQ(wanted_config(context, settings)->blocklist, std::nullopt) << "blank";
  // The configuration names a file in the torrents folder, not the address it is fetched from. The
  // settings build up from here on: the blocklist stays set while the port and the proxy are
  // added.
  settings.torrent_blocklist = " http://lists.example/level1.gz ";
  EXPECT_EQ(wanted_config(context, settings)->blocklist, dir.path() / "torrents" / "blocklist.p2p");
  settings.torrent_port = 6881;
  EXPECT_EQ(wanted_config(context, settings)->port, 6881);
  settings.torrent_proxy = true;
  EXPECT_FALSE(wanted_config(context, settings)) << "no SOCKS5 proxy set";
  settings.proxy_mode = 3;
  settings.proxy_host = "socks5://127.0.0.1";
  settings.proxy_port = "1080";
  ASSERT_TRUE(wanted_config(context, settings));
  EXPECT_TRUE(wanted_config(context, settings)->socks_proxy);
}

} // namespace
} // namespace tov::torrents
