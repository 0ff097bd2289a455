#include "engine/dns/preferred.hpp"

#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace tov::dns {
namespace {

using namespace std::chrono_literals;
using boost::asio::ip::make_address;

// A clock the test moves by hand.
struct ManualClock {
  std::shared_ptr<std::chrono::steady_clock::time_point> now =
      std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
  PreferredAddresses::Clock fn() const {
    return [now = now] { return *now; };
  }
  void advance(std::chrono::steady_clock::duration by) const { *now += by; }
};

TEST(PreferredAddresses, KeptPerHostAndPortForFiveMinutes) {
  ManualClock clock;
  PreferredAddresses table(clock.fn());
  table.store("example.com", 443, make_address("192.0.2.1"));
  table.store("example.com", 8080, make_address("192.0.2.2"));
  EXPECT_EQ(table.usable("example.com", 443), make_address("192.0.2.1"));
  EXPECT_EQ(table.usable("example.com", 8080), make_address("192.0.2.2"));
  EXPECT_FALSE(table.usable("example.com", 80));
  EXPECT_FALSE(table.usable("other.example", 443));

  clock.advance(299s);
  EXPECT_TRUE(table.usable("example.com", 443));
  table.store("example.com", 8080, make_address("192.0.2.2")); // a use renews it
  clock.advance(1s);
  EXPECT_FALSE(table.usable("example.com", 443)) << "300 seconds old";
  EXPECT_TRUE(table.usable("example.com", 8080));
  EXPECT_EQ(table.size(), 1u) << "an expired entry that is looked at goes";
}

TEST(PreferredAddresses, ExpiredEntriesAreRemovedNotKept) {
  ManualClock clock;
  PreferredAddresses table(clock.fn());
  for (int i = 0; i < 1000; ++i)
    table.store("host" + std::to_string(i) + ".example", 443, make_address("192.0.2.1"));
  EXPECT_EQ(table.size(), 1000u);
  clock.advance(k_keep_winner + 1s);
  table.store("fresh.example", 443, make_address("192.0.2.9"));
  EXPECT_EQ(table.size(), 1u);
  EXPECT_TRUE(table.usable("fresh.example", 443));
}

TEST(PreferredAddresses, AFullTableDropsItsOldestEntry) {
  ManualClock clock;
  PreferredAddresses table(clock.fn(), 3);
  for (const char* host : {"a.example", "b.example", "c.example"}) {
    table.store(host, 443, make_address("192.0.2.1"));
    clock.advance(1s);
  }
  table.store("a.example", 443, make_address("192.0.2.1")); // renewed: b is now the oldest
  table.store("d.example", 443, make_address("192.0.2.4"));
  EXPECT_EQ(table.size(), 3u);
  EXPECT_FALSE(table.usable("b.example", 443));
  for (const char* host : {"a.example", "c.example", "d.example"})
    EXPECT_TRUE(table.usable(host, 443)) << host;
}

} // namespace
} // namespace tov::dns
