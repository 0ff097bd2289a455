/*
 * Checks how the RSS store is read back, first from a file on disk and then from bare text. The
 * file tests load rss.json from a temporary folder and compare the verdict, the permission to
 * write and what is left on disk, since these have to agree. Damaged content moves to rss.json.bad
 * and an empty, writable store takes its place; content that cannot be read or moved stays put and
 * blocks writing. The parse tests call parse_store directly and settle which texts are accepted,
 * corrected or refused.
 */
#include "app/core/rss/load.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/model_support.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace tov::rss {
namespace {

using model::test::fixture;

class RssLoad : public testing::Test {
protected:
  // dir has to be declared before the two paths, because members are initialised in this order and
  // both paths are built from it.
  test::TempDir dir;
  std::filesystem::path file = dir / "rss.json";
  std::filesystem::path aside = dir / "rss.json.bad";

  // Goes through a real file, so the loader's moves on disk can be checked afterwards. A test that
  // needs something other than a plain file at that path calls load_store_from itself.
  LoadedStore load_text(const std::string& text) {
    test::write_file(file, text);
    return load_store_from(file);
  }
};

TEST_F(RssLoad, GoodFileReadsWhole) {
  const LoadedStore loaded = load_text(fixture("rss/good.json"));
  // The lines below index into the store, so a failed load has to end the test here.
  ASSERT_EQ(loaded.file, StoreFile::read);
  const Store& store = loaded.store;
  ASSERT_EQ(store.feeds.size(), 2u);
  const Feed& feed = store.feeds[0];
  EXPECT_EQ(feed.title, "Example tracker");
  ASSERT_EQ(feed.articles.size(), 2u);
  EXPECT_EQ(feed.articles[0].size, 1073741824u);
  // A size that is not known stays empty and does not become 0.
  EXPECT_EQ(feed.articles[1].size, std::nullopt);
  EXPECT_EQ(feed.seen, (std::vector<std::string>{"guid-0", "guid-1"}));
  EXPECT_EQ(feed.fetched, 1772532000);
  EXPECT_EQ(store.feeds[1].error, "HTTP 404");
  ASSERT_EQ(store.rules.size(), 1u);
  EXPECT_EQ(store.rules[0].feeds, std::vector<std::uint64_t>{3});
  EXPECT_TRUE(store.rules[0].later);
  EXPECT_EQ(store.minutes, 60u);
  EXPECT_EQ(store.next_id, 13u); // above rule 12
  // Log times are signed: -1, one second before 1970, comes through unchanged.
  EXPECT_EQ(store.log, (std::vector<LogRecord>{{1772532000, "Show S01E01 1080p: added by Show in 1080p"},
                                               {-1, "clock before 1970"}}));
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_FALSE(std::filesystem::exists(aside));
}

// An older rss.json.bad does not stop the move; the newest damaged file takes its place, compared
// here in full with the text that was loaded.
TEST_F(RssLoad, DamagedFileIsSetAsideReplacingAnEarlierOne) {
  test::write_file(aside, "an older damaged copy");
  const std::string damaged = fixture("rss/damaged.json");
  const LoadedStore loaded = load_text(damaged);
  EXPECT_EQ(loaded.file, StoreFile::set_aside);
  EXPECT_TRUE(loaded.may_write());
  EXPECT_EQ(loaded.store, Store{});
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(test::read_file(aside), damaged);
}

// Bytes that are not UTF-8 text are kept aside, as any text that does not
// read, and the store is written again from this run on: the feeds the user
// adds now are saved.
TEST_F(RssLoad, BytesThatAreNotUtf8AreSetAsideAndTheStoreWritten) {
  // The JSON around it is well formed, so the encoding alone is at fault. In UTF-8 the byte E9
  // opens a three-byte sequence, and the quote after it cannot continue one.
  const std::string latin1 = "{\"feeds\": [], \"log\": [[1, \"caf\xe9\"]]}";
  const LoadedStore loaded = load_text(latin1);
  EXPECT_EQ(loaded.file, StoreFile::set_aside);
  EXPECT_TRUE(loaded.may_write());
  EXPECT_EQ(loaded.store, Store{});
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(test::read_file(aside), latin1);
}

TEST_F(RssLoad, UnreadableFilesAreLeftAloneAndProtected) {
  // A folder in the file's place cannot be read.
  std::filesystem::create_directory(file);
  const LoadedStore loaded = load_store_from(file);
  EXPECT_EQ(loaded.file, StoreFile::unreadable);
  // Writing is barred because a save would replace content that was never read.
  EXPECT_FALSE(loaded.may_write());
  EXPECT_TRUE(std::filesystem::is_directory(file));
  EXPECT_FALSE(std::filesystem::exists(aside));
}

TEST_F(RssLoad, DamagedFileThatCannotBeMovedIsLeftAndProtected) {
  // A folder with something in it stands at the target name, so the damaged file cannot be renamed
  // to it. The verdict is then unreadable, not set_aside, and the file keeps its text.
  std::filesystem::create_directories(aside / "in the way");
  const LoadedStore loaded = load_text("{\"feeds\": 5}");
  EXPECT_EQ(loaded.file, StoreFile::unreadable);
  EXPECT_FALSE(loaded.may_write());
  EXPECT_EQ(test::read_file(file), "{\"feeds\": 5}");
}

// A missing file is an ordinary first start: the defaults apply and saving is allowed. Having no
// path at all is told apart from it as no_path.
TEST_F(RssLoad, MissingFileOrFolder) {
  LoadedStore loaded = load_store_from(file);
  EXPECT_EQ(loaded.file, StoreFile::absent);
  EXPECT_TRUE(loaded.may_write());
  EXPECT_EQ(loaded.store.minutes, 30u);
  EXPECT_EQ(loaded.store.next_id, 1u);
  EXPECT_FALSE(std::filesystem::exists(aside));
  loaded = load_store_from(std::nullopt);
  EXPECT_EQ(loaded.file, StoreFile::no_path);
  EXPECT_EQ(loaded.store, Store{});
}

TEST(RssStorePath, InTheDataFolder) {
  test::TempDir dir;
  // Declared after dir, so it is destroyed first, while the folder it names still exists.
  const tov::test::EnvGuard data_dir("TOV_DATA_DIR", dir.path().string());
  EXPECT_EQ(store_path(), dir / "rss.json");
}

// Texts that read: the store's fields that the case looks at.
TEST(RssParse, AcceptedFormsAndCorrections) {
  // Minutes below 5 are raised to 5, and 30 stands in when none are given. next_id must lie above
  // every feed and rule identifier: with 3, 7 and 12 in use a stored 4 becomes 13, while 20 is
  // kept. With the largest 64-bit identifier in use it stays at that value and does not wrap to 0.
  // In the array form the third and fourth places are minutes and next_id.
  const struct {
    const char* name;
    const char* text;
    std::uint32_t minutes;
    std::uint64_t next_id;
  } cases[] = {
      {"empty object", "{}", 30, 1},
      {"white space around", " \t\r\n{}\n ", 30, 1},
      {"minutes 0", R"({"minutes": 0})", 5, 1},
      {"minutes 3", R"({"minutes": 3})", 5, 1},
      {"minutes 5", R"({"minutes": 5})", 5, 1},
      {"minutes 6", R"({"minutes": 6})", 6, 1},
      {"minutes 1440", R"({"minutes": 1440})", 1440, 1},
      {"next_id raised", R"({"feeds": [{"id": 3, "url": "a"}, {"id": 7, "url": "b"}],
          "rules": [[12, "r", true]], "next_id": 4})",
       30, 13},
      {"next_id kept", R"({"feeds": [{"id": 3, "url": "a"}, {"id": 7, "url": "b"}],
          "rules": [[12, "r", true]], "next_id": 20})",
       30, 20},
      {"top identifier", R"({"feeds": [{"id": 18446744073709551615, "url": "a"}]})", 30,
       18446744073709551615ull},
      {"store as an array", "[[], [], 10, 2]", 10, 2},
      {"unknown members skipped", R"({"version": {"x": [1, null]}, "rules": [{"id": 1, "name": "n",
          "enabled": false, "colour": "red"}]})",
       30, 2},
  };
  for (const auto& c : cases) {
    auto store = parse_store(c.text);
    // The store is dereferenced next, so a refused text ends the test here and shows the parser's
    // message.
    ASSERT_TRUE(store) << c.name << ": " << store.error().message();
    EXPECT_EQ(store->minutes, c.minutes) << c.name;
    EXPECT_EQ(store->next_id, c.next_id) << c.name;
  }
}

// Fields missing from the end of an array record take their defaults, and a null fetched time
// reads the same as none.
TEST(RssParse, DefaultsOfShortRecords) {
  auto store = parse_store(R"({"feeds": [{"id": 1, "url": "https://a.example/rss", "fetched": null,
      "articles": [["g", "t", "https://a.example/1.torrent"]]}], "rules": [[5, "name", true]]})");
  ASSERT_TRUE(store) << store.error().message();
  const Feed& feed = store->feeds.at(0);
  EXPECT_EQ(feed.title, "");
  EXPECT_TRUE(feed.seen.empty());
  EXPECT_EQ(feed.fetched, std::nullopt);
  EXPECT_EQ(feed.error, std::nullopt);
  EXPECT_EQ(feed.articles.at(0), (Article{"g", "t", "https://a.example/1.torrent", "", "", std::nullopt}));
  auto no_address = parse_store(R"({"feeds": [{"id": 2}]})");
  ASSERT_TRUE(no_address) << "a feed without an address reads with an empty one";
  EXPECT_EQ(no_address->feeds.at(0).url, "");
  EXPECT_EQ(no_address->next_id, 3u);
  // The three fields that [5, "name", true] supplies are set by hand and the others are left as a
  // new Rule has them, so the comparison also covers the defaults.
  Rule expected;
  expected.id = 5;
  expected.name = "name";
  expected.enabled = true;
  EXPECT_EQ(store->rules.at(0), expected);
}

TEST(RssParse, RefusedTexts) {
  // Out of range is not always corrected: 4294967296 minutes, one past 32 bits, is refused, unlike
  // a value that is merely too small. Numbers are strict as well, so 1.0 is no identifier. Null is
  // refused for a title though it is accepted for fetched, and a feed may lack its address but not
  // its id.
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"white space only", "  \n"},
      {"malformed", "{\"feeds\": [}"},
      {"top-level array of the wrong type", "5"},
      {"trailing text", "{} x"},
      {"byte-order mark", "\xEF\xBB\xBF{}"},
      {"feeds twice", R"({"feeds": [], "feeds": []})"},
      {"feed without id", R"({"feeds": [{"url": "u"}]})"},
      {"rule without enabled", R"({"rules": [{"id": 1, "name": "n"}]})"},
      {"rule array too short", R"({"rules": [[5, "name"]]})"},
      {"rule array too long", R"({"rules": [[5, "n", true, "", "", false, "", [], "", false, [], 1]]})"},
      {"article size -1", R"({"feeds": [{"id": 1, "url": "u", "articles": [{"id": "a", "title": "t",
          "torrent": "x", "size": -1}]}]})"},
      {"minutes as a string", R"({"minutes": "30"})"},
      {"minutes past 32 bits", R"({"minutes": 4294967296})"},
      {"next_id with a fraction", R"({"next_id": 1.0})"},
      {"id negative", R"({"feeds": [{"id": -1, "url": "u"}]})"},
      {"title null", R"({"feeds": [{"id": 1, "url": "u", "title": null}]})"},
      {"enabled as a number", R"({"rules": [{"id": 1, "name": "n", "enabled": 1}]})"},
      {"log entry of one value", R"({"log": [[1]]})"},
      {"log entry of three values", R"({"log": [[1, "a", 2]]})"},
      {"log entry as an object", R"({"log": [{"time": 1, "text": "a"}]})"},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(parse_store(c.text)) << c.name;
}

} // namespace
} // namespace tov::rss
