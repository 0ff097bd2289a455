// The test lab's peers: only with the off-screen switch on, each piece a
// socket address (IPv6 in brackets), anything else skipped.

#include <gtest/gtest.h>

#include "support/env_guard.hpp"
#include "torrent/lab.hpp"

namespace tov::torrent {
namespace {

TEST(LabPeers, OnlySocketAddressesAreTakenAndOnlyOffScreen) {
  const struct {
    const char* offscreen;
    const char* peers;
    std::vector<std::string> want;
  } cases[] = {
      {"1", "127.0.0.1:6881 , no address here,  [::1]:51413 ", {"127.0.0.1:6881", "[::1]:51413"}},
      {"1", "::1:80,1.2.3.4,1.2.3.4:0,1.2.3.4:65536,[1.2.3.4]:5,host:80", {}},
      {"1", "1.2.3.4:80,\xff", {}},
      {"1", nullptr, {}},
      {"0", "127.0.0.1:6881", {}},
      {nullptr, "127.0.0.1:6881", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.peers ? c.peers : "(unset)");
    test::EnvGuard offscreen("TOV_OFFSCREEN", c.offscreen);
    test::EnvGuard peers("TOV_LAB_PEERS", c.peers);
    EXPECT_EQ(lab_peers(), c.want);
  }
}

} // namespace
} // namespace tov::torrent
