// Pick lists built from the application's records: context-menu queues,
// languages found by a search, batch addresses and release files.

#include "app/core/actions/pick_lists.hpp"

#include <gtest/gtest.h>

namespace tov::app {
namespace {

using Entries = std::vector<std::string>;

// Reduces the entries to their shown texts, in order, so a whole menu can be compared with one
// list. The queue place each entry carries is lost here, which is why the test checks those places
// apart, at its end.
Entries texts(const std::vector<QueueMenuEntry>& entries) {
  Entries out;
  for (const QueueMenuEntry& entry : entries)
    out.push_back(entry.text);
  return out;
}

TEST(QueueMenuEntries, LeavesOutWhatTheSwitchesAskAndEndsWithTheMenusEntry) {
  std::vector<model::Queue> queues(3);
  queues[0].name = "Main download queue";
  // The one queue that holds both selected ids, 1 and 2. The synchronization queue has just 1 and
  // the third has just 2, so the menu's first switch drops this queue and keeps those two.
  queues[0].items = {1, 2};
  queues[1].name = "Synchronization queue";
  queues[1].sync = true;
  queues[1].items = {1};
  // The expected texts show this name as "Q&&A": an ampersand in a queue's name is doubled on its
  // way into the menu.
  queues[2].name = "Q&A";
  queues[2].items = {2, 3};
  const std::vector<std::uint64_t> selected{1, 2};
  struct Case {
    QueueMenu menu;
    Entries entries;
  };
  // A queue for which the menu's predicate returns true is left out, so passing sync removes the
  // synchronization queue and not_sync removes the other two. A null predicate leaves out nothing.
  const auto sync = [](const model::Queue& queue) { return queue.sync; };
  const auto not_sync = [](const model::Queue& queue) { return !queue.sync; };
  // In the fourth row both switches act at once: the main queue goes because it holds the whole
  // selection, the synchronization queue because of the predicate. The closing entry is still
  // added although its text is empty.
  for (const auto& c : std::vector<Case>{
           {{false, nullptr, "New queue"},
            {"Main download queue", "Synchronization queue", "Q&&A", "New queue"}},
           {{true, nullptr, "New queue"}, {"Synchronization queue", "Q&&A", "New queue"}},
           {{false, sync, "New queue"}, {"Main download queue", "Q&&A", "New queue"}},
           {{true, sync, ""}, {"Q&&A", ""}},
           {{false, not_sync, "New queue"}, {"Synchronization queue", "New queue"}},
       }) {
    SCOPED_TRACE(testing::PrintToString(c.entries));
    EXPECT_EQ(texts(queue_menu_entries(queues, selected, c.menu)), c.entries);
  }
  // With nothing selected every queue holds "all of it".
  EXPECT_EQ(texts(queue_menu_entries(queues, {}, {true, nullptr, "x"})), Entries{"x"});
  // Each entry names its queue by its place in the list; the last names none.
  const auto entries = queue_menu_entries(queues, selected, {true, nullptr, "New queue"});
  // An assertion that ends the test, because the lines below index three entries.
  ASSERT_EQ(entries.size(), 3u);
  // The main queue at place 0 was left out, yet the first entry says 1: places count the full list
  // of queues, not the rows of the menu.
  EXPECT_EQ(entries[0].queue, 1u);
  EXPECT_EQ(entries[1].queue, 2u);
  EXPECT_EQ(entries[2].queue, std::nullopt);
}

TEST(LanguageRows, MatchNamesInLowerCaseOrTheCode) {
  struct Case {
    std::string_view search;
    std::string_view expect_code;
    // Tells whether the expected code is among the rows; other languages may match the same search
    // without failing the case.
    bool found;
  };
  for (const auto& c : std::vector<Case>{
           {"deutsch", "de", true}, // native name, lowered
           {"german", "de", true},  // English name, lowered
           {"日本", "ja", true},
           {"pt-br", "pt-br", true}, // the code
           {"German", "de", false},  // the search itself is taken as given
       }) {
    SCOPED_TRACE(c.search);
    auto rows = language_rows(c.search);
    bool found =
        std::ranges::any_of(rows, [&](const i18n::LanguageInfo& row) { return row.code == c.expect_code; });
    EXPECT_EQ(found, c.found);
  }
  // An empty search keeps the whole table, and comparing with the table's own size lets languages
  // be added without touching the test.
  EXPECT_EQ(language_rows("").size(), i18n::language_infos().size());
  EXPECT_TRUE(language_rows("no language has this").empty());
}

TEST(BatchAddresses, KeepOnlyAddressesThatCanBeDownloaded) {
  // The third piece holds spaces; the text joined from it gives no address and is dropped without
  // ending the batch, so two results remain.
  const std::vector<std::string> pieces{"01", "02", " x y"};
  auto found = batch_addresses("example.com/f", pieces, ".zip");
  std::vector<std::string> texts;
  for (const auto& address : found)
    texts.emplace_back(address.as_str());
  EXPECT_EQ(texts, (std::vector<std::string>{"https://example.com/f01.zip", "https://example.com/f02.zip"}));
  EXPECT_TRUE(batch_addresses("mailto:a@", pieces, "").empty()) << "a scheme that is not downloaded";
}

TEST(ReleaseAssets, TakeObjectsWithBothTexts) {
  // The second element lacks an address, the third has a number for a name, and the next two are
  // not objects; each is passed over alone. The last has its keys in the other order, so they must
  // be looked up by name.
  auto assets = nlohmann::ordered_json::parse(R"([
    {"name": "tool.tar.xz", "browser_download_url": "https://h/tool.tar.xz", "size": 3},
    {"name": "no-address"},
    {"name": 7, "browser_download_url": "https://h/seven"},
    "tool.zip",
    null,
    {"browser_download_url": "https://h/c", "name": "checksums.sha256"}
  ])");
  EXPECT_EQ(release_assets(assets), (std::vector<tools::Asset>{{"tool.tar.xz", "https://h/tool.tar.xz"},
                                                               {"checksums.sha256", "https://h/c"}}));
  // An object in place of the expected array gives an empty list rather than an exception.
  EXPECT_TRUE(release_assets(nlohmann::ordered_json::object()).empty());
}

} // namespace
} // namespace tov::app
