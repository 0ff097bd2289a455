// myIpAddress() of auto-config scripts on networks the test makes itself: a
// private network namespace whose adapters and routes change from case to
// case, the script run by the real auto-config runner with the system's own
// address lookups. The address is the one the default route leaves from;
// without a default route, the first adapter's; without an adapter,
// 127.0.0.1.
//
// Namespaces need CAP_SYS_ADMIN; without it the test is skipped.

#include <string>

#include <gtest/gtest.h>

#include "engine/pac/auto_config.hpp"
#include "platform/netif.hpp"
#include "support/latch.hpp"
#include "support/net_namespace.hpp"

namespace tov::pac {
namespace {

using tov::test::NetNamespace;

std::string my_address_here() {
  // A runner of its own for every question: answers are cached per script
  // and host for the runner's life.
  AutoConfigRunner runner(AddressLookups{}, TOV_PAC_RUNNER);
  auto answer = runner.find_proxy("function FindProxyForURL(url, host) { return 'PROXY ' + myIpAddress(); }",
                                  *url::Url::parse("http://example.com/"));
  if (!answer)
    return "error: " + answer.error().message();
  if (answer->empty() || answer->front().is_direct())
    return "DIRECT";
  return answer->front().proxy->substr(std::string("http://").size());
}

TEST(ScriptAddress, FollowsTheDefaultRouteThenTheAdaptersThenLoopback) {
  auto made_computer = NetNamespace::create();
  if (!made_computer)
    GTEST_SKIP() << "network namespaces cannot be made here (they need CAP_SYS_ADMIN): "
                 << made_computer.error();
  auto made_peer = NetNamespace::create();
  if (!made_peer)
    GTEST_SKIP() << "network namespaces cannot be made here: " << made_peer.error();
  NetNamespace& computer = *made_computer;
  NetNamespace& peer = *made_peer;
  const std::string ip = NetNamespace::ip();

  const auto asked = [&] {
    std::string address;
    EXPECT_TRUE(computer.run([&] { address = my_address_here(); }));
    return address;
  };

  // Only the loopback interface.
  EXPECT_EQ(asked(), "127.0.0.1");

  // Two adapters, no default route: the first adapter's address.
  auto paired = computer.commands({
      {ip, "link", "add", "tovlan0", "type", "veth", "peer", "name", "tovlan1", "netns", peer.path()},
      {ip, "link", "add", "tovwan0", "type", "veth", "peer", "name", "tovwan1", "netns", peer.path()},
  });
  if (!paired)
    GTEST_SKIP() << "veth pairs cannot be made here: " << paired.error();
  auto wired = computer.commands({
      {ip, "addr", "add", "10.211.0.1/30", "dev", "tovlan0"},
      {ip, "addr", "add", "10.212.0.1/30", "dev", "tovwan0"},
      {ip, "link", "set", "tovlan0", "up"},
      {ip, "link", "set", "tovwan0", "up"},
  });
  ASSERT_TRUE(wired) << wired.error();
  auto peer_up = peer.commands({
      {ip, "link", "set", "tovlan1", "up"},
      {ip, "link", "set", "tovwan1", "up"},
  });
  ASSERT_TRUE(peer_up) << peer_up.error();
  // The system marks a link running a little after both its ends are up.
  const auto running = [&] {
    int found = 0;
    computer.run([&] {
      for (const auto& row : platform::interface_addresses())
        if (row.up && row.address && row.address->is_v4() && row.name.starts_with("tov"))
          ++found;
    });
    return found == 2;
  };
  ASSERT_TRUE(tov::test::wait_until(running));
  EXPECT_EQ(asked(), "10.211.0.1");

  // The default route through the second adapter: its address, not the
  // first adapter's.
  auto routed = computer.commands({{ip, "route", "add", "default", "via", "10.212.0.2", "dev", "tovwan0"}});
  ASSERT_TRUE(routed) << routed.error();
  EXPECT_EQ(asked(), "10.212.0.1");
}

} // namespace
} // namespace tov::pac
