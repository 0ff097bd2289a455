/*
 * Follows an adapter choice from the system's address rows to a tied socket. Rows become a list of
 * adapters, the user's text picks one and gives a binding, and the binding then decides for a
 * destination whether it goes out bound, unbound or not at all. These steps run on made-up rows
 * and fixed bindings, so their results don't depend on the computer. The later tests read the real
 * adapter list and tie real sockets to the loopback device, where a listener on a free port shows
 * which address a connection came from.
 */
#include "engine/net/net.hpp"

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/core/engine_error.hpp"
#include "platform/netif.hpp"
#include "platform/unique_fd.hpp"
#include "support/unprivileged.hpp"

namespace tov::net {
namespace {

using boost::asio::ip::make_address;
using boost::asio::ip::make_address_v4;
using boost::asio::ip::make_address_v6;
using platform::InterfaceAddress;

// Stands for one row as the system reports it. A row without an address is normal: an interface
// can be listed before its addresses. The address text must be valid, as make_address throws
// otherwise.
InterfaceAddress row(const char* name, std::uint32_t index, std::optional<const char*> address,
                     bool up = true, bool loopback = false) {
  InterfaceAddress r;
  r.name = name;
  r.index = index;
  r.up = up;
  r.loopback = loopback;
  if (address)
    r.address = make_address(*address);
  return r;
}

// The system's rows of a computer with a wired adapter, a VPN, a wireless
// adapter that is down, an adapter with only a self-assigned address and one
// name that two interfaces share.
std::vector<InterfaceAddress> sample_rows() {
  // The order matters, because adapters and their addresses are expected in order of first
  // appearance. Rows of one interface are deliberately scattered, so merging must go by name and
  // not by neighbouring rows.
  return {
      row("lo", 1, std::nullopt, true, true),
      row("eth0", 2, std::nullopt),
      row("tun0", 3, std::nullopt),
      row("lo", 1, "127.0.0.1", true, true),
      row("eth0", 2, "0.0.0.0"),
      row("eth0", 2, "169.254.3.4"),
      row("eth0", 2, "192.168.1.5"),
      row("eth0", 2, "192.168.1.6"),
      row("tun0", 3, "10.8.0.2"),
      row("wlan0", 4, "192.168.2.9", false),
      row("ll", 5, "169.254.9.9"),
      row("vpn", 6, "10.0.0.1"),
      row("lo", 1, "::1", true, true),
      row("eth0", 2, "fe80::1"),
      row("eth0", 2, "fd00::7"),
      row("eth0", 2, "2001:db8::5"),
      row("eth0", 2, "::"),
      row("vpn", 7, "fd12::1"),
      row("vpn", 7, "fd12::2"),
  };
}

TEST(Adapters, RowsAreMergedByNameWithoutLoopbackInFirstAppearanceOrder) {
  auto adapters = adapters_from(sample_rows());
  // From nineteen rows five adapters remain: eth0, tun0, wlan0, ll and vpn. The three lo rows are
  // left out.
  ASSERT_EQ(adapters.size(), 5u);
  const Adapter& eth0 = adapters[0];
  EXPECT_EQ(eth0.name, "eth0");
  EXPECT_EQ(eth0.index, 2u);
  EXPECT_EQ(eth0.ipv4, (std::vector{make_address_v4("192.168.1.5"), make_address_v4("192.168.1.6")}));
  EXPECT_EQ(eth0.ipv6, (std::vector{make_address_v6("fd00::7"), make_address_v6("2001:db8::5")}));
  // One list for both families, kept in row order. These addresses stay apart so that choosing the
  // adapter by name doesn't pick one of them.
  EXPECT_EQ(eth0.link_local, (std::vector{make_address("169.254.3.4"), make_address("fe80::1")}));
  EXPECT_EQ(adapters[1].name, "tun0");
  EXPECT_EQ(adapters[2].name, "wlan0");
  EXPECT_TRUE(adapters[2].ipv4.empty()) << "a down interface offers no address";
  EXPECT_EQ(adapters[3].name, "ll");
  EXPECT_TRUE(adapters[3].ipv4.empty());
  // Two interfaces of one name: one adapter, the first one's index.
  EXPECT_EQ(adapters[4].name, "vpn");
  // The later rows carry index 7, but the first row of that name has set 6. The IPv6 addresses
  // checked below come from the second interface and still join this adapter.
  EXPECT_EQ(adapters[4].index, 6u);
  EXPECT_EQ(adapters[4].ipv4, (std::vector{make_address_v4("10.0.0.1")}));
  EXPECT_EQ(adapters[4].ipv6, (std::vector{make_address_v6("fd12::1"), make_address_v6("fd12::2")}));
}

// One choice and its outcome. At most one of the two optionals is set; with neither, the choice is
// expected to give no binding at all.
struct ChoiceCase {
  const char* name;
  const char* choice;
  // Connected: label, adapter name, IPv4, IPv6; Missing: the held name.
  std::optional<BoundAdapter> bound;
  std::optional<std::string> missing;
};

BoundAdapter bound(const char* label, const char* name, std::uint32_t index, std::optional<const char*> v4,
                   std::optional<const char*> v6) {
  BoundAdapter b{label, name, index, {}, {}};
  if (v4)
    b.ipv4 = make_address_v4(*v4);
  if (v6)
    b.ipv6 = make_address_v6(*v6);
  return b;
}

class FindAdapter : public testing::TestWithParam<ChoiceCase> {};

TEST_P(FindAdapter, ChoiceBecomesABinding) {
  const auto& c = GetParam();
  auto adapters = adapters_from(sample_rows());
  AdapterBinding binding = find_adapter(c.choice, adapters);
  // The three branches match the three outcomes: connected, missing, or no choice made. The label
  // follows along: the adapter's label, the name held, or none.
  if (c.bound) {
    const auto* connected = std::get_if<AdapterBinding::Connected>(&binding.state);
    ASSERT_NE(connected, nullptr);
    // The adapter is held through a pointer, so what it points to is compared, not the pointer.
    EXPECT_EQ(*connected->adapter, *c.bound);
    EXPECT_EQ(binding_label(binding), c.bound->label);
  } else if (c.missing) {
    EXPECT_EQ(binding, (AdapterBinding{AdapterBinding::Missing{*c.missing}}));
    EXPECT_EQ(binding_label(binding), *c.missing);
  } else {
    EXPECT_EQ(binding, AdapterBinding{});
    EXPECT_EQ(binding_label(binding), std::nullopt);
  }
}

// A choice by name takes the first IPv4 address and, for IPv6, prefers a public one: eth0 gives
// 2001:db8::5 although fd00::7 comes earlier. vpn has nothing but fd12 addresses and takes the
// first. A choice by address binds that address alone, and this is the way to get a link-local
// one. A missing adapter keeps the trimmed text, or the system's spelling if the name is known:
// "WLAN0" becomes "wlan0".
INSTANTIATE_TEST_SUITE_P(
    Cases, FindAdapter,
    testing::Values(ChoiceCase{"name_any_case_and_spaces", "  ETH0 \t",
                               bound("eth0", "eth0", 2, "192.168.1.5", "2001:db8::5"), std::nullopt},
                    ChoiceCase{"ipv6_address_binds_only_it", "2001:db8::5",
                               bound("eth0 (2001:db8::5)", "eth0", 2, std::nullopt, "2001:db8::5"),
                               std::nullopt},
                    ChoiceCase{"second_ipv4_address", "192.168.1.6",
                               bound("eth0 (192.168.1.6)", "eth0", 2, "192.168.1.6", std::nullopt),
                               std::nullopt},
                    ChoiceCase{"link_local_by_address", "169.254.9.9",
                               bound("ll (169.254.9.9)", "ll", 5, "169.254.9.9", std::nullopt), std::nullopt},
                    ChoiceCase{"link_local_v6_by_address", "fe80::1",
                               bound("eth0 (fe80::1)", "eth0", 2, std::nullopt, "fe80::1"), std::nullopt},
                    ChoiceCase{"link_local_only_by_name", "ll", std::nullopt, "ll"},
                    ChoiceCase{"all_unique_local_takes_the_first", "vpn",
                               bound("vpn", "vpn", 6, "10.0.0.1", "fd12::1"), std::nullopt},
                    ChoiceCase{"down_adapter", "WLAN0", std::nullopt, "wlan0"},
                    ChoiceCase{"unknown_name", " nope ", std::nullopt, "nope"},
                    ChoiceCase{"unknown_address", "10.9.9.9", std::nullopt, "10.9.9.9"},
                    ChoiceCase{"address_of_a_down_adapter", "192.168.2.9", std::nullopt, "192.168.2.9"},
                    ChoiceCase{"zone_is_no_address", "fe80::1%eth0", std::nullopt, "fe80::1%eth0"},
                    ChoiceCase{"loopback_is_not_listed", "lo", std::nullopt, "lo"},
                    ChoiceCase{"empty", "", std::nullopt, std::nullopt},
                    ChoiceCase{"blank", " \u00a0 ", std::nullopt, std::nullopt}),
    [](const auto& info) { return info.param.name; });

// Wraps an adapter the way find_adapter does for a connected choice, so destinations can be tested
// without a list.
AdapterBinding connected_to(BoundAdapter adapter) {
  return {AdapterBinding::Connected{std::make_shared<const BoundAdapter>(std::move(adapter))}};
}

struct DestinationCase {
  const char* name;
  AdapterBinding binding;
  const char* destination;
  // Read just when no error is expected; the rows with an error leave it false.
  bool bound;
  std::optional<const char*> error; // the AdapterError's text
};

class BindFor : public testing::TestWithParam<DestinationCase> {};

TEST_P(BindFor, DestinationGoesOutBoundUnboundOrNotAtAll) {
  const auto& c = GetParam();
  auto decision = bind_for(c.binding, make_address(c.destination));
  // An expected refusal ends the test here, as there is no decision to look at afterwards.
  if (c.error) {
    ASSERT_FALSE(decision.has_value());
    EXPECT_EQ(adapter_error_text(decision.error()), *c.error);
    return;
  }
  ASSERT_TRUE(decision.has_value()) << adapter_error_text(decision.error());
  // A successful decision can still be null. That means the destination is allowed but goes out
  // without the adapter, as for loopback.
  EXPECT_EQ(*decision != nullptr, c.bound);
}

// Has both families, yet serves IPv4 destinations alone: the IPv4 address takes precedence, and
// 2606:2800:220:1::1 is refused below. The second binding has no IPv4 address and therefore serves
// IPv6.
const AdapterBinding k_dual = connected_to(bound("eth0", "eth0", 2, "192.168.1.5", "2001:db8::5"));
const AdapterBinding k_v6_only =
    connected_to(bound("eth0 (2001:db8::5)", "eth0", 2, std::nullopt, "2001:db8::5"));

INSTANTIATE_TEST_SUITE_P(
    Cases, BindFor,
    testing::Values(
        DestinationCase{"no_binding", AdapterBinding{}, "93.184.216.34", false, std::nullopt},
        DestinationCase{"missing", AdapterBinding{AdapterBinding::Missing{"tun0"}}, "93.184.216.34", false,
                        "the network adapter tun0 is not connected"},
        DestinationCase{"missing_even_for_loopback", AdapterBinding{AdapterBinding::Missing{"tun0"}},
                        "127.0.0.1", false, "the network adapter tun0 is not connected"},
        DestinationCase{"ipv4_through_dual_adapter", k_dual, "93.184.216.34", true, std::nullopt},
        DestinationCase{
            "ipv6_host_and_dual_adapter", k_dual, "2606:2800:220:1::1", false,
            "2606:2800:220:1::1 can't be reached through eth0: it has no address of that kind (IPv4 or "
            "IPv6)"},
        DestinationCase{"loopback_v4_unbound", k_dual, "127.0.0.1", false, std::nullopt},
        DestinationCase{"loopback_v4_range_unbound", k_dual, "127.8.9.10", false, std::nullopt},
        DestinationCase{"loopback_v6_unbound", k_v6_only, "::1", false, std::nullopt},
        DestinationCase{"ipv6_only_binding_serves_ipv6", k_v6_only, "2606:2800:220:1::1", true, std::nullopt},
        DestinationCase{
            "ipv6_only_binding_refuses_ipv4", k_v6_only, "93.184.216.34", false,
            "93.184.216.34 can't be reached through eth0 (2001:db8::5): it has no address of that kind "
            "(IPv4 or IPv6)"},
        DestinationCase{
            "no_address_at_all", connected_to(bound("odd", "odd", 9, std::nullopt, std::nullopt)), "10.0.0.1",
            false, "10.0.0.1 can't be reached through odd: it has no address of that kind (IPv4 or IPv6)"}),
    [](const auto& info) { return info.param.name; });

std::vector<IpAddress> addresses(std::initializer_list<const char*> texts) {
  std::vector<IpAddress> out;
  for (const char* t : texts)
    out.push_back(make_address(t));
  return out;
}

TEST(FilterForAdapter, KeepsWhatTheBindingReachesInOrder) {
  auto kept =
      dns::filter_for_adapter(addresses({"2606:2800:220:1::1", "93.184.216.34", "::1", "93.184.216.35"}),
                              connected_to(bound("eth0", "eth0", 2, "192.168.1.5", "2001:db8::5")));
  ASSERT_TRUE(kept);
  // The first address is dropped because a binding with an IPv4 address doesn't serve IPv6. ::1
  // stays, since loopback doesn't need the adapter, and the rest keep their order.
  EXPECT_EQ(*kept, addresses({"93.184.216.34", "::1", "93.184.216.35"}));
}

TEST(FilterForAdapter, NothingReachableIsTheFirstAddresssError) {
  auto kept = dns::filter_for_adapter(addresses({"2001:db8::1", "2001:db8::2"}), k_dual);
  ASSERT_FALSE(kept);
  // Two addresses fail but one error comes back, and it names the first of them, 2001:db8::1.
  EXPECT_EQ(kept.error(), (AdapterError{AdapterError::Family{"eth0", make_address("2001:db8::1")}}));
}

TEST(FilterForAdapter, OtherBindingsAndEmptyListsPassUnchanged) {
  auto list = addresses({"2001:db8::1", "10.1.1.1"});
  EXPECT_EQ(dns::filter_for_adapter(list, AdapterBinding{}), list);
  // A missing adapter fails later, when connecting.
  EXPECT_EQ(dns::filter_for_adapter(list, AdapterBinding{AdapterBinding::Missing{"x"}}), list);
  // An empty list is not an error, although nothing in it can be reached: there is no first
  // address to report.
  EXPECT_EQ(dns::filter_for_adapter({}, k_dual), std::vector<IpAddress>{});
}

TEST(AdapterChoice, MissingAdapterOnThisComputerRefusesEveryConnection) {
  // Uses the real list of this computer, so the whole way from the choice to the message is
  // covered, not just the made-up rows.
  auto binding = find_adapter("tov-no-such-adapter", network_adapters());
  EXPECT_EQ(binding, (AdapterBinding{AdapterBinding::Missing{"tov-no-such-adapter"}}));
  auto decision = bind_for(binding, make_address("93.184.216.34"));
  ASSERT_FALSE(decision);
  EXPECT_EQ(download::EngineError(download::EngineError::Adapter{decision.error()}).message(),
            "the network adapter tov-no-such-adapter is not connected");
}

TEST(AdapterChoice, ThisComputersListLeavesLoopbackOut) {
  for (const auto& adapter : network_adapters()) {
    EXPECT_NE(adapter.name, "lo");
    for (const auto& a : adapter.ipv4)
      EXPECT_NE(a.to_bytes()[0], 127);
  }
}

// A listener on 127.0.0.1 with a free port.
class LoopbackPeer : public testing::Test {
protected:
  // The port is left at 0, so the system picks a free one and parallel test runs don't collide. It
  // is known only after bind, which is why getsockname reads it back before the address is kept.
  void SetUp() override {
    listener = platform::UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(listener);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(listener.get(), 4), 0);
    socklen_t len = sizeof at;
    ASSERT_EQ(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&at), &len), 0);
    address = at;
  }

  // Asks the system for the index instead of assuming one. There is no IPv6 address, which the
  // test for the missing family needs.
  static BoundAdapter loopback_adapter() {
    return bound("lo", "lo", ::if_nametoindex("lo"), "127.0.0.1", std::nullopt);
  }

  // Connects a socket already tied to an adapter and checks where it came from.
  void expect_connects_from_loopback(int fd) const {
    // Succeeds before the listener accepts, because the system completes the connection in the
    // listen queue. The descriptor must already be tied, since binding has to happen before
    // connecting.
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << errno;
    sockaddr_in local{};
    socklen_t len = sizeof local;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len), 0);
    EXPECT_EQ(ntohl(local.sin_addr.s_addr), INADDR_LOOPBACK);
  }

  // Closes itself when the fixture goes, so the port is free again after each test.
  platform::UniqueFd listener;
  sockaddr_in address{};
};

TEST_F(LoopbackPeer, SocketBoundToTheAdapterConnects) {
  platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  auto tie = bind_to_adapter(loopback_adapter(), fd.get(), AF_INET);
  ASSERT_TRUE(tie) << tie.error().message();
  // Which tie is possible depends on the system and its rights, so both pass here. The device is
  // asked for just when the function claims to have set it.
  if (*tie == Tie::device) {
    char device[IFNAMSIZ] = {};
    socklen_t len = sizeof device;
    ASSERT_EQ(::getsockopt(fd.get(), SOL_SOCKET, SO_BINDTODEVICE, device, &len), 0);
    EXPECT_STREQ(device, "lo");
  }
  expect_connects_from_loopback(fd.get());
  // Takes the waiting connection from the queue, which shows that it reached this listener and no
  // other.
  platform::UniqueFd accepted(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  EXPECT_TRUE(accepted);
}

TEST_F(LoopbackPeer, RefusedDeviceFallsBackToTheAddress) {
  // Without CAP_NET_RAW the system refuses to re-tie a socket that is already
  // tied to a device: the binding then holds by address alone.
  int code = test::run_unprivileged([&] {
    // Tied to the device beforehand, so that the second attempt inside bind_to_adapter is the one
    // the system refuses.
    platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    std::string lo = "lo";
    ::setsockopt(fd.get(), SOL_SOCKET, SO_BINDTODEVICE, lo.c_str(), static_cast<socklen_t>(lo.size()));
    // The steps report by number, since the result comes back as an exit value: 2 for no tie at
    // all, 3 for an unexpected kind of tie, 4 for a failed connection, 0 for success.
    auto tie = bind_to_adapter(loopback_adapter(), fd.get(), AF_INET);
    if (!tie)
      return 2;
    if (*tie != Tie::address_only)
      return 3;
    return ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : 4;
  });
  // Not a failure: if the rights can't be given up, the refusal this test needs can't be brought
  // about.
  if (code == test::k_skipped)
    GTEST_SKIP() << "cannot give up root here";
  EXPECT_EQ(code, 0);
}

TEST_F(LoopbackPeer, AdapterWithoutAnAddressOfTheFamilyBindsNothing) {
  // The socket's family has to match the family asked for, so the refusal comes from the adapter,
  // which has no IPv6 address.
  platform::UniqueFd fd(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
  auto tie = bind_to_adapter(loopback_adapter(), fd.get(), AF_INET6);
  ASSERT_FALSE(tie);
  EXPECT_EQ(tie.error().message(), "no address of that family");
}

TEST_F(LoopbackPeer, VanishedDeviceIsAnErrorNotAnUnboundConnection) {
  platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  auto tie = bind_to_adapter(bound("gone0", "tovgone0", 99, "127.0.0.1", std::nullopt), fd.get(), AF_INET);
  ASSERT_FALSE(tie);
  // The system's own code is passed on, so a caller can tell a vanished device from other
  // failures.
  EXPECT_EQ(tie.error().code(), ENODEV);
}

} // namespace
} // namespace tov::net
