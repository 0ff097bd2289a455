// The category editor and the speed limiter window, without a window: the
// name check, the types as they are stored, what an answered editor changes
// in the settings and the category tables, and the limits read back on OK.
#include "app/dialogs/category/model.hpp"

#include <gtest/gtest.h>

#include "app/dialogs/speed_settings/model.hpp"
#include "app/model/category_lookup.hpp"
#include "app/model/category_table.hpp"
#include "app/settings/net_config.hpp"
#include "base/text_case.hpp"

namespace tov::categories {
namespace {

namespace fs = std::filesystem;
using model::Category;
using model::CategoryKind;

// The tables of custom categories and built-in edits belong to the process, not to settings_, so
// they are emptied on both sides of each test. settings_ needs no such care, because gtest builds
// a new fixture object for each test.
class CategoryEdits : public testing::Test {
protected:
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  static void clear() {
    model::set_custom_categories({});
    model::set_builtin_edits({});
  }
  settings::Settings settings_;
  const fs::path base_ = "/home/u/Downloads";
};

TEST_F(CategoryEdits, ANameIsRefusedWhenAnotherCategoryHasItInAnyCase) {
  settings_.custom_categories = {{3, "Ebooks", "EPUB", std::nullopt}};
  // category_labels() takes no settings and reads the process-wide tables, so the custom entry has
  // to be published before the labels are taken. Without this call "Ebooks" would not be among
  // them.
  settings::publish_category_tables(settings_);
  const std::vector<std::string> labels = category_labels();
  ASSERT_EQ(labels.front(), "General");
  // Outer spaces and case do not count: "  VIDEO " clashes with Video. Inner spaces do, so "Gen
  // eral" is free. The edited category's own label is left out of the comparison, which lets
  // "EBOOKS" replace "Ebooks" but still refuses "Music" for it. An empty name clashes with
  // nothing.
  struct Case {
    const char* name;
    const char* own; // the edited category's label; empty: a new one
    bool clashes;
  } cases[] = {
      {"music", "", true},        {"  VIDEO ", "", true},    {"ebooks", "", true},
      {"Podcasts", "", false},    {"Music", "Music", false}, {"EBOOKS", "Ebooks", false},
      {"Music", "Ebooks", true},  {"", "", false},           {"Gen eral", "", false},
      {"General", "Video", true}, {"torrents", "", true},    {"Ebook", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(name_clashes(c.name, labels, c.own), c.clashes) << '"' << c.name << "\" as " << c.own;
}

TEST_F(CategoryEdits, TypesAreStoredOneSpaceApart) {
  // Runs of spaces, tabs and line breaks shrink to one space and vanish at both ends, while case
  // is kept, as R0* shows. The third literal is split after \x80 because the f of flac is a hex
  // digit and would be read into the escape.
  struct Case {
    const char* typed;
    const char* stored;
  } cases[] = {
      {"mp4 mkv", "mp4 mkv"},
      {"  mp4\t\tmkv \n R0*  ", "mp4 mkv R0*"},
      {"\xe3\x80\x80"
       "flac\xc2\xa0"
       "ogg",
       "flac ogg"}, // ideographic and no-break spaces
      {" \t\n", ""},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(normalize_types(c.typed), c.stored) << c.typed;

  model::CategoryEditState state{
      .name = "  Books ", .types = " epub\tmobi ", .folder = " /srv/books/ ", .category = std::nullopt};
  // The name and folder are only trimmed and the types are normalized. The slash at the end of the
  // folder is still there at this stage; it goes when apply_edit stores the folder. An empty
  // category marks the result as a new one.
  EXPECT_EQ(
      edit_result(state),
      (CategoryEditResult{.name = "Books", .types = "epub mobi", .folder = "/srv/books/", .category = {}}));
}

TEST_F(CategoryEdits, ANewCategoryTakesTheNextIdAndTheListFollows) {
  EXPECT_EQ(apply_edit(settings_, {.name = "Books", .types = "epub", .folder = ""}, base_),
            Category::custom(1));
  // Ids 1 and 4 are now taken, so the next one is 5: neither the free number 2 nor the count plus
  // one, 3. Reusing a freed id would let data that still names the old category point to the new
  // one.
  settings_.custom_categories.push_back({4, "Old", "", std::nullopt});
  EXPECT_EQ(apply_edit(settings_, {.name = "Maps", .types = "gpx kml", .folder = "/srv/maps/"}, base_),
            Category::custom(5));
  ASSERT_EQ(settings_.custom_categories.size(), 3u);
  // The folder was given as "/srv/maps/" and is stored without the closing slash.
  EXPECT_EQ(settings_.custom_categories[2],
            (model::CustomCategory{5, "Maps", "gpx kml", fs::path("/srv/maps")}));
  // The process-wide tables follow: the side panel and the file-type rules see it.
  const auto shown = model::all_categories();
  // No publish call stands between the edits and these lookups, so apply_edit itself has to
  // publish the changed settings.
  EXPECT_NE(std::ranges::find(shown, Category::custom(5)), shown.end());
  EXPECT_EQ(model::category_for_file("trip.gpx"), Category::custom(5));
  EXPECT_EQ(model::category_label(Category::custom(1)), "Books");
}

TEST_F(CategoryEdits, ABuiltInKindKeepsOnlyWhatDiffersFromItsDefaults) {
  const Category music{CategoryKind::music};
  (void)apply_edit(settings_, {.name = "Songs", .types = "mp3 flac", .category = music}, base_);
  // Name and types both differ from the defaults, and both land in a single entry for the kind.
  ASSERT_EQ(settings_.builtin_categories.size(), 1u);
  EXPECT_EQ(settings_.builtin_categories[0].name, "Songs");
  EXPECT_EQ(settings_.builtin_categories[0].types, "mp3 flac");
  EXPECT_EQ(model::category_label(music), "Songs");

  // Its English name and its default types in another case: no edit is left.
  const std::string defaults = text::ascii_lower(model::types_summary(model::default_types(music)));
  (void)apply_edit(settings_, {.name = "Music", .types = defaults, .category = music}, base_);
  // The name equals the English title and the types equal the defaults once case is ignored, so
  // the entry has nothing left to say and is removed. The label then falls back to "Music".
  EXPECT_TRUE(settings_.builtin_categories.empty());
  EXPECT_EQ(model::category_label(music), "Music");

  // A hidden kind's entry stays though it names nothing.
  settings_.builtin_categories = {{music, "Songs", std::nullopt, true}};
  (void)apply_edit(settings_, {.name = "", .types = defaults, .category = music}, base_);
  ASSERT_EQ(settings_.builtin_categories.size(), 1u);
  // An empty name means no name of its own, so "Songs" becomes nullopt, and so do the default
  // types. The entry must survive for its last value, the hidden flag: removing it would bring the
  // kind back into view.
  EXPECT_EQ(settings_.builtin_categories[0], (model::BuiltinEdit{music, std::nullopt, std::nullopt, true}));
}

TEST_F(CategoryEdits, GeneralAndTorrentsChangeOnlyTheirFolder) {
  // Both rounds work on the same settings_, so the folder entries add up and are compared together
  // after the loop, in the order they were made.
  for (const Category locked : {Category{CategoryKind::general}, Category{CategoryKind::torrents}}) {
    EXPECT_TRUE(is_locked(locked));
    (void)apply_edit(settings_, {.name = "Other", .types = "x y", .folder = "/srv/other", .category = locked},
                     base_);
    EXPECT_TRUE(settings_.builtin_categories.empty());
    EXPECT_EQ(model::category_label(locked), model::builtin_category_title(locked.kind));
  }
  // Folder entries are keyed by the English title of the kind. The name and types passed along
  // with the folder were dropped without an error.
  EXPECT_EQ(settings_.category_dirs,
            (std::vector<model::CategoryDir>{{"General", "/srv/other"}, {"Torrents", "/srv/other"}}));
  // With no category the editor is making a new one, and all of its values may be set.
  EXPECT_FALSE(is_locked(std::nullopt));
  EXPECT_FALSE(is_locked(Category{CategoryKind::video}));
}

TEST_F(CategoryEdits, TheDefaultFolderOrNoneIsStoredAsNoFolder) {
  const Category video{CategoryKind::video};
  // The list starts with a folder for Video, so the first case, an empty folder, has to remove an
  // entry and not merely avoid adding one.
  settings_.category_dirs = {{"Video", "/srv/films"}};
  // Slashes at the end are ignored when the folder is compared with the default, so base_/Video
  // with one or two of them still counts as the default. The root "/" must keep its slash:
  // stripped, it would become empty and read as no folder.
  struct Case {
    std::string folder;
    std::optional<std::string> stored;
  } cases[] = {
      {"", std::nullopt},
      {(base_ / "Video").string(), std::nullopt},
      {(base_ / "Video").string() + "/", std::nullopt},
      {(base_ / "Video").string() + "//", std::nullopt},
      {"/srv/films/", "/srv/films"},
      {"/", "/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stored_folder(video, c.folder, base_), c.stored) << c.folder;
    (void)apply_edit(settings_, {.folder = c.folder, .category = video}, base_);
    // The cases run on the same settings, so "/srv/films/" adds the entry anew and "/" then
    // replaces its value. A missing entry is turned into nullopt to compare it with the stored
    // form.
    const auto kept = std::ranges::find(settings_.category_dirs, "Video", &model::CategoryDir::first);
    EXPECT_EQ(kept == settings_.category_dirs.end() ? std::nullopt : std::optional(kept->second), c.stored)
        << c.folder;
  }
}

TEST_F(CategoryEdits, ACustomCategoryGoneMeanwhileIsNotMadeAgain) {
  settings_.custom_categories = {{2, "Kept", "", std::nullopt}};
  // Id 7 is not in the list, as when the category is deleted while its editor is open. The id
  // comes back unchanged, so the return value alone does not tell that nothing was stored.
  EXPECT_EQ(apply_edit(settings_,
                       {.name = "Ghost", .types = "g", .folder = "/srv/g", .category = Category::custom(7)},
                       base_),
            Category::custom(7));
  ASSERT_EQ(settings_.custom_categories.size(), 1u);
  EXPECT_EQ(settings_.custom_categories[0].name, "Kept");
}

} // namespace
} // namespace tov::categories

namespace tov::dialogs {
namespace {

TEST(SpeedSettingsRules, TheLimitsAreReadBackWithinTheirBounds) {
  // The whole text must be an unsigned decimal number, with at most a plus sign before it; a
  // space, a minus or a letter makes it unreadable, which gives 1. Readable numbers are held
  // within 1 and 9,999,999, so 10000000 becomes 9,999,999. The long row of nines does not fit in
  // 64 bits, so it counts as unreadable and gives 1, not the upper bound.
  struct Case {
    const char* typed;
    std::uint64_t stored;
  } cases[] = {
      {"250", 250},
      {"+25", 25},
      {"", 1},
      {"+", 1},
      {"0", 1},
      {"12a", 1},
      {" 12", 1},
      {"-5", 1},
      {"9999999", 9'999'999},
      {"10000000", 9'999'999},
      {"99999999999999999999999", 1},
  };
  for (const Case& c : cases) {
    // Both fields get the same text, which holds the two limits to the same bounds.
    SpeedSettingsState state{.speed_limit_kb = c.typed, .global_limit_kb = c.typed};
    const SpeedSettings read = speed_settings(state);
    EXPECT_EQ(read.per_file_kb, c.stored) << c.typed;
    EXPECT_EQ(read.total_kb, c.stored) << c.typed;
  }
}

TEST(SpeedSettingsRules, TheWindowStartsFromTheSettingsAndOkStoresEveryValue) {
  settings::Settings settings;
  settings.speed_limit_kb = 64;
  settings.global_limit_kb = 2048;
  settings.global_limit_on = true;
  // The window keeps the limits as text, since the user may leave something there that is no
  // number; they become numbers again only in speed_settings().
  SpeedSettingsState state = speed_settings_state(settings);
  EXPECT_EQ(state.speed_limit_kb, "64");
  EXPECT_EQ(state.global_limit_kb, "2048");
  EXPECT_TRUE(state.global_limit_on);
  EXPECT_FALSE(state.limiter_on_startup);
  state.global_limit_on = false; // the total's values are kept while it is off
  state.global_only_active = true;
  state.limiter_on_startup = true;
  state.global_limit_kb = "4096";
  store_speed_settings(settings, speed_settings(state));
  // This field was not touched, so 64 has gone to "64" and back without change.
  EXPECT_EQ(settings.speed_limit_kb, 64u);
  EXPECT_EQ(settings.global_limit_kb, 4096u);
  EXPECT_FALSE(settings.global_limit_on);
  EXPECT_TRUE(settings.global_only_active);
  EXPECT_TRUE(settings.limiter_on_startup);
}

} // namespace
} // namespace tov::dialogs
