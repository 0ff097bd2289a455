// The magnet link of a .torrent names its hash, its name and its trackers,
// form-encoded; bytes that are no (safe) torrent give none.

#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/torrent_info.hpp>

#include "base/runtime.hpp"
#include "support/random_bytes.hpp"
#include "support/temp_dir.hpp"
#include "torrent/bencode.hpp"
#include "torrent/loopback_session.hpp"
#include "torrent/magnet.hpp"
#include "torrent/peer_process.hpp"
#include "torrent/session.hpp"

namespace tov::torrent {
namespace {

namespace b = test::bencode;

TEST(TorrentMagnet, ALinkNamesTheHashTheNameAndEachTracker) {
  test::TempDir dir;
  test::write_file(dir.path() / "my file.bin", "content");
  auto made = make_torrent(dir.path() / "my file.bin");
  ASSERT_TRUE(made) << made.error().message();
  const std::string& hash = made->second;
  const std::string prefix = "magnet:?xt=urn:btih:" + hash + "&dn=my+file.bin";
  EXPECT_EQ(magnet_from_torrent(made->first), prefix);

  std::string tracked = made->first;
  tracked.insert(1, b::str("announce") + b::str("http://t.example:80/a") + b::str("announce-list") +
                        b::list({b::list({b::str("http://t.example:80/a")}), b::list({b::str("udp://u/")})}));
  EXPECT_EQ(magnet_from_torrent(tracked), prefix + "&tr=http%3A%2F%2Ft.example%3A80%2Fa&tr=udp%3A%2F%2Fu%2F");
}

TEST(TorrentMagnet, BytesThatAreNoSafeTorrentGiveNone) {
  using Files = std::vector<std::pair<std::vector<std::string>, std::int64_t>>;
  for (const std::string& bytes : {std::string("not bencode"), b::single_file("x", 5).substr(0, 30),
                                   b::multi_file("t", Files{{{".."}, 5}})})
    EXPECT_FALSE(magnet_from_torrent(bytes)) << bytes;
}

// A magnet link's trackers as its look-up counts them: decoded, trimmed,
// each once, in order, whatever the letter case of "tr".
TEST(TorrentMagnet, ALinksTrackersAreListedOnceEach) {
  struct Case {
    const char* link;
    std::vector<std::string> trackers;
  };
  const Case cases[] = {
      {"magnet:?xt=urn:btih:x&tr=http%3A%2F%2Fa%2F&TR=udp://b:80&dn=n", {"http://a/", "udp://b:80"}},
      {"magnet:?tr=http://a/&tr=+http://a/+&tr=%20http://a/%20&tr=&tr=+", {"http://a/"}},
      {"magnet:?trx=http://a/&xtr=http://b/&tr", {}},
      {"magnet:", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    EXPECT_EQ(magnet_trackers(c.link), c.trackers);
  }
}

// A torrent with both a v1 and a v2 hash: its link names the v1 hash as
// btih (what a client that knows only v1 looks for) and the v2 hash as
// btmh. The link copied, cut to its btih as such a client reads it, opens
// the same torrent from a seeder in another session.
TEST(TorrentMagnet, AHybridTorrentsLinkNamesItsV1HashAndItsV2Hash) {
  using namespace std::chrono_literals;
  test::TempDir dir;
  std::filesystem::create_directories(dir.path() / "seed");
  test::write_file(dir.path() / "seed" / "both.bin", test::random_bytes(300000, 7));
  lt::file_storage storage;
  lt::add_files(storage, (dir.path() / "seed" / "both.bin").string());
  lt::create_torrent maker(storage, 64 * 1024);
  lt::set_piece_hashes(maker, (dir.path() / "seed").string());
  std::string bytes;
  lt::bencode(std::back_inserter(bytes), maker.generate());
  test::write_file(dir.path() / "both.torrent", bytes);
  const lt::torrent_info info(lt::span<char const>(bytes.data(), static_cast<long>(bytes.size())),
                              lt::from_span);
  ASSERT_TRUE(info.info_hashes().has_v1() && info.info_hashes().has_v2());
  std::string v1;
  for (const auto byte : info.info_hashes().v1)
    v1 += fmt::format("{:02x}", static_cast<unsigned>(byte));
  std::string v2;
  for (const auto byte : info.info_hashes().v2)
    v2 += fmt::format("{:02x}", static_cast<unsigned>(byte));

  const std::optional<std::string> link = magnet_from_torrent(bytes, {"127.0.0.1:6881"});
  ASSERT_TRUE(link);
  EXPECT_EQ(*link,
            "magnet:?xt=urn:btih:" + v1 + "&xt=urn:btmh:1220" + v2 + "&dn=both.bin&x.pe=127.0.0.1%3A6881");
  EXPECT_EQ(magnet_peers(*link), std::vector<std::string>{"127.0.0.1:6881"});

  test::Seeder seeder(dir.path() / "both.torrent", dir.path() / "seed");
  ASSERT_NE(seeder.port(), 0);
  auto runtime = std::move(Runtime::create().value());
  std::shared_ptr<TorrentSession> other = test::open_loopback_session(*runtime, dir.path() / "other");
  ASSERT_TRUE(other);
  const std::string v1_only = link->substr(0, link->find("&xt=")) + "&x.pe=" + seeder.peer();
  auto meta = runtime->block_on(other->fetch_metainfo(v1_only, 15s, CancelToken())).value();
  ASSERT_TRUE(meta) << v1_only << ": " << meta.error().message();
  EXPECT_EQ(meta->name, "both.bin");
  EXPECT_EQ(meta->files.size(), 1u);
  runtime->block_on(other->stop());
}

// A file list still being fetched when the session ends ends with it, at
// once and with an answer, however long it was allowed to wait; the
// session's end does not wait for it either.
TEST(TorrentMagnet, AListingUnderWayEndsWithTheSession) {
  using namespace std::chrono_literals;
  test::TempDir dir;
  auto runtime = std::move(Runtime::create().value());
  for (int round = 0; round < 3; ++round) {
    std::shared_ptr<TorrentSession> session =
        test::open_loopback_session(*runtime, dir.path() / fmt::format("s{}", round));
    ASSERT_TRUE(session);
    // Nobody holds this torrent: the listing waits for its whole limit.
    const std::string link = fmt::format("magnet:?xt=urn:btih:{:040x}&x.pe=127.0.0.1:9", round + 1);
    auto listing = runtime->spawn(session->fetch_metainfo(link, 120s, CancelToken()));
    std::this_thread::sleep_for(std::chrono::milliseconds(400 + 600 * round));
    const auto stopped_at = std::chrono::steady_clock::now();
    runtime->block_on(session->stop());
    EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, 20s) << "round " << round;
    for (int wait = 0; wait < 100 && !listing.finished(); ++wait)
      std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(listing.finished()) << "round " << round << ": the listing outlived its session";
    auto answer = listing.join();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
  }
}

// A magnet link's peers, decoded, trimmed and each once.
TEST(TorrentMagnet, ALinksPeersAreListedOnceEach) {
  EXPECT_EQ(magnet_peers("magnet:?xt=urn:btih:x&x.pe=127.0.0.1%3A1&X.PE=+[::1]:2+&x.pe=127.0.0.1:1&xpe=a"),
            (std::vector<std::string>{"127.0.0.1:1", "[::1]:2"}));
  EXPECT_TRUE(magnet_peers("magnet:").empty());
}

} // namespace
} // namespace tov::torrent
