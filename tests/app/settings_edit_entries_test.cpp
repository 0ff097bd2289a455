/*
 * Checks that a settings record gets one edit entry for each category asked for, and that a
 * category's summary carries the name, types and folder the editor starts from. The entries live
 * in a local record, but the summaries read custom categories and built-in edits that are set
 * through free functions and outlast a test. The fixture therefore empties both lists after each
 * test.
 */
#include "app/model/category_lookup.hpp"
#include "app/model/category_table.hpp"
#include "app/settings/edit_entries.hpp"
#include "settings_support.hpp"

namespace tov::settings {
namespace {

using model::Category;
using model::CategoryKind;

class EditEntries : public test::SettingsTest {
protected:
  // Without this, a name such as "Swarm" or "Raw" set by one test would still be there for the
  // next one in the same process. The base class is torn down last.
  void TearDown() override {
    model::set_custom_categories({});
    model::set_builtin_edits({});
    test::SettingsTest::TearDown();
  }
};

TEST_F(EditEntries, EntryIsAddedOnceAndFoundAfterwards) {
  Settings s = defaults();
  builtin_edit_entry(s, {CategoryKind::music}).name = "Tunes";
  // The second call has to find the entry the first one added: name and deletion mark end up in
  // one entry, so the size stays 1.
  builtin_edit_entry(s, {CategoryKind::music}).deleted = true;
  ASSERT_EQ(s.builtin_categories.size(), 1u);
  EXPECT_EQ(s.builtin_categories[0],
            (model::BuiltinEdit{{CategoryKind::music}, "Tunes", std::nullopt, true}));

  builtin_edit_entry(s, Category::custom(2));
  builtin_edit_entry(s, Category::custom(3));
  builtin_edit_entry(s, Category::custom(2));
  // Music was there already; the calls for 2, 3 and 2 again add two entries, and custom 3 at index
  // 2 shows that new ones go to the end.
  ASSERT_EQ(s.builtin_categories.size(), 3u);
  EXPECT_EQ(s.builtin_categories[2],
            (model::BuiltinEdit{Category::custom(3), std::nullopt, std::nullopt, false}));
}

// The "File types:" field starts from the category's description: the file
// types of a kind, the fixed sentence of General and Torrents (which the
// editor keeps locked), whatever their edits say.
TEST_F(EditEntries, SummaryTypesAreTheDescription) {
  const auto general = model::category_summary({CategoryKind::general}, "/dl");
  EXPECT_EQ(general.types, "The file types that are not listed in any other category");
  EXPECT_EQ(model::category_summary({CategoryKind::torrents}, "/dl").types,
            "Torrent downloads (magnet links and .torrent files)");

  const auto music = model::category_summary({CategoryKind::music}, "/dl/Music");
  EXPECT_EQ(music.types, "MP3 WAV WMA MPA RAM RA AAC AIF M4A TSA");
  EXPECT_EQ(music.types, model::category_description({CategoryKind::music}));
  EXPECT_EQ(music.folder, "/dl/Music");
  EXPECT_EQ(music.category, (Category{CategoryKind::music}));
  EXPECT_FALSE(music.focus_given);

  // Edited types read as the description lists them.
  model::set_builtin_edits({{{CategoryKind::torrents}, "Swarm", "torrent, magnet", false},
                            {{CategoryKind::documents}, std::nullopt, "*.pdf; epub", false},
                            {{CategoryKind::video}, std::nullopt, "", false}});
  const auto torrents = model::category_summary({CategoryKind::torrents}, "");
  EXPECT_EQ(torrents.name, "Swarm");
  EXPECT_EQ(torrents.types, "Torrent downloads (magnet links and .torrent files)");
  // The edit's "*.pdf; epub" loses its wildcard and separator and comes out in capitals.
  EXPECT_EQ(model::category_summary({CategoryKind::documents}, "").types, "PDF EPUB");
  EXPECT_EQ(model::category_summary({CategoryKind::video}, "").types, "");
}

TEST_F(EditEntries, SummaryOfCustomCategory) {
  model::set_custom_categories({{2, "Raw", "cr2 nef", std::nullopt}});
  const auto raw = model::category_summary(Category::custom(2), "/raw");
  EXPECT_EQ(raw.name, "Raw");
  // A custom category's types are shown as typed, not in capitals as the built-in ones are.
  EXPECT_EQ(raw.types, "cr2 nef");
  EXPECT_EQ(model::category_summary(Category::custom(9), "").types, "");
}

} // namespace
} // namespace tov::settings
