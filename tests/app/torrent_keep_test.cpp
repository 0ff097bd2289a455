// Which torrents stay in the session (the sharing rule), which are seeded,
// and which the feed rules must not add again.

#include <gtest/gtest.h>

#include "app/core/torrents/torrent_items.hpp"
#include "app/core/torrents/torrent_sharing.hpp"
#include "app_support.hpp"

namespace tov::app {
namespace {

class TorrentKeep : public test::AppTest {
protected:
  // Builds a bare record with no session behind it, so the rules under test can only go by these
  // numbers.
  static model::Item torrent(std::uint64_t id, model::DownloadStatus status, std::uint64_t done,
                             std::uint64_t uploaded, std::uint64_t seeded_secs) {
    model::Item item = test::plain_item(id);
    item.status = status;
    item.downloaded = done;
    model::TorrentSpec spec;
    // Id 0 gives forty times 'a' and id 4 forty times 'e', so the expected sets below can name a
    // torrent by its letter. Ids have to stay under 26 and differ within a list, or the hashes
    // stop being distinct letters.
    spec.hash = std::string(40, static_cast<char>('a' + id));
    spec.uploaded = uploaded;
    spec.seeded_secs = seeded_secs;
    item.torrent = spec;
    return item;
  }
};

TEST_F(TorrentKeep, FinishedTorrentsStayOnlyWhileSharingAndBelowTheLimits) {
  auto app = make();
  app->items = {
      torrent(0, model::DownloadStatus::stopped, 10, 100, 0),      // unfinished: always kept
      torrent(1, model::DownloadStatus::complete, 100, 199, 3599), // below both
      torrent(2, model::DownloadStatus::complete, 100, 200, 0),    // the ratio exactly reached
      torrent(3, model::DownloadStatus::complete, 100, 0, 3600),   // the time reached
      torrent(4, model::DownloadStatus::complete, 0, 500, 0),      // nothing done: no ratio
      test::plain_item(5),
  };
  auto& s = app->settings;
  // With both limits on, reaching either one is enough. The ratio is in percent: 199 of 100 bytes
  // is 199 %, one short of 200, and 3599 s is one second short of 60 minutes, so torrent 1 still
  // shares.
  s.torrent_stop_ratio_on = s.torrent_stop_minutes_on = true;
  s.torrent_stop_ratio = 200;
  s.torrent_stop_minutes = 60;
  const auto hash = [](char c) { return std::string(40, c); };

  // This switch decides whether finished torrents are kept, not whether they are to be seeded: the
  // seed list already holds 'b' and 'e' here. The unfinished 'a' is kept but never listed for
  // seeding.
  s.torrent_keep_sharing = false;
  EXPECT_EQ(torrent_hashes_to_keep(*app), (std::set<std::string>{hash('a')}));
  EXPECT_EQ(torrents_to_seed(*app), (std::vector<std::string>{hash('b'), hash('e')}))
      << "whatever keep-sharing says";
  s.torrent_keep_sharing = true;
  EXPECT_EQ(torrent_hashes_to_keep(*app), (std::set<std::string>{hash('a'), hash('b'), hash('e')}));

  // Stored zeros act as 1 % and one minute.
  s.torrent_stop_ratio = 0;
  s.torrent_stop_minutes = 0;
  // Torrent 1 has sent 1 of 100 bytes, exactly 1 %, and drops out. Torrent 2 stays at 0 % and 59
  // s. Taken literally, zero limits would have ended both at once.
  app->items = {torrent(1, model::DownloadStatus::complete, 100, 1, 0),
                torrent(2, model::DownloadStatus::complete, 100, 0, 59)};
  EXPECT_EQ(torrents_to_seed(*app), (std::vector<std::string>{hash('c')}));
  EXPECT_EQ(all_torrent_hashes(app->items), (std::set<std::string>{hash('b'), hash('c')}));
}

TEST_F(TorrentKeep, TogglingThePieceOrderChangesOnlyTheRecordWithoutATask) {
  auto app = make();
  app->items = {torrent(1, model::DownloadStatus::stopped, 0, 0, 0), test::plain_item(2)};
  toggle_torrent_order(*app, 1, true);
  EXPECT_TRUE(app->items[0].torrent->in_order);
  toggle_torrent_order(*app, 1, false);
  EXPECT_FALSE(app->items[0].torrent->ends_first);
  EXPECT_TRUE(app->list_dirty);
  // An item without a torrent must not gain a torrent record from the call, and an unknown id must
  // not disturb the list.
  toggle_torrent_order(*app, 2, true); // no torrent: nothing
  toggle_torrent_order(*app, 9, true); // no such download
  EXPECT_FALSE(app->items[1].torrent);
}

} // namespace
} // namespace tov::app
