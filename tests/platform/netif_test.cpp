/*
 * Runs the network interface helpers against the running system, with loopback, a device name
 * expected to be unknown and sockets that never connect. The rows are compared with what the C
 * library says of the same interface. The socket helpers are judged by reading the socket back, or
 * by the errno they pass on.
 */
#include "platform/netif.hpp"

#include <cerrno>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "platform/unique_fd.hpp"

namespace tov::platform {
namespace {

TEST(NetInterfaces, LoopbackIsListedWithItsAddress) {
  auto rows = interface_addresses();
  bool found = false;
  for (const auto& row : rows) {
    // A row may have no address, so that is tested before the address is used; an IPv6 row of lo
    // is passed over too.
    if (row.name != "lo" || !row.address || !row.address->is_v4())
      continue;
    found = true;
    EXPECT_TRUE(row.loopback);
    EXPECT_TRUE(row.up);
    EXPECT_EQ(row.address->to_string(), "127.0.0.1");
    EXPECT_EQ(row.index, ::if_nametoindex("lo"));
  }
  // A list without lo would skip every check in the loop, and only this line would fail.
  EXPECT_TRUE(found);
}

TEST(NetInterfaces, BindingToAnAddressGivesAPortOfThatAddress) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(bind_to_address(fd.get(), boost::asio::ip::make_address("127.0.0.1")));
  sockaddr_in local{};
  socklen_t len = sizeof local;
  ASSERT_EQ(::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&local), &len), 0);
  EXPECT_EQ(ntohl(local.sin_addr.s_addr), INADDR_LOOPBACK);
  // An unbound socket reports port 0, so another number shows that the bind took place.
  EXPECT_NE(local.sin_port, 0);
  // A second bind of the same socket is the system's error, passed on.
  auto again = bind_to_address(fd.get(), boost::asio::ip::make_address("127.0.0.1"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().call(), "bind");
  EXPECT_EQ(again.error().code(), EINVAL);
}

TEST(NetInterfaces, UnknownDeviceIsRefused) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  auto tied = bind_to_device(fd.get(), "tovnosuch0");
  ASSERT_FALSE(tied);
  EXPECT_EQ(tied.error().code(), ENODEV);
}

// What a socket is given for a larger ask is the limit said (the system
// doubles it for its own bookkeeping).
TEST(NetInterfaces, ReceiveBufferLimitIsWhatASocketIsGiven) {
  const std::optional<std::uint64_t> limit = socket_receive_buffer_limit();
  ASSERT_TRUE(limit.has_value());
  ASSERT_GT(*limit, 0u);
  // Keeps the int arithmetic below from overflowing: both the limit plus 1 MiB and twice the limit
  // stay under 2^31.
  ASSERT_LT(*limit, 1u << 30);
  UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  // Asking 1 MiB too much makes the system cut the size down: with a limit of 212992, 1261568 is
  // asked and 425984 is read back.
  const int asked = static_cast<int>(*limit) + (1 << 20);
  ASSERT_EQ(::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &asked, sizeof asked), 0);
  int given = 0;
  socklen_t len = sizeof given;
  ASSERT_EQ(::getsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &given, &len), 0);
  EXPECT_EQ(static_cast<std::uint64_t>(given), 2 * *limit);
}

} // namespace
} // namespace tov::platform
