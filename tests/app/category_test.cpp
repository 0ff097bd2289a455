/*
 * Follows a category from its JSON form to the files it takes, the names it shows and the folder
 * its downloads go to. A file is tried against the custom categories in table order, then against
 * the built-in kinds, and ends in General when nothing fits. A built-in kind finds its chosen
 * folder in a list passed by the caller, a custom category carries its own, and both fall back to
 * a default under the base folder. Matching, names and hiding depend on the process-wide tables,
 * so those tests share a fixture that empties them; the JSON tests do without it.
 */
#include "app/model/category.hpp"

#include <ostream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/model/category_folder.hpp"
#include "app/model/category_lookup.hpp"
#include "app/model/category_table.hpp"
#include "app/model/profile_folder.hpp"
#include "base/json_value.hpp"
#include "model_support.hpp"

namespace tov::model {
namespace {

using test::CaseName;
using test::refusal;
using test::written;

constexpr Category k_general{CategoryKind::general};
constexpr Category k_compressed{CategoryKind::compressed};
constexpr Category k_documents{CategoryKind::documents};
constexpr Category k_music{CategoryKind::music};
constexpr Category k_programs{CategoryKind::programs};
constexpr Category k_video{CategoryKind::video};
constexpr Category k_torrents{CategoryKind::torrents};

// The process-wide tables, empty before and after each test.
class Categories : public testing::Test {
protected:
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  static void clear() {
    set_custom_categories({});
    set_builtin_edits({});
  }
};

// ---- JSON forms ------------------------------------------------------------

struct FormCase {
  std::string_view name;
  std::string_view text;
  std::string expected; // the category written compactly, or the refusal
  // gtest finds this function through the type of its argument and prints the JSON text for a
  // failed case, not the raw bytes of the struct.
  friend void PrintTo(const FormCase& c, std::ostream* os) { *os << c.text; }
};

class CategoryForms : public testing::TestWithParam<FormCase> {};

TEST_P(CategoryForms, ReadStrictly) {
  // One expected text serves both outcomes: a category that can be read is written back compactly,
  // and a refused one gives its error. The object {"Video": null} therefore expects "Video", which
  // shows that the long form is accepted but not kept.
  auto category = test::read_through<read_category_json>(GetParam().text);
  EXPECT_EQ(category ? test::compact_by(write_category_json, *category) : category.error().description(),
            GetParam().expected);
  // A parsed value reads the same, without a position.
  auto from_value = category_from_value(nlohmann::ordered_json::parse(GetParam().text));
  // Comparing with the same text ties the two readers together: a rule or a wording changed in
  // only one of them fails here.
  EXPECT_EQ(from_value ? category_to_value(*from_value).dump() : from_value.error().message(),
            GetParam().expected);
}

// Names are matched with their case, so "music" is unknown. 4294967295 is the largest 32-bit id,
// and one more is refused instead of wrapping round to 0. "Custom" alone is refused because it
// lacks its id, and a built-in kind may carry nothing but null.
INSTANTIATE_TEST_SUITE_P(
    Cases, CategoryForms,
    testing::Values(
        FormCase{"name", R"("Music")", R"("Music")"},
        FormCase{"builtin_as_object", R"({"Video": null})", R"("Video")"},
        FormCase{"custom", R"({"Custom": 3})", R"({"Custom":3})"},
        FormCase{"custom_largest_id", R"({"Custom": 4294967295})", R"({"Custom":4294967295})"},
        FormCase{"custom_id_too_large", R"({"Custom": 4294967296})",
                 "invalid value: integer `4294967296`, expected u32"},
        FormCase{"custom_null_id", R"({"Custom": null})", "invalid type: null, expected u32"},
        FormCase{"custom_without_id", R"("Custom")", "invalid type: unit variant, expected newtype variant"},
        FormCase{"builtin_with_value", R"({"Video": 1})", "invalid type: integer `1`, expected unit"},
        FormCase{"empty_object", "{}", "invalid value: map, expected map with a single key"},
        FormCase{"two_keys", R"({"Video": null, "Music": null})",
                 "invalid value: map, expected map with a single key"},
        FormCase{"unknown_name", R"("music")",
                 "unknown variant `music`, expected one of `General`, `Compressed`, `Documents`, `Music`, "
                 "`Programs`, `Video`, `Torrents`, `Custom`"},
        FormCase{"number", "5", "invalid type: integer `5`, expected string or map"}),
    CaseName{});

TEST(CategoryWritten, CustomCategoryObjectSpansThreeLines) {
  json::Writer writer(json::Style::pretty);
  write_category_json(writer, Category::custom(3));
  // finish() is called on the moved writer, so the writer is spent afterwards. The line breaks
  // come from the pretty style; the compact style of the form cases gives {"Custom":3} on one
  // line.
  EXPECT_EQ(std::move(writer).finish().value(), "{\n  \"Custom\": 3\n}");
  EXPECT_EQ(written(Category::custom(3)), "{\n  \"Custom\": 3\n}");
  EXPECT_EQ(written(k_torrents), "\"Torrents\"");
}

TEST(CategoryWritten, IdOfBuiltinKindIsIgnored) {
  // An id means something only for custom categories. Equality has to skip it for the other kinds,
  // or a stray 9 would make a second Music that matches no table entry; writing drops it as well.
  EXPECT_EQ((Category{CategoryKind::music, 9}), k_music);
  EXPECT_EQ(written(Category{CategoryKind::music, 9}), "\"Music\"");
  EXPECT_NE(Category::custom(1), Category::custom(2));
}

// The settings merge reads categories from parsed values with the same rules.
TEST(CategoryWritten, ParsedValuesReadTheSame) {
  using Value = nlohmann::ordered_json;
  EXPECT_EQ(category_from_value(Value::parse(R"({"Custom": 7})")).value(), Category::custom(7));
  EXPECT_EQ(category_from_value(Value::parse(R"({"Music": null})")).value(), k_music);
  // Either key would be accepted alone. Two are refused, not settled by taking the first or the
  // last.
  EXPECT_EQ(category_from_value(Value::parse(R"({"Music": null, "Video": null})")).error().message(),
            "invalid value: map, expected map with a single key");
  EXPECT_EQ(category_from_value(Value::parse("[]")).error().message(),
            "invalid type: sequence, expected string or map");
  EXPECT_EQ(category_to_value(Category::custom(7)), Value::parse(R"({"Custom": 7})"));
  EXPECT_EQ(category_to_value(k_video), Value("Video"));
  // A kind outside the table has no form: null, not a made-up name.
  EXPECT_EQ(category_to_value(Category{static_cast<CategoryKind>(9)}), Value(nullptr));
}

TEST(CustomCategoryForm, FolderMayBeMissingButIsAlwaysWritten) {
  // A missing folder reads as nullopt and is written as null, so reading and writing again adds a
  // "folder" line to an entry that had none.
  CustomCategory read =
      json::read<CustomCategory>(R"({"id": 2, "name": "Books", "types": "epub mobi"})").value();
  EXPECT_EQ(read, (CustomCategory{2, "Books", "epub mobi", std::nullopt}));
  EXPECT_EQ(written(read),
            "{\n  \"id\": 2,\n  \"name\": \"Books\",\n  \"types\": \"epub mobi\",\n  \"folder\": null\n}");

  // The array form must hold all four values.
  EXPECT_EQ(refusal<CustomCategory>(R"([2, "Books", "epub"])"),
            "invalid length 3, expected struct CustomCategory with 4 elements");
  // In the array form the values are known by position only: id, name, types, folder.
  EXPECT_EQ(json::read<CustomCategory>(R"([2, "Books", "epub", "/srv/books"])").value().folder,
            std::filesystem::path("/srv/books"));
  // Only the folder has a default; types must be present even when empty. A repeated key is
  // refused although both values are the same.
  EXPECT_EQ(refusal<CustomCategory>(R"({"id": 2, "name": "Books"})"), "missing field `types`");
  EXPECT_EQ(refusal<CustomCategory>(R"({"id": 2, "id": 2, "name": "B", "types": ""})"),
            "duplicate field `id`");
}

TEST(BuiltinEditForm, LeavesOutWhatItDoesNotChange) {
  const BuiltinEdit music_unchanged{k_music, std::nullopt, std::nullopt, false};
  // A deleted flag of false is left out like the absent name and types, so an entry that changes
  // nothing shrinks to its category. Reading an explicit false gives an equal value.
  EXPECT_EQ(written(music_unchanged), "{\n  \"category\": \"Music\"\n}");
  EXPECT_EQ(written(BuiltinEdit{k_video, std::nullopt, std::nullopt, true}),
            "{\n  \"category\": \"Video\",\n  \"deleted\": true\n}");
  EXPECT_EQ(written(BuiltinEdit{k_music, "Songs", "mp3", false}),
            "{\n  \"category\": \"Music\",\n  \"name\": \"Songs\",\n  \"types\": \"mp3\"\n}");

  EXPECT_EQ(json::read<BuiltinEdit>(R"({"category": "Music", "deleted": false})").value(), music_unchanged);
  // Unlike the array of a custom category, this one may stop early: the missing values become
  // nullopt and false. To give types without a name, null has to hold the name's place.
  EXPECT_EQ(json::read<BuiltinEdit>(R"(["Music"])").value(), music_unchanged);
  EXPECT_EQ(json::read<BuiltinEdit>(R"(["Music", null, "mp3"])").value(),
            (BuiltinEdit{k_music, std::nullopt, "mp3", false}));
  EXPECT_EQ(refusal<BuiltinEdit>(R"({"name": "Songs"})"), "missing field `category`");
}

TEST(CustomCategoryForm, FolderThatIsNotUtf8RoundTrips) {
  // The byte E9 followed by t, or at the end of the text, is not valid UTF-8, so it cannot go into
  // JSON as it is.
  CustomCategory category{4, "Raw", "raw", std::filesystem::path("/srv/\xE9t\xE9")};
  const std::string text = written(category);
  // Each such byte is written as an escaped NUL followed by its two hex digits. A path cannot
  // contain a NUL, so the mark cannot be mistaken for part of a real folder name, and the reader
  // can restore the bytes exactly.
  EXPECT_NE(text.find(R"("folder": "/srv/\u0000e9t\u0000e9")"), std::string::npos) << text;
  EXPECT_EQ(json::read<CustomCategory>(text).value(), category);
}

// ---- patterns --------------------------------------------------------------

TEST(CategoryPatterns, DefaultListsHaveTheirFixedLengths) {
  // General and Torrents have no patterns. General is what remains when nothing else matches, and
  // a .torrent file also ends there until an edit gives Torrents a pattern.
  EXPECT_EQ(builtin_default_types(CategoryKind::general).size(), 0u);
  EXPECT_EQ(builtin_default_types(CategoryKind::compressed).size(), 12u);
  EXPECT_EQ(builtin_default_types(CategoryKind::documents).size(), 6u);
  EXPECT_EQ(builtin_default_types(CategoryKind::music).size(), 10u);
  EXPECT_EQ(builtin_default_types(CategoryKind::programs).size(), 2u);
  EXPECT_EQ(builtin_default_types(CategoryKind::video).size(), 18u);
  EXPECT_EQ(builtin_default_types(CategoryKind::torrents).size(), 0u);
}

// ---- the category of a file ------------------------------------------------

struct FileCase {
  std::string_view file;
  Category expected;
  friend void PrintTo(const FileCase& c, std::ostream* os) { *os << c.file; }
};

// The fixture already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in that base a second time.
class CategoryOfFile : public Categories, public testing::WithParamInterface<FileCase> {};

TEST_P(CategoryOfFile, WithoutUserCategories) {
  EXPECT_EQ(category_for_file(GetParam().file), GetParam().expected);
}

// Only the part after the last dot counts, in any case: archive.tar.GZ is judged by gz and
// a.zip.txt by txt. The patterns R0* and R1* take whatever follows their prefix, even nothing, so
// r05, r0zip and r1 match while r2 does not. A name without a dot, or with nothing after it, goes
// to General.
INSTANTIATE_TEST_SUITE_P(
    Cases, CategoryOfFile,
    testing::Values(FileCase{"archive.tar.GZ", k_compressed}, FileCase{"setup.EXE", k_programs},
                    FileCase{"README", k_general}, FileCase{"notes.", k_general},
                    FileCase{"film.part.r05", k_compressed}, FileCase{"film.r1", k_compressed},
                    FileCase{"film.r0zip", k_compressed}, FileCase{"film.r2", k_general},
                    FileCase{"clip.ogg", k_video}, FileCase{"song.tsa", k_music},
                    FileCase{"talk.pptx", k_documents}, FileCase{"movie.ts", k_video},
                    FileCase{"ubuntu.torrent", k_general}, FileCase{"a.zip.txt", k_general}));

TEST_F(Categories, CustomCategoriesComeBeforeBuiltinKinds) {
  // Types typed by a user may carry a leading "*." and be parted by semicolons, so this text gives
  // the two patterns mp3 and flac. Only these leave Music; wav stays there.
  set_custom_categories({{5, "Lossless", "*.mp3; flac", std::nullopt}});
  EXPECT_EQ(category_for_file("a.MP3"), Category::custom(5));
  EXPECT_EQ(category_for_file("b.flac"), Category::custom(5));
  EXPECT_EQ(category_for_file("c.wav"), k_music);
}

TEST_F(Categories, FirstMatchingCustomCategoryInTableOrderWins) {
  // The position in the list decides, not the id: 9 stands before 1 and takes the iso file. The
  // later entry still gets img, which the first one does not list.
  set_custom_categories({{9, "Second", "iso", std::nullopt}, {1, "First", "iso img", std::nullopt}});
  EXPECT_EQ(category_for_file("disk.iso"), Category::custom(9));
  EXPECT_EQ(category_for_file("disk.img"), Category::custom(1));
}

TEST_F(Categories, StarTakesEveryFileWithADot) {
  // A lone star needs a dot but no extension after it, so "name." matches. README has no dot and
  // is never compared with the pattern.
  set_custom_categories({{2, "Everything", "*", std::nullopt}});
  EXPECT_EQ(category_for_file("a.zip"), Category::custom(2));
  EXPECT_EQ(category_for_file("name."), Category::custom(2));
  EXPECT_EQ(category_for_file("README"), k_general);
}

TEST_F(Categories, StarInsideAPatternIsAnOrdinaryCharacter) {
  // A star is a wildcard only at the end of a pattern, as in R0*, or alone. Here it has to appear
  // in the extension itself.
  set_custom_categories({{2, "Odd", "a*b", std::nullopt}});
  EXPECT_EQ(category_for_file("x.a*b"), Category::custom(2));
  EXPECT_EQ(category_for_file("x.axb"), k_general);
}

TEST_F(Categories, DeletedKindIsSkipped) {
  // The patterns of a hidden kind are not tried at all. No other kind lists mp3, so the file falls
  // through to General.
  set_builtin_edits({{k_music, std::nullopt, std::nullopt, true}});
  EXPECT_EQ(category_for_file("a.mp3"), k_general);
  EXPECT_TRUE(is_category_hidden(k_music));
}

TEST_F(Categories, DeletingAKindNeverHidesACustomCategory) {
  set_custom_categories({{3, "Mine", "mp3", std::nullopt}});
  // An edit entry can carry a custom category, but its deleted flag is ignored there: the category
  // stays visible and keeps taking its files.
  set_builtin_edits({{Category::custom(3), std::nullopt, std::nullopt, true}});
  EXPECT_FALSE(is_category_hidden(Category::custom(3)));
  EXPECT_EQ(category_for_file("a.mp3"), Category::custom(3));
}

TEST_F(Categories, EditedTypesReplaceTheDefaults) {
  // An empty text gives no pattern: the kind matches nothing.
  set_builtin_edits({{k_documents, std::nullopt, "", false}, {k_torrents, std::nullopt, "torrent", false}});
  EXPECT_EQ(category_for_file("a.pdf"), k_general);
  // Torrents has no patterns by default, so this match comes from the edit alone.
  EXPECT_EQ(category_for_file("ubuntu.torrent"), k_torrents);

  // An edit without types keeps the default list.
  set_builtin_edits({{k_documents, "Papers", std::nullopt, false}});
  EXPECT_EQ(category_for_file("a.pdf"), k_documents);
}

TEST_F(Categories, EditMovesAnExtensionToAnotherKind) {
  // ogg belongs to Video by default. Both lists are edited so that only Music has it, and the
  // answer does not hang on which kind is tried first.
  set_builtin_edits({{k_video, std::nullopt, "mp4 mkv", false}, {k_music, std::nullopt, "mp3 ogg", false}});
  EXPECT_EQ(category_for_file("a.ogg"), k_music);
}

TEST_F(Categories, VanishedCustomIdMatchesNothing) {
  // An id without an entry has no types, so asking about a category that has been removed gives a
  // plain no and an empty list, not an error.
  EXPECT_FALSE(types_match("zip", Category::custom(77)));
  EXPECT_TRUE(default_types(Category::custom(77)).empty());
}

// ---- names, labels and descriptions ----------------------------------------

TEST_F(Categories, RenamedKindKeepsItsKeyAndFolder) {
  // The label and the name follow the edit, while the key and the default folder stay with the
  // English title. If the key moved too, a folder stored under "Video" would no longer be found
  // after a rename.
  set_builtin_edits({{k_video, "Films", std::nullopt, false}});
  EXPECT_EQ(category_label(k_video), "Films");
  EXPECT_EQ(category_name(k_video), "Films");
  EXPECT_EQ(category_key(k_video), "Video");
  EXPECT_EQ(category_default_folder(k_video, "/dl"), std::filesystem::path("/dl/Video"));
  EXPECT_EQ(category_label(k_music), "Music");
}

TEST_F(Categories, CustomCategoryNames) {
  // A custom category has no fixed title, so its own name serves as its key too, and renaming it
  // changes the key. An id without an entry shows as "?".
  set_custom_categories({{4, "Books", "epub", std::nullopt}});
  EXPECT_EQ(category_name(Category::custom(4)), "Books");
  EXPECT_EQ(category_key(Category::custom(4)), "Books");
  EXPECT_EQ(category_label(Category::custom(4)), "Books");
  EXPECT_EQ(category_name(Category::custom(5)), "?");
  EXPECT_EQ(category_label(Category::custom(5)), "?");
  // The kind itself has no title, because the name belongs to each entry in the table.
  EXPECT_EQ(builtin_category_title(CategoryKind::custom), "");
  EXPECT_EQ(builtin_category_title(CategoryKind::torrents), "Torrents");
}

TEST_F(Categories, Descriptions) {
  // The patterns are shown in upper case with one space between them, and a closing star is kept.
  EXPECT_EQ(category_description(k_compressed), "ZIP RAR R0* R1* ARJ GZ SIT SITX SEA ACE BZ2 7Z");
  EXPECT_EQ(category_description(k_general), "The file types that are not listed in any other category");
  EXPECT_EQ(category_description(k_torrents), "Torrent downloads (magnet links and .torrent files)");
  // The two fixed sentences ignore edits; the others follow them.
  set_builtin_edits(
      {{k_torrents, std::nullopt, "torrent", false}, {k_music, std::nullopt, "*.Flac, ogg", false}});
  EXPECT_EQ(category_description(k_torrents), "Torrent downloads (magnet links and .torrent files)");
  // The text "*.Flac, ogg" loses its "*." and its comma, so the description shows the patterns as
  // they were understood and not as they were typed.
  EXPECT_EQ(category_description(k_music), "FLAC OGG");
}

// ---- display order ---------------------------------------------------------

TEST_F(Categories, AllCategoriesWithoutUserChanges) {
  EXPECT_EQ(all_categories(), (std::vector<Category>{k_general, k_compressed, k_documents, k_music,
                                                     k_programs, k_video, k_torrents}));
}

TEST_F(Categories, HiddenKindsLeaveAndCustomCategoriesFollow) {
  // Custom categories come after the built-in kinds in the order of their table, 8 before 3, not
  // sorted by id.
  set_custom_categories({{8, "B", "", std::nullopt}, {3, "A", "", std::nullopt}});
  set_builtin_edits(
      {{k_documents, std::nullopt, std::nullopt, true}, {k_general, std::nullopt, std::nullopt, true}});
  EXPECT_EQ(visible_categories(),
            (std::vector<Category>{k_compressed, k_music, k_programs, k_video, k_torrents,
                                   Category::custom(8), Category::custom(3)}));
  // General is hidden by the edits above, yet all_categories() still lists it: only
  // visible_categories() leaves hidden kinds out.
  EXPECT_EQ(all_categories().front(), k_general);
}

// ---- folders ---------------------------------------------------------------

TEST_F(Categories, DefaultFolders) {
  const std::filesystem::path base = "/home/u/Downloads";
  // In a folder name the slash and the colon become underscores, so "a/b:c" gives the single
  // folder a_b_c and not a folder b:c inside a.
  set_custom_categories(
      {{1, "a/b:c", "", std::nullopt}, {2, "Books", "", std::filesystem::path("/srv/books")}});
  EXPECT_EQ(category_default_folder(k_general, base), base);
  EXPECT_EQ(category_default_folder(k_torrents, base), base / "Torrents");
  EXPECT_EQ(category_default_folder(Category::custom(1), base), base / "a_b_c");
  // No entry has id 9, so the base folder itself is used; the "?" shown as its name never becomes
  // a folder.
  EXPECT_EQ(category_default_folder(Category::custom(9), base), base);
  // A folder stored with the category is used as it is and leaves the base aside. Without one, the
  // own folder is the default one.
  EXPECT_EQ(category_own_folder(Category::custom(2), base), std::filesystem::path("/srv/books"));
  EXPECT_EQ(category_own_folder(Category::custom(1), base), base / "a_b_c");
  EXPECT_EQ(category_folder(Category::custom(2), base, {}), std::filesystem::path("/srv/books"));
}

// Every road that adds a download of a custom category reads the folder the
// same way: a folder remembered relative to the home folder (as the
// new-download window stores it) is never taken from the working folder.
TEST_F(Categories, ACustomCategorysRememberedFolderIsReadUnderTheHomeFolder) {
  const std::filesystem::path base = "/home/u/Downloads";
  // The second entry has a folder that is present but empty. It counts as none, so the result is
  // the default folder, which here is the category's name, "Empty", under the base.
  set_custom_categories({{3, "Books", "", std::filesystem::path("Downloads/Books")},
                         {4, "Empty", "", std::filesystem::path()}});
  const std::filesystem::path under_home = model::resolve_against_profile("Downloads/Books");
  EXPECT_EQ(category_own_folder(Category::custom(3), base), under_home);
  EXPECT_EQ(category_folder(Category::custom(3), base, {}), under_home);
  EXPECT_EQ(category_own_folder(Category::custom(4), base), base / "Empty");
}

TEST_F(Categories, FolderChosenForABuiltinKind) {
  const std::filesystem::path base = "/home/u/Downloads";
  // Keys are compared with their case, so "music" is passed over, and of the two "Music" entries
  // the first wins. Spaces around the folder are trimmed. Programs has no entry and gets its
  // default folder.
  const std::vector<CategoryDir> dirs{
      {"music", "/never"}, {"Music", "  /srv/music  "}, {"Music", "/second"}, {"Video", "Films"}};
  EXPECT_EQ(category_folder(k_music, base, dirs), std::filesystem::path("/srv/music"));
  EXPECT_EQ(category_folder(k_programs, base, dirs), base / "Programs");
  // A relative folder is taken from the home folder.
  EXPECT_EQ(category_folder(k_video, base, dirs), model::resolve_against_profile("Films"));

  // The key is the English name even when the kind is renamed.
  set_builtin_edits({{k_music, "Songs", std::nullopt, false}});
  EXPECT_EQ(category_folder(k_music, base, dirs), std::filesystem::path("/srv/music"));
}

} // namespace
} // namespace tov::model
