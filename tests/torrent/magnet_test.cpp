// The magnet link of a .torrent names its hash, its name and its trackers,
// form-encoded; bytes that are no (safe) torrent give none.

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "torrent/bencode.hpp"
#include "torrent/magnet.hpp"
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

} // namespace
} // namespace tov::torrent
