// Writing rss.json: the exact layout, a round trip through the loader, the
// activity log's bound, and the saver: off the owner's thread, coalesced
// into one write per gap, an atomic replace, never over an unread file.
#include "app/core/rss/save.hpp"

#include <filesystem>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

#include "app/core/rss/load.hpp"
#include "support/latch.hpp"
#include "support/temp_dir.hpp"

namespace tov::rss {
namespace {

using namespace std::chrono_literals;

Feed feed_of(std::uint64_t id, std::string url, std::string title = "") {
  Feed feed;
  feed.id = id;
  feed.url = std::move(url);
  feed.title = std::move(title);
  return feed;
}

// A store with something in every part, so that a value lost on the way to the file shows up in a
// comparison. The next identifier, 10, lies above those in use (4, 5 and 9).
Store full_store() {
  Store store;
  Feed feed;
  feed.id = 4;
  feed.url = "https://x.test/feed";
  feed.title = "Feed";
  feed.articles = {{"a1", "Show S01E01", "magnet:?xt=1", "", "Mon", std::nullopt},
                   {"a2", "Show S01E02", "https://x.test/2.torrent", "https://x.test/2", "", 7}};
  feed.seen = {"a2", "a1"};
  // The list holds copies, so the later changes to the feeds go through the store and not through
  // the local variable.
  store.feeds = {feed, feed_of(5, "http://y.test/rss")};
  // Only the first feed has a fetch time and only the second an error, so each value is seen both
  // present and absent.
  store.feeds[0].fetched = 1772532000;
  store.feeds[1].error = "gone";
  Rule rule;
  rule.id = 9;
  rule.name = "Shows";
  rule.enabled = true;
  rule.must = "show";
  rule.feeds = {4};
  rule.done = {"S1E1"};
  store.rules = {rule};
  store.minutes = 7;
  store.next_id = 10;
  for (int i = 0; i < 51; ++i)
    push_log(store, i, "line " + std::to_string(i));
  return store;
}

TEST(RssStoreFile, EmptyStoreLayout) {
  EXPECT_EQ(store_bytes(Store{}).value(), "{\n  \"feeds\": [],\n  \"rules\": [],\n  \"minutes\": 30,\n"
                                          "  \"next_id\": 1,\n  \"log\": []\n}");
}

TEST(RssStoreFile, RoundTripsThroughTheLoader) {
  Store store = full_store();
  ASSERT_EQ(store.log.size(), 50u);
  EXPECT_EQ(store.log.front().second, "line 1");
  std::string bytes = store_bytes(store).value();
  // Absent values are written as null and not left out. Here they come from the second feed's
  // fetch time, the first feed's error and the first article's size.
  EXPECT_NE(bytes.find("\"fetched\": null"), std::string::npos);
  EXPECT_NE(bytes.find("\"error\": null"), std::string::npos);
  EXPECT_NE(bytes.find("\"size\": null"), std::string::npos);
  auto read = parse_store(bytes);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(*read, store);
}

TEST(RssStoreFile, IdentifiersAndNames) {
  Store store;
  // Zero is never handed out as an identifier, even when the store says it is next.
  store.next_id = 0;
  EXPECT_EQ(take_id(store), 1u);
  EXPECT_EQ(take_id(store), 2u);
  EXPECT_EQ(feed_name(feed_of(1, "http://a")), "http://a");
  EXPECT_EQ(feed_name(feed_of(1, "http://a", "  T  ")), "T");
}

class RssSaver : public testing::Test {
protected:
  test::TempDir dir;
  std::filesystem::path file = dir / "rss.json";

  // Records every write, after waiting for `gate` when one is set.
  struct Recorder {
    std::mutex mutex;
    std::vector<std::string> writes;
    // Set this before the saver gets its first change: the writer reads it without the lock.
    std::shared_ptr<tov::test::Latch> gate;
  };
  // Shared because the writer keeps its own reference, so the recorder lasts as long as the saver
  // can still call it.
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  store::ListSaveSlot::Writer recording() {
    return [r = recorder](const std::filesystem::path&,
                          std::string_view bytes) -> std::expected<void, i18n::IoError> {
      // The wait comes before the lock is taken. Otherwise a write held at the gate would also
      // block a test that looks at the list meanwhile.
      if (r->gate)
        r->gate->wait();
      std::lock_guard lock(r->mutex);
      r->writes.emplace_back(bytes);
      return {};
    };
  }
  std::vector<std::string> writes() {
    std::lock_guard lock(recorder->mutex);
    return recorder->writes;
  }
};

TEST_F(RssSaver, ChangesWithinTheGapBecomeOneWrite) {
  StoreSaver saver(file, true, recording());
  Store store;
  // The test hands the times to the saver itself, so the gap passes without any sleeping.
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(saver.step(store, t0), std::nullopt); // nothing changed
  for (int keystroke = 0; keystroke < 20; ++keystroke) {
    store.rules.emplace_back();
    store.rules.back().id = static_cast<std::uint64_t>(keystroke + 1);
    saver.changed();
    auto wait = saver.step(store, t0 + keystroke * 10ms);
    // The first change is handed over at once and starts the gap. Each later step returns what is
    // left of it: the one at 20 ms gives the gap less 20 ms.
    if (keystroke > 0) {
      EXPECT_EQ(wait, k_save_gap - keystroke * 10ms);
    }
  }
  EXPECT_EQ(saver.step(store, t0 + k_save_gap), std::nullopt);
  ASSERT_TRUE(saver.flush(store, 5s));
  // Two hand-overs at most (a second may even replace the first before the
  // writer takes it); the last write holds the newest store.
  std::vector<std::string> written = writes();
  ASSERT_FALSE(written.empty());
  EXPECT_LE(written.size(), 2u);
  EXPECT_EQ(parse_store(written.back()).value().rules, store.rules);
}

TEST_F(RssSaver, WritingDoesNotHoldTheOwner) {
  // The gate starts closed, so the write cannot finish before the release below.
  recorder->gate = std::make_shared<tov::test::Latch>();
  StoreSaver saver(file, true, recording());
  Store store;
  saver.changed();
  // A write that has not finished does not hold up the step.
  EXPECT_EQ(saver.step(store, std::chrono::steady_clock::now()), std::nullopt);
  EXPECT_TRUE(writes().empty());
  // This must come before the flush, which would otherwise wait its full five seconds for a write
  // that cannot end. The flush adds no second write, since nothing changed after the hand-over.
  recorder->gate->release();
  ASSERT_TRUE(saver.flush(store, 5s));
  EXPECT_EQ(writes().size(), 1u);
}

TEST_F(RssSaver, ReplacesTheFileWhole) {
  tov::test::write_file(file, "old");
  {
    // Without a writer of the test's own, the saver writes the real file.
    StoreSaver saver(file, true);
    saver.changed();
    ASSERT_TRUE(saver.flush(full_store(), 5s));
  }
  LoadedStore loaded = load_store_from(file);
  EXPECT_EQ(loaded.file, StoreFile::read);
  EXPECT_EQ(loaded.store, full_store());
  // Nothing beside it: the temporary file became rss.json.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(RssSaver, NeverWritesOverAnUnreadFileOrWithoutAFolder) {
  // Each pair lacks one condition for writing: the first has a path but no leave to write, the
  // second has leave but no path. Neither counts as a failure, so the step asks for no later call
  // and the flush still succeeds.
  for (auto [path, may_write] :
       {std::pair{std::optional(file), false}, std::pair{std::optional<std::filesystem::path>(), true}}) {
    StoreSaver saver(path, may_write, recording());
    saver.changed();
    EXPECT_EQ(saver.step(full_store(), std::chrono::steady_clock::now()), std::nullopt);
    EXPECT_TRUE(saver.flush(full_store(), 5s));
  }
  EXPECT_TRUE(writes().empty());
}

} // namespace
} // namespace tov::rss
