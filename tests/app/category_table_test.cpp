/*
 * Publishes lists of custom categories and built-in edits to the process-wide tables and checks
 * what the lookups then answer. A setter replaces its whole list, and a lookup by id or kind takes
 * the first entry that fits. The two lists are set by separate calls, so a reader can meet a new
 * custom list next to older edits; the threaded test accepts such pairs but no half-written entry.
 * The tables outlive a test, so the fixture empties both before and after it.
 */
#include "app/model/category_table.hpp"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "app/model/category_lookup.hpp"

namespace tov::model {
namespace {

class CategoryTables : public testing::Test {
protected:
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  static void clear() {
    set_custom_categories({});
    set_builtin_edits({});
  }
};

TEST_F(CategoryTables, LookupsTakeTheFirstMatchingEntry) {
  // Duplicate ids are kept as they were given: the id list shows 4 twice, and "Second" can no
  // longer be reached by its id.
  set_custom_categories({{4, "First", "a", std::nullopt}, {4, "Second", "b", std::nullopt}});
  EXPECT_EQ(custom_category(4)->name, "First");
  EXPECT_EQ(custom_category(5), std::nullopt);
  EXPECT_EQ(custom_category_ids(), (std::vector<std::uint32_t>{4, 4}));

  // The entry {music, 1} answers for plain Music and hides the later "Tunes". For custom
  // categories the id counts, so the entry for 4 is passed over when 5 is asked for.
  set_builtin_edits({{Category::custom(4), "x", std::nullopt, false},
                     {{CategoryKind::music, 1}, "Songs", std::nullopt, false},
                     {{CategoryKind::music}, "Tunes", std::nullopt, false},
                     {Category::custom(5), "y", std::nullopt, false}});
  // A built-in kind matches whatever id an entry carries; kind 7 matches by id.
  EXPECT_EQ(builtin_edit({CategoryKind::music})->name, "Songs");
  EXPECT_EQ(builtin_edit(Category::custom(5))->name, "y");
  EXPECT_EQ(builtin_edit({CategoryKind::video}), std::nullopt);
}

TEST_F(CategoryTables, PublishingReplacesTheWholeList) {
  set_custom_categories({{1, "A", "", std::nullopt}, {2, "B", "", std::nullopt}});
  set_custom_categories({{3, "C", "", std::nullopt}});
  EXPECT_EQ(custom_categories(), (std::vector<CustomCategory>{{3, "C", "", std::nullopt}}));
}

// Readers on several threads while the settings publish new tables: every
// answer is one that some published pair of tables gives, and nothing races.
TEST_F(CategoryTables, ReadersSeeWholePublications) {
  const std::vector<CustomCategory> archives{{1, "Archives", "zip iso", std::nullopt}};
  const std::vector<CustomCategory> images{{2, "Images", "png jpg iso", std::nullopt},
                                           {3, "Raw", "cr2", "/srv/raw"}};
  const std::vector<BuiltinEdit> hide_music{{{CategoryKind::music}, "Tunes", std::nullopt, true}};

  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&] {
      while (!stop.load(std::memory_order_relaxed)) {
        // iso is in both custom lists under different ids, and falls to General while the custom
        // list is empty.
        const Category iso = category_for_file("disk.iso");
        if (!(iso == Category::custom(1) || iso == Category::custom(2) ||
              iso == Category{CategoryKind::general}))
          ++bad;
        // No custom list here takes mp3, so the answer depends on the edits alone: Music, or
        // General while Music is hidden.
        const Category mp3 = category_for_file("song.mp3");
        if (!(mp3 == Category{CategoryKind::music} || mp3 == Category{CategoryKind::general}))
          ++bad;
        const std::string name = category_name({CategoryKind::music});
        if (name != "Music" && name != "Tunes")
          ++bad;
        const std::size_t visible = visible_categories().size();
        if (visible < 5 || visible > 8)
          ++bad;
        // Both published lists name all their entries, so an empty name could only come from an
        // entry seen half written.
        for (const CustomCategory& category : custom_categories())
          if (category.name.empty())
            ++bad;
      }
    });
  }
  // The remainders by 3 and by 2 together run through all six pairs of lists every six rounds;
  // round 1, for example, gives images without edits and round 4 images with Music hidden.
  for (int round = 0; round < 2000; ++round) {
    set_custom_categories(round % 3 == 0   ? archives
                          : round % 3 == 1 ? images
                                           : std::vector<CustomCategory>{});
    set_builtin_edits(round % 2 == 0 ? hide_music : std::vector<BuiltinEdit>{});
  }
  // The readers loop until they see this flag, so it must be set before the joins, which would
  // otherwise never return.
  stop = true;
  for (std::thread& reader : readers)
    reader.join();
  EXPECT_EQ(bad.load(), 0);
}

} // namespace
} // namespace tov::model
