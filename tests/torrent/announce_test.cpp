// Trackers added to a .torrent's announce list: the info dictionary's bytes
// (and so the info hash) never change, whatever order or form they take.

#include <algorithm>

#include <gtest/gtest.h>

#include "torrent/announce.hpp"
#include "torrent/bencode.hpp"

namespace tov::torrent {
namespace {

namespace b = test::bencode;

// A non-canonical info dictionary (keys out of order): re-encoding it from a
// parsed form would change the torrent's hash.
const std::string k_info = b::dict({{"name", b::str("x")}, {"length", b::num(5)}});

// Each case checks the result from both sides: the trackers read back from the new bytes, and the
// raw top-level entries, where the info value must equal k_info byte for byte.
TEST(TorrentAnnounce, TrackersAreAddedAsTiersAndTheInfoBytesStay) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> added;
    std::vector<std::string> trackers; // afterwards
    // How many trackers were really added, not how many were asked for.
    std::uint64_t count;
  };
  const std::string with_list =
      b::dict({{"announce", b::str("http://a/")},
               {"announce-list", b::list({b::list({b::str("http://a/"), b::str("http://b/")})})},
               {"info", k_info}});
  const Case cases[] = {
      {"no tracker yet: announce is added",
       b::dict({{"info", k_info}}),
       {" http://n/ ", "", "http://n/"},
       {"http://n/"},
       1},
      {"announce only: its tier comes first",
       b::dict({{"announce", b::str("http://a/")}, {"info", k_info}}),
       {"http://A/", "http://a/"},
       {"http://a/", "http://A/"},
       1},
      {"a tier list is kept and extended",
       with_list,
       {"http://c/"},
       {"http://a/", "http://b/", "http://c/"},
       1},
      {"nothing new leaves the bytes", with_list, {"http://b/"}, {"http://a/", "http://b/"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto changed = with_trackers(c.bytes, c.added);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->second, c.count);
    EXPECT_EQ(torrent_trackers(changed->first), c.trackers);
    // With nothing to add, the input comes back unchanged, not merely equivalent.
    if (c.count == 0) {
      EXPECT_EQ(changed->first, c.bytes);
    }
    auto entries = top_level_entries(changed->first);
    ASSERT_TRUE(entries);
    std::vector<std::string> keys;
    for (const auto& [key, value] : *entries) {
      keys.push_back(key);
      if (key == "info") {
        EXPECT_EQ(value, k_info);
      }
    }
    // Bencode wants dictionary keys in sorted order, so an added "announce" or "announce-list"
    // must go before "info" and not at the end.
    EXPECT_TRUE(std::ranges::is_sorted(keys));
  }
}

// A torrent's trackers as an engine reads them: a tier list with any tier
// holds them all and "announce" is then not one of them.
TEST(TorrentAnnounce, ATorrentsTrackersComeFromItsTierListOrElseItsAnnounce) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> trackers;
  };
  // An empty list and a list holding one empty tier differ: "le" falls back to "announce", while
  // "llee" has a tier and so names no tracker at all. A byte that isn't valid UTF-8, here 0xff, is
  // replaced by U+FFFD and the tracker is kept.
  const Case cases[] = {
      {"a tier list leaves announce out",
       b::dict({{"announce", b::str("http://a/")},
                {"announce-list", b::list({b::list({b::str("http://b/")}), b::list({b::str("udp://c:80")})})},
                {"info", k_info}}),
       {"http://b/", "udp://c:80"}},
      {"an empty tier list leaves announce",
       b::dict({{"announce", b::str("http://a/")}, {"announce-list", b::list({})}, {"info", k_info}}),
       {"http://a/"}},
      {"only empty tiers name none",
       b::dict(
           {{"announce", b::str("http://a/")}, {"announce-list", b::list({b::list({})})}, {"info", k_info}}),
       {}},
      {"trimmed, each once, empty ones skipped",
       b::dict({{"announce-list",
                 b::list({b::list({b::str(" http://a/ "), b::str("http://a/")}), b::list({b::str("  ")})})},
                {"info", k_info}}),
       {"http://a/"}},
      {"bytes that are not UTF-8",
       b::dict({{"announce", b::str("http://\xff.example/")}, {"info", k_info}}),
       {"http://\uFFFD.example/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(torrent_trackers(c.bytes), c.trackers);
  }
}

TEST(TorrentAnnounce, BrokenBytesAreRefused) {
  // In order: a key without its value, a list where a dictionary is needed, a stray "x" after the
  // end, an announce-list holding a number instead of a tier, and a string length of twenty nines,
  // which overflows 64 bits.
  for (const std::string& bytes :
       {std::string("d4:info"), std::string("le"), std::string("d3:keyi1eex"),
        std::string("d4:infod1:xi1ee13:announce-listli1eee"), std::string("d1:a99999999999999999999:xe")}) {
    SCOPED_TRACE(bytes);
    EXPECT_FALSE(with_trackers(bytes, {"http://n/"}));
  }
  // One number among a tier's strings refuses the whole list, "abc" included.
  EXPECT_FALSE(read_tier_list("ll3:abci2eee"));
  // Reading has no error to return: unreadable bytes simply name no trackers, whereas adding to
  // them is refused.
  EXPECT_TRUE(torrent_trackers("not bencode").empty());
}

} // namespace
} // namespace tov::torrent
