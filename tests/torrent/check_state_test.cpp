// How a torrent's state reads: its check standing still, and the figures
// that only a live torrent has.

#include <libtorrent/torrent_status.hpp>

#include <gtest/gtest.h>

#include "torrent/activity.hpp"
#include "torrent/torrent_status.hpp"

namespace tov::torrent {
namespace {

using namespace std::chrono_literals;

TEST(CheckActivity, ACheckStandsStillAfterFiveWholeSecondsWithoutProgress) {
  // Each look passes its own time, counted from this base, so nothing here has to sleep.
  const auto t0 = CheckActivity::Clock::time_point{} + 100s;
  struct Look {
    // `progress` is the figure reported, `at` the offset from the base time, and `stalled` the
    // answer expected.
    std::uint64_t progress;
    std::chrono::milliseconds at;
    bool stalled;
  };
  // Time counts from the last change of the figure: 20 is first seen at 4 s, so at 8 s only 4 s
  // have passed, and at 9 s the full five. When the clock goes back the difference is negative,
  // which must not read as a huge wait.
  const struct {
    const char* name;
    std::vector<Look> looks;
  } cases[] = {
      {"first look", {{10, 0ms, false}}},
      {"same figure 4.9 s on", {{10, 0ms, false}, {10, 4900ms, false}}},
      {"same figure 5 s on", {{10, 0ms, false}, {10, 5000ms, true}}},
      {"a change starts the count again",
       {{10, 0ms, false}, {20, 4000ms, false}, {20, 8000ms, false}, {20, 9000ms, true}}},
      {"a clock that went back", {{10, 5000ms, false}, {10, 0ms, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each case, since it remembers figures under the key `k`, which they share.
    CheckActivity activity;
    for (const Look& look : c.looks)
      EXPECT_EQ(activity.stalled("k", look.progress, t0 + look.at), look.stalled) << look.at.count();
  }
  CheckActivity activity;
  ASSERT_FALSE(activity.stalled("k", 1, t0));
  ASSERT_TRUE(activity.stalled("k", 1, t0 + 6s));
  activity.forget("k");
  // Without `forget` this would be 7 s on the same figure, and so stalled.
  EXPECT_FALSE(activity.stalled("k", 1, t0 + 7s)) << "forgotten: seen for the first time";
  // Each key has its own count; `other` is new here.
  EXPECT_FALSE(activity.stalled("other", 1, t0 + 7s));
}

TEST(TorrentStateOf, OnlyALiveTorrentTellsItsPeersSpeedsAndFetchedBytes) {
  // The paused and the failed case both keep the library state `downloading`, so the flag and the
  // error code must win over it.
  const struct {
    const char* name;
    lt::torrent_status::state_t state;
    bool paused;
    bool failed;
    bool finished;
    std::uint8_t kind;
  } cases[] = {
      {"downloading", lt::torrent_status::downloading, false, false, false, k_downloading},
      {"seeding", lt::torrent_status::seeding, false, false, true, k_seeding},
      {"checking", lt::torrent_status::checking_files, false, false, false, k_checking},
      {"paused", lt::torrent_status::downloading, true, false, false, k_paused},
      {"failed", lt::torrent_status::downloading, false, true, false, k_error},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lt::torrent_status status;
    status.state = c.state;
    status.is_finished = c.finished;
    if (c.paused)
      status.flags |= lt::torrent_flags::paused;
    if (c.failed)
      status.errc = lt::error_code(ENOSPC, boost::system::generic_category());
    // The same figures go into every case, so a zero in the result can only come from the
    // torrent's kind.
    status.total_wanted = 1000;
    status.total_wanted_done = 400;
    status.all_time_upload = 300;
    status.total_payload_download = 700;
    status.download_payload_rate = 5000;
    status.upload_payload_rate = 2000;
    status.num_peers = 3;
    status.list_peers = 9;
    const TorrentState state = state_of(status);
    EXPECT_EQ(state.kind, c.kind);
    // Peers, speeds and fetched bytes pass through for these two kinds and must read zero for
    // checking, paused and failed.
    const bool live = c.kind == k_downloading || c.kind == k_seeding;
    EXPECT_EQ(state.fetched, live ? 700u : 0u);
    EXPECT_EQ(state.down_speed, live ? 5000.0 : 0.0);
    EXPECT_EQ(state.up_speed, live ? 2000.0 : 0.0);
    EXPECT_EQ(state.peers, live ? 3u : 0u);
    EXPECT_EQ(state.known_peers, live ? 9u : 0u);
    EXPECT_EQ(state.have, 400u) << "what is on the disk is told in every state";
    EXPECT_EQ(state.uploaded, 300u);
  }
}

} // namespace
} // namespace tov::torrent
