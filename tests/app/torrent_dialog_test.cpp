// The open-torrent window's logic: look-ups through the application's session
// (a real seeder on 127.0.0.1 for a magnet link), the file selection and the
// request handed to the list, and the peer search's lines.

#include <gtest/gtest.h>

#include "app/dialogs/add_torrent/model.hpp"
#include "loopback_session.hpp"
#include "support/latch.hpp"
#include "support/random_bytes.hpp"
#include "support/temp_dir.hpp"
#include "torrent/peer_process.hpp"
#include "torrent/session.hpp"

namespace tov::torrentdlg {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Drives the open-torrent window's model without a window: a look-up is started on a dialog,
// polled until its answer is taken, and then read back through the status text, the file selection
// and the request for the list. The fixture builds a small two-file torrent and a context with a
// loopback session, so a seeder in the test can answer a magnet link. The status and peer-search
// tests need neither, since they fill in the data by hand and pass the time as an argument.
class TorrentDialogTest : public testing::Test {
protected:
  void SetUp() override {
    runtime_ = std::move(Runtime::create().value());
    context_ = torrents::make_context(*runtime_, dir_.path() / "data");
    app::test::use_loopback_session(context_);
    fs::create_directories(dir_.path() / "seed" / "album");
    test::write_file(dir_.path() / "seed" / "album" / "a.bin", test::random_bytes(300000, 3));
    test::write_file(dir_.path() / "seed" / "album" / "b.txt", "bee");
    // The result is a pair: the bytes of the .torrent and its info hash, which the magnet link and
    // the already-listed case use.
    auto made = torrent::make_torrent(dir_.path() / "seed" / "album");
    // A fatal failure in SetUp keeps the test body from running, so the tests can take bytes_ and
    // hash_ as filled in.
    ASSERT_TRUE(made);
    bytes_ = made->first;
    hash_ = made->second;
    test::write_file(dir_.path() / "album.torrent", bytes_);
  }
  void TearDown() override { torrents::close_session(context_); }

  // take_lookup_result has to be called repeatedly: it is false until the answer is there, and the
  // call that returns true has moved it into the dialog.
  bool answered(TorrentDialog& dialog) {
    return test::wait_until([&] { return take_lookup_result(dialog); }, 60s);
  }

  // Members are destroyed in reverse order, so the context goes before the runtime it was made
  // with, and the folder goes last.
  test::TempDir dir_;
  std::unique_ptr<Runtime> runtime_;
  torrents::TorrentContext context_;
  std::string bytes_;
  std::string hash_;
};

TEST_F(TorrentDialogTest, LookUpsDescribeTheTorrentOrSayWhyNot) {
  test::Seeder seeder(dir_.path() / "album.torrent", dir_.path() / "seed");
  ASSERT_NE(seeder.port(), 0);
  struct Case {
    const char* name;
    std::string text;
    std::set<std::string> listed;
    std::optional<std::string> error;
  };
  // The text may come as pasted: the first case has spaces and quotes around the path, the second
  // an upper-case scheme.
  const Case cases[] = {
      {"a quoted path", " \"" + (dir_.path() / "album.torrent").string() + "\" ", {}, std::nullopt},
      {"a magnet link with its peer; a local tracker is dropped",
       "MAGNET:?xt=urn:btih:" + hash_ + "&tr=udp%3A%2F%2F127.0.0.1%3A6969&x.pe=" + seeder.peer(),
       {},
       std::nullopt},
      {"no such file",
       (dir_.path() / "gone.torrent").string(),
       {},
       "Enter a magnet link or choose a .torrent file"},
      {"already listed",
       (dir_.path() / "album.torrent").string(),
       {hash_},
       "This torrent is already in the download list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TorrentDialog dialog;
    dialog.text = c.text;
    dialog.folder = "/picked/by/default";
    dialog.torrents_folder = "/downloads/Torrents";
    dialog.hashes_to_keep = c.listed;
    start_lookup(dialog, context_);
    // Holds even for text that fails quickly, because the look-up counts as running until its
    // answer is taken, not until the work is done.
    EXPECT_TRUE(dialog.looking_up());
    EXPECT_FALSE(can_add(dialog));
    ASSERT_TRUE(answered(dialog));
    EXPECT_FALSE(dialog.looking_up());
    EXPECT_EQ(dialog.error, c.error);
    if (c.error) {
      // On failure the status line is the error itself, and there is no description for the checks
      // below.
      EXPECT_EQ(status_text(dialog, Clock::now()), *c.error);
      continue;
    }
    ASSERT_TRUE(dialog.description);
    EXPECT_EQ(dialog.description->info_hash, hash_);
    EXPECT_EQ(dialog.folder, "/downloads/Torrents") << "an untouched folder follows the torrent";
    // 300000 + 3 bytes are 300003, and 300003 / 1024 gives 292.97 KB.
    EXPECT_EQ(status_text(dialog, Clock::now()), "album  (2 files, 292.97 KB)");
    // In the magnet case the link's one tracker was dropped and the DHT is off, which leaves the
    // peer named in the link to supply the file list.
    EXPECT_EQ(dialog.stats->trackers.load(), 0u);
    EXPECT_FALSE(dialog.stats->dht_on.load());
  }
}

TEST_F(TorrentDialogTest, TheSelectionMakesTheRequest) {
  TorrentDialog dialog;
  dialog.description.emplace();
  dialog.description->name = "set";
  dialog.description->files = {{"a", 10, false}, {".pad/6", 6, true}, {"b", 20, false}};
  dialog.folder = "  ";
  select_all(dialog);
  // The selection has one entry per file of the torrent, padding included, but padding is never
  // switched on: the totals are 2 files and 10 + 20 = 30 bytes.
  EXPECT_EQ(dialog.selection, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(selection_totals(dialog), (SelectionTotals{2, 30}));
  EXPECT_FALSE(can_add(dialog)) << "a blank folder";
  dialog.folder = "/x";
  EXPECT_TRUE(can_add(dialog));
  auto every = add_request(dialog, "/x");
  ASSERT_TRUE(every);
  EXPECT_FALSE(every->files) << "every file: no list";
  EXPECT_TRUE(every->start);

  // A request takes the description out of the dialog, so the second half needs a new one.
  dialog.description.emplace();
  dialog.description->files = {{"a", 10, false}, {".pad/6", 6, true}, {"b", 20, false}};
  select_none(dialog);
  EXPECT_FALSE(can_add(dialog)) << "nothing chosen";
  // Index 2 is the file b: the padding file holds index 1 although it cannot be chosen.
  dialog.selection[2] = true;
  dialog.start_now = false;
  dialog.is_magnet = dialog.in_order = true;
  auto some = add_request(dialog, "/x");
  ASSERT_TRUE(some);
  EXPECT_EQ(some->files, std::vector<std::uint64_t>{2}) << "indices count the padding file";
  EXPECT_FALSE(some->start);
  EXPECT_TRUE(some->from_magnet && some->in_order);
  EXPECT_FALSE(dialog.description) << "handed over";
}

// The name comes from the torrent: braces in it are its own, never places
// for the counts to go, and padding files are not counted.
TEST(TorrentDialogStatus, TheDescriptionTakesTheNameAsItIs) {
  struct Case {
    std::string name;
    std::vector<torrent::TorrentFileEntry> files;
    std::string text;
  };
  // In the second case 1024 + 1024 bytes make 2.00 KB; the 4096 bytes of padding are left out of
  // both the size and the count.
  const Case cases[] = {
      {"one", {{"one", 2048}}, "one  (1 file, 2.00 KB)"},
      {"{files} of {size}",
       {{"a", 1024}, {"pad", 4096, true}, {"b", 1024}},
       "{files} of {size}  (2 files, 2.00 KB)"},
      {"{name}", {{"x", 0}}, "{name}  (1 file, 0 Bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TorrentDialog dialog;
    torrent::FetchedMetainfo description;
    description.name = c.name;
    description.files = c.files;
    dialog.description = std::move(description);
    EXPECT_EQ(status_text(dialog, Clock::now()), c.text);
  }
}

// A hint needs time as well as a cause: the same empty search has none after 10 seconds and one
// after 40. Found but unanswered peers outrank a silent DHT, as the third case shows with 3 peers
// and 0 nodes, and a single connected peer removes the hint.
TEST(TorrentDialogSearch, TheLinesTellWhatThePeerSearchFound) {
  const auto start = Clock::now();
  struct Case {
    std::uint64_t found, connected, trackers;
    bool dht;
    std::uint64_t nodes;
    std::uint64_t from_trackers, from_dht, from_local;
    std::chrono::seconds after;
    SearchLines lines;
  };
  // Joins the parts of the second line. Trackers and the DHT are named even when they gave
  // nothing, while the local network appears just in the case where it found a peer.
  const std::string dot = "   \u00b7   ";
  // clang-format off
  const Case cases[] = {
      {0, 0, 0, false, 0, 0, 0, 0, 40s,
       {"Looking for peers...", "No trackers" + dot + "DHT off",
        "This magnet link names no trackers and the DHT is off, so no peer can be found."}},
      {0, 0, 0, false, 0, 0, 0, 0, 10s, {"Looking for peers...", "No trackers" + dot + "DHT off", ""}},
      {3, 0, 1, true, 0, 3, 0, 0, 40s,
       {"Found 3 peers, connecting...", "1 tracker: 3 peers" + dot + "DHT, 0 nodes: 0 peers",
        "Peers were found, but none answered yet. A firewall or a VPN may be blocking the connections."}},
      {0, 0, 2, true, 0, 0, 0, 0, 40s,
       {"Looking for peers...", "2 trackers: 0 peers" + dot + "DHT, 0 nodes: 0 peers",
        "The DHT reached no one. A firewall, a VPN or the network may be blocking UDP, which the DHT and "
        "most trackers use."}},
      {5, 1, 0, true, 9, 0, 4, 1, 40s,
       {"Connected to 1 peer, getting the file list...",
        "No trackers" + dot + "DHT, 9 nodes: 4 peers" + dot + "Local network: 1 peer", ""}},
      {2, 0, 0, true, 1, 0, 1, 0, 40s,
       {"Found 2 peers, connecting...", "No trackers" + dot + "DHT, 1 node: 1 peer",
        "Peers were found, but none answered yet. A firewall or a VPN may be blocking the connections."}},
  };
  // clang-format on
  for (const Case& c : cases) {
    torrent::PeerSearch stats;
    stats.peers_found = c.found;
    stats.peers_connected = c.connected;
    stats.trackers = c.trackers;
    stats.dht_on = c.dht;
    stats.dht_nodes = c.nodes;
    stats.from_trackers = c.from_trackers;
    stats.from_dht = c.from_dht;
    stats.from_local = c.from_local;
    // Both time points are passed in, so 40 seconds of searching cost the test no waiting.
    EXPECT_EQ(search_lines(stats, start, start + c.after), c.lines) << c.lines.doing << " " << c.lines.places;
  }
  torrent::PeerSearch none;
  // Without a start there is no elapsed time to judge, so the hour added here must not count as a
  // long search.
  EXPECT_EQ(search_lines(none, std::nullopt, start + 1h).hint, "") << "no start known: no hint";
}

} // namespace
} // namespace tov::torrentdlg
