/*
 * Table tests for the rules on host names and addresses: which host a header value names, whether
 * that host may be used, how addresses rank, and which ones a listen setting selects. The
 * functions get all they depend on as arguments, including the computer's name and the interface
 * rows, so results do not vary with the machine running them.
 */
#include "remote/hosts.hpp"

#include <gtest/gtest.h>

#include "remote/listen.hpp"

namespace tov::remote {
namespace {

TEST(HostWithoutPort, Table) {
  struct Case {
    const char* value;
    const char* host;
  };
  // A port is cut off only when the colon is followed by digits or nothing: "host:84a" stays
  // whole, and so does an unclosed bracket. Brackets around an IPv6 address are kept.
  const Case cases[] = {
      {" localhost:8463 ", "localhost"},
      {"[fe80::1]:8463", "[fe80::1]"},
      {"[::1", "[::1"},
      {"host:", "host"},
      {"host:84a", "host:84a"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host_without_port(c.value), c.host) << c.value;
}

TEST(HostAllowed, Table) {
  const std::optional<std::string> computer = "mypc";
  const std::vector<std::string> names{"nas.example"};
  struct Case {
    const char* host;
    bool allowed;
  };
  // Case and a final dot are ignored. The computer's name passes alone or with a local suffix such
  // as .lan, but not under a foreign domain, and another machine's .local name is refused. An
  // address with a zone is refused too.
  const Case cases[] = {
      {"LocalHost", true},         {"127.0.0.1", true},    {"[::1]", true},
      {"10.1.2.3", true},          {"mypc", true},         {"MYPC.local", true},
      {"mypc.home.arpa", true},    {"mypc.lan.", true},    {"NAS.EXAMPLE", true},
      {"mypc.example.org", false}, {"phone.local", false}, {"", false},
      {"[fe80::1%eth0]", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host_allowed(c.host, names, computer), c.allowed) << c.host;
  // With no computer name known, the name that passed above is refused.
  EXPECT_FALSE(host_allowed("mypc", names, std::nullopt));
}

TEST(AddressRank, Table) {
  // The 172 rows mark the edges of the private block: 172.16 to 172.31 rank 2, while 172.32
  // already ranks 3 with public addresses.
  const std::pair<const char*, int> cases[] = {
      {"192.168.1.5", 0}, {"192.0.2.1", 0},  {"10.1.2.3", 1},    {"172.16.0.1", 2}, {"172.31.255.255", 2},
      {"172.32.0.1", 3},  {"100.64.0.1", 3}, {"203.0.113.9", 3}, {"fd00::7", 4},    {"2001:db8::1", 4},
      {"fe80::1", 4},     {"127.0.0.1", 5},  {"127.9.9.9", 5},   {"::1", 5},
  };
  for (const auto& [text, rank] : cases)
    EXPECT_EQ(address_rank(boost::asio::ip::make_address(text)), rank) << text;
}

TEST(ListenAddresses, Table) {
  auto row = [](const char* name, const char* address) {
    return platform::InterfaceAddress{name, 1, true, false, boost::asio::ip::make_address(address)};
  };
  const std::vector<platform::InterfaceAddress> rows{
      row("Ethernet", "192.168.1.5"), row("Ethernet", "fe80::1"), row("Wi-Fi", "10.0.0.3"),
      row("Wi-Fi", "100.64.0.1"),     row("Wi-Fi", "fd00::7"),    row("Other", "10.0.0.3"),
  };
  struct Case {
    const char* listen;
    std::vector<const char*> addresses;
  };
  // A blank setting picks private addresses in address order, leaving out fe80::1 and 100.64.0.1.
  // An interface name, in any case, takes fe80::1 as well. A loopback address needs no row, but
  // any other must be present in one.
  const Case cases[] = {
      {"", {"10.0.0.3", "192.168.1.5", "fd00::7"}},
      {"  ", {"10.0.0.3", "192.168.1.5", "fd00::7"}},
      {"0.0.0.0", {}},
      {"[::]", {}},
      {"127.0.0.2", {"127.0.0.2"}},
      {"[::1]", {"::1"}},
      {"192.168.1.5", {"192.168.1.5"}},
      {"192.168.1.6", {}},
      {"ETHERNET", {"192.168.1.5", "fe80::1"}},
      {"nothing", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const auto& address : listen_addresses(c.listen, rows))
      got.push_back(address.to_string());
    // Converting to strings makes the comparison go by text, not by pointer, and the order counts.
    EXPECT_EQ(got, std::vector<std::string>(c.addresses.begin(), c.addresses.end())) << c.listen;
  }
}

} // namespace
} // namespace tov::remote
