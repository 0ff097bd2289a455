/*
 * Checks the table that remembers one address per host and treats it as usable for 300 seconds
 * after its last store. A hand-moved clock is passed to the table, so the tests store, advance the
 * time and look again without waiting; only the test of the process-wide table runs without it.
 */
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
  // Shared with the function that fn() returns, so moving the time here also moves it for a table
  // already built.
  std::shared_ptr<std::chrono::steady_clock::time_point> now =
      std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
  PreferredAddresses::Clock fn() const {
    return [now = now] { return *now; };
  }
  void advance(std::chrono::steady_clock::duration by) const { *now += by; }
};

// Ages are cut to whole seconds before they are compared: 299,999 ms counts as 299 s and is still
// usable, 300,000 ms is not.
TEST(PreferredAddresses, UsableForLessThanFiveMinutesInWholeSeconds) {
  struct Case {
    std::chrono::milliseconds age;
    bool usable;
  } cases[] = {
      {0ms, true}, {299s, true}, {299'999ms, true}, {300s, false}, {300'500ms, false}, {3600s, false},
  };
  for (const auto& c : cases) {
    // A new clock and table for each case, so ages don't add up.
    ManualClock clock;
    PreferredAddresses table(clock.fn());
    table.store("example.com", make_address("192.0.2.1"));
    clock.advance(c.age);
    EXPECT_EQ(table.usable("example.com").has_value(), c.usable) << c.age.count() << " ms";
  }
}

TEST(PreferredAddresses, OneEntryPerHostRenewedByEachStoreAndNeverRemoved) {
  ManualClock clock;
  PreferredAddresses table(clock.fn());
  table.store("example.com", make_address("192.0.2.1"));
  table.store("example.com", make_address("192.0.2.2")); // the later store wins
  table.store("other.example", make_address("192.0.2.3"));
  EXPECT_EQ(table.usable("example.com"), make_address("192.0.2.2"));
  EXPECT_FALSE(table.usable("unknown.example"));
  EXPECT_EQ(table.size(), 2u);

  // After both steps example.com is 200 seconds old, because its second store restarted the count,
  // while other.example is 400.
  clock.advance(200s);
  table.store("example.com", make_address("192.0.2.2")); // a use renews it
  clock.advance(200s);
  EXPECT_EQ(table.usable("example.com"), make_address("192.0.2.2"));
  EXPECT_FALSE(table.usable("other.example")) << "400 seconds old";
  EXPECT_EQ(table.size(), 2u) << "an old entry is ignored, not removed";

  table.store("other.example", make_address("192.0.2.4"));
  EXPECT_EQ(table.usable("other.example"), make_address("192.0.2.4"));
}

TEST(PreferredAddresses, TheProcessHasOneTable) {
  EXPECT_EQ(&preferred_addresses(), &preferred_addresses());
  // The entry stays in the process's table after this test, hence a host name of its own.
  preferred_addresses().store("one-table.preferred.test", make_address("192.0.2.7"));
  EXPECT_EQ(preferred_addresses().usable("one-table.preferred.test"), make_address("192.0.2.7"));
}

} // namespace
} // namespace tov::dns
