// Hanging up dial-up links through NetworkManager, against a private bus
// that the test starts and a stand-in NetworkManager on it: which active
// connections are taken down, a refusal that leaves one up, and a bus
// without NetworkManager told in words.
#include "platform/dial_up.hpp"

#include <gtest/gtest.h>

#include "support/private_bus.hpp"
#include "support/stand_in_network_manager.hpp"

namespace tov::platform {
namespace {

using Bus = tov::test::SessionBus;
using Manager = tov::test::StandInNetworkManager;

TEST(DialUp, OnlyModemAndDslLinksAreTakenDown) {
  struct Case {
    const char* name;
    std::vector<std::string> types;
    std::set<std::string> refused;
    std::vector<std::string> down;
  };
  const Case cases[] = {
      {"none active", {}, {}, {}},
      {"wired, wireless and a VPN stay", {"802-3-ethernet", "802-11-wireless", "vpn"}, {}, {}},
      {"every dial-up kind",
       {"gsm", "802-3-ethernet", "cdma", "pppoe", "adsl"},
       {},
       {Manager::path_of(1), Manager::path_of(3), Manager::path_of(4), Manager::path_of(5)}},
      {"a refused one stays up", {"gsm", "pppoe"}, {Manager::path_of(1)}, {Manager::path_of(2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start (scripts/setup installs dbus)";
    Manager manager(bus.address(), c.types, c.refused);
    ASSERT_TRUE(manager.owned());
    const auto ended = hang_up_dial_up(bus.address());
    ASSERT_TRUE(ended) << ended.error();
    EXPECT_EQ(*ended, c.down.size());
    EXPECT_EQ(manager.deactivated(), c.down);
  }
}

TEST(DialUp, ABusWithoutNetworkManagerIsTold) {
  Bus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start (scripts/setup installs dbus)";
  const auto ended = hang_up_dial_up(bus.address());
  ASSERT_FALSE(ended);
  EXPECT_NE(ended.error().find("org.freedesktop.NetworkManager"), std::string::npos) << ended.error();
  EXPECT_FALSE(hang_up_dial_up("unix:path=/nonexistent/bus"));
}

TEST(DialUp, TheDialUpKinds) {
  for (std::string_view type : {"gsm", "cdma", "pppoe", "adsl"})
    EXPECT_TRUE(is_dial_up(type)) << type;
  for (std::string_view type : {"", "802-3-ethernet", "802-11-wireless", "vpn", "bluetooth", "GSM"})
    EXPECT_FALSE(is_dial_up(type)) << type;
}

} // namespace
} // namespace tov::platform
