// Safe file names, cuts to the folder's limits and free variants of a name.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "engine/download/naming.hpp"
#include "engine/download/reserved_paths.hpp"
#include "support/temp_dir.hpp"

namespace tov::naming {
namespace {

// Counts pieces, not bytes: a piece of three bytes repeated 200 times gives 600 bytes.
std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i)
    out += piece;
  return out;
}

struct NameCase {
  const char* name;
  std::string input;
  std::string expected;
};

class SafeFileName : public testing::TestWithParam<NameCase> {};

TEST_P(SafeFileName, GivesTheSafeName) {
  EXPECT_EQ(safe_file_name(GetParam().input), GetParam().expected);
}

// Control characters turn into underscores before the ends are trimmed, so a tab at the end gives
// "name_" while a space there disappears. Device names are matched without case on the part before
// the first full stop: LPT1.tar.gz gets the underscore in front, but "CON .txt" does not, as the
// space belongs to that part. The name with a NUL is built with its length, since a plain literal
// would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, SafeFileName,
    testing::Values(NameCase{"empty", "", "download"}, NameCase{"spaces_only", "   ", "download"},
                    NameCase{"full_stops_only", "...", "download"}, NameCase{"dot_dot", "..", "download"},
                    NameCase{"forbidden_characters", "a<b>:c.txt", "a_b__c.txt"},
                    NameCase{"all_nine_forbidden", "<>:\"/\\|?*", "_________"},
                    NameCase{"trailing_full_stop", "report.pdf.", "report.pdf"},
                    NameCase{"trailing_mix_of_dots_and_spaces", "report. . .", "report"},
                    NameCase{"spaces_around", " name ", "name"},
                    NameCase{"unicode_space_around", "\u3000name\u2003", "name"},
                    NameCase{"tab_at_the_end_stays_as_underscore", "name\t", "name_"},
                    NameCase{"line_feed_at_the_start", "\nname", "_name"},
                    NameCase{"nul_and_slash", std::string("a\0b/c", 5), "a_b_c"},
                    NameCase{"delete_and_c1_controls", "a\x7f\u0085\u009f", "a___"},
                    NameCase{"zero_width_space_dropped", "ab\u200bc.txt", "abc.txt"},
                    NameCase{"byte_order_mark_dropped", "\ufeffx.txt", "x.txt"},
                    NameCase{"bidi_override_dropped", "evil\u202etxt.exe", "eviltxt.exe"},
                    NameCase{"tag_characters_dropped", "a\U000E0041b", "ab"},
                    NameCase{"no_break_space_kept", "two\u00a0words", "two\u00a0words"},
                    NameCase{"trailing_mix_of_dots_and_unicode_spaces", "a.\u00a0.\u2003.", "a"},
                    NameCase{"ill_formed_bytes_read_as_replacement", "\xff\xfe.txt", "\ufffd\ufffd.txt"},
                    NameCase{"path_traversal", "../../etc/passwd", ".._.._etc_passwd"},
                    NameCase{"device_con", "con", "_con"},
                    NameCase{"device_with_extension", "Con.txt", "_Con.txt"},
                    NameCase{"device_two_extensions", "LPT1.tar.gz", "_LPT1.tar.gz"},
                    NameCase{"device_superscript_digit", "com\u00b2", "_com\u00b2"},
                    NameCase{"device_conout", "CONOUT$", "_CONOUT$"},
                    NameCase{"not_device_com10", "COM10", "COM10"},
                    NameCase{"not_device_console", "console.txt", "console.txt"},
                    NameCase{"not_device_con_space", "CON .txt", "CON .txt"},
                    NameCase{"not_device_com_letter", "COMx", "COMx"}),
    [](const auto& info) { return info.param.name; });

TEST(SafeFileName, LongNamesAreCutKeepingTheExtension) {
  const std::string name = safe_file_name(repeat("a", 300) + ".mp4");
  EXPECT_EQ(name.size(), k_name_limit);
  EXPECT_TRUE(name.ends_with(".mp4"));
}

// The inputs put white space and full stops near the place of the cut, where shortening can leave
// a new end that needs trimming too. If that end were left as it is, the second pass would give a
// shorter name than the first.
TEST(SafeFileName, ASafeNameMadeSafeAgainStaysTheSame) {
  for (const std::string& input :
       {repeat("a", 220) + repeat("\u00a0", 20) + "b", repeat("x", 229) + ". .z", std::string("name.\u00a0."),
        repeat("\u3000", 3) + "name", repeat("b", 225) + "\u2003\u2003.tar.gz"}) {
    const std::string name = safe_file_name(input);
    EXPECT_EQ(safe_file_name(name), name) << name;
    EXPECT_EQ(text::trim_end(name), name) << name;
  }
}

TEST(SafeFileName, ResultIsAlwaysValidUtf8AndWithinLinuxLimits) {
  // The inputs are whole characters of three and four bytes, bytes that are not UTF-8 at all, and
  // characters missing their last byte. Replacing ill-formed input makes it longer, since U+FFFD
  // takes three bytes, so the length has to be limited after the replacement.
  for (const std::string& input : {repeat("\xe4\xb8\xad", 200), repeat("\xf0\x9f\x98\x80", 200),
                                   repeat("\xff", 400), repeat("\xe4\xb8", 300) + ".zip"}) {
    const std::string name = safe_file_name(input);
    EXPECT_TRUE(utf8::is_valid(name)) << name;
    // A name on Linux may have 255 bytes, and the part file's name must fit too, with the largest
    // 32-bit counter in it, which takes 13 bytes.
    EXPECT_LE(name.size() + k_part_suffix.size() + std::string_view(" (4294967295)").size(), 255u);
  }
}

struct CutCase {
  const char* name;
  std::string input;
  std::size_t limit;
  std::string expected;
};

class CutName : public testing::TestWithParam<CutCase> {};

TEST_P(CutName, CutsToTheLimit) {
  EXPECT_EQ(cut_name(GetParam().input, GetParam().limit), GetParam().expected);
}

// The extension is set aside first and the stem is cut to what remains: with a limit of 230,
// ".mp4" leaves 226 for the stem. An extension longer than 16 units with its full stop counts as
// part of the stem. Whole characters are copied until one does not fit: 57 of four bytes make 228,
// and a 58th would make 232. A limit smaller than the extension still gives the whole extension,
// so the result can be longer than the limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, CutName,
    testing::Values(CutCase{"within_the_limit", "short.txt", 230, "short.txt"},
                    CutCase{"keeps_extension", repeat("a", 300) + ".mp4", 230, repeat("a", 226) + ".mp4"},
                    CutCase{"extension_of_17_units_is_stem", repeat("a", 300) + "." + repeat("b", 16), 230,
                            repeat("a", 230)},
                    CutCase{"extension_of_16_units_kept", repeat("a", 300) + "." + repeat("b", 15), 230,
                            repeat("a", 214) + "." + repeat("b", 15)},
                    CutCase{"leading_dot_is_no_extension", "." + repeat("a", 300), 230,
                            "." + repeat("a", 229)},
                    CutCase{"stem_end_loses_dot_and_space", repeat("a", 224) + ". xyz.mp4", 230,
                            repeat("a", 224) + ".mp4"},
                    CutCase{"stem_end_loses_unicode_white_space", repeat("a", 224) + "\u00a0\u00a0 xyz.mp4",
                            230, repeat("a", 224) + ".mp4"},
                    CutCase{"never_splits_a_four_byte_character", repeat("\xf0\x9f\x98\x80", 100), 230,
                            repeat("\xf0\x9f\x98\x80", 57)},
                    CutCase{"bytes_count_for_linux", repeat("\xe4\xb8\xad", 100) + ".txt", 230,
                            repeat("\xe4\xb8\xad", 75) + ".txt"},
                    CutCase{"first_character_that_does_not_fit_ends_the_copy",
                            "\xf0\x9f\x98\x80"
                            "ab.x",
                            3, ".x"},
                    CutCase{"limit_below_extension_gives_extension", repeat("a", 10) + ".abc", 2, ".abc"}),
    [](const auto& info) { return info.param.name; });

TEST(Utf16Len, CountsUnitsOfUtf16) {
  EXPECT_EQ(utf16_len(""), 0u);
  EXPECT_EQ(utf16_len("abc"), 3u);
  EXPECT_EQ(utf16_len("\xe4\xb8\xad"), 1u);
  // One unit for the letter and two, a surrogate pair, for the character of four bytes.
  EXPECT_EQ(utf16_len("a\xf0\x9f\x98\x80"), 3u);
  EXPECT_EQ(utf16_len("\xff\xfe"), 2u); // each ill-formed byte as U+FFFD
}

TEST(FitNameToFolder, GivesNoNameWhenTheFolderLeavesTooLittleRoom) {
  // With the leading slash the folder is exactly k_path_room - k_least_room long, the longest that
  // still gets a name.
  const std::string deep_folder = "/" + repeat("d", k_path_room - k_least_room - 1);
  const auto fitted = fit_name_to_folder(deep_folder, repeat("n", 100) + ".bin");
  ASSERT_TRUE(fitted.has_value());
  EXPECT_EQ(fitted->size(), k_least_room);
  EXPECT_TRUE(fitted->ends_with(".bin"));

  // One character more leaves less than the least room, and then even a short name is refused: the
  // folder's length decides, not the name's.
  EXPECT_FALSE(fit_name_to_folder(deep_folder + "d", "a.bin").has_value());
  EXPECT_EQ(fit_name_to_folder("/tmp", repeat("n", 300)), repeat("n", k_name_limit));
}

// Unlike fit_name_to_folder, which gives no name here, fit_name falls back to the name as asked.
TEST(FitName, KeepsTheNameWhenTheFolderIsTooLongToFitAny) {
  const std::string deep_folder = "/" + repeat("d", k_path_room);
  EXPECT_EQ(fit_name(deep_folder, "a.bin", ReservedPaths()), std::filesystem::path(deep_folder) / "a.bin");
}

// The suffix follows the old extension instead of replacing it, so a.zip and a.iso get different
// part files.
TEST(PartPath, AppendsTheSuffixToTheLastComponent) {
  EXPECT_EQ(part_path("/dl/a.zip"), std::filesystem::path("/dl/a.zip.tov.part"));
  EXPECT_EQ(part_path("a"), std::filesystem::path("a.tov.part"));
}

struct FreeCase {
  const char* name;
  std::vector<std::string> present; // files in the folder
  // Made safe before the search, so "../x.zip" becomes ".._x.zip" and an empty name becomes
  // "download".
  std::string asked;
  std::string expected;
};

class FreeName : public testing::TestWithParam<FreeCase> {};

TEST_P(FreeName, GivesTheFirstFreeVariant) {
  test::TempDir dir;
  for (const auto& file : GetParam().present)
    test::write_file(dir / file, "x");
  EXPECT_EQ(free_name(dir.path(), GetParam().asked, ReservedPaths()), dir / GetParam().expected);
}

// A variant is free only if the file, its part file and its state file are all absent: with a.zip,
// a (1).zip and the part file of a (2).zip present, the search ends at 3. The counter goes before
// the last full stop, unless that is the first character. Letter case counts here, unlike in the
// search by stem, so the case with A.zip needs a file system that tells the two apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, FreeName,
    testing::Values(
        FreeCase{"free_as_asked", {}, "a.zip", "a.zip"},
        FreeCase{"existing_file", {"a.zip"}, "a.zip", "a (1).zip"},
        FreeCase{"part_file_only", {"a.zip.tov.part"}, "a.zip", "a (1).zip"},
        FreeCase{"state_file_only", {"a.zip.tov.json"}, "a.zip", "a (1).zip"},
        FreeCase{"counter_goes_on", {"a.zip", "a (1).zip", "a (2).zip.tov.part"}, "a.zip", "a (3).zip"},
        FreeCase{"last_full_stop_splits", {"archive.tar.gz"}, "archive.tar.gz", "archive.tar (1).gz"},
        FreeCase{"leading_full_stop_is_stem", {".profile"}, ".profile", ".profile (1)"},
        FreeCase{"no_extension", {"README"}, "README", "README (1)"},
        FreeCase{"letter_case_counts", {"A.zip"}, "a.zip", "a.zip"},
        FreeCase{"traversal_stays_in_the_folder", {}, "../x.zip", ".._x.zip"},
        FreeCase{"empty_name", {}, "", "download"}),
    [](const auto& info) { return info.param.name; });

TEST(FreeName, AFolderOrALinkAtAnyOfTheThreeNamesTakesTheName) {
  test::TempDir dir;
  std::filesystem::create_directory(dir / "a.zip");
  // The links point to nothing. A check that follows links would report these names as absent, so
  // the link itself has to be looked at.
  std::filesystem::create_symlink(dir / "nowhere", dir / "b.zip");
  std::filesystem::create_symlink(dir / "nowhere", dir / "c.zip.tov.part");
  std::filesystem::create_symlink(dir / "nowhere", dir / "d.zip.tov.json");
  for (const char* name : {"a", "b", "c", "d"})
    EXPECT_EQ(free_name(dir.path(), std::string(name) + ".zip", ReservedPaths()),
              dir / (std::string(name) + " (1).zip"));
}

TEST(FreeName, ATargetClaimedInTheRegistryIsTaken) {
  test::TempDir dir;
  ReservedPaths reserved, elsewhere;
  // The claim lasts as long as this object holds it, and no file is created for it, so the
  // registry is the only thing that makes the name taken.
  auto claim = reserved.reserve(dir / "a.zip");
  ASSERT_TRUE(claim.has_value());
  EXPECT_TRUE(path_is_taken(dir / "a.zip", reserved));
  EXPECT_EQ(free_name(dir.path(), "a.zip", reserved), dir / "a (1).zip");
  // Another program's registry knows nothing of the claim.
  EXPECT_FALSE(path_is_taken(dir / "a.zip", elsewhere));
  claim.reset();
  EXPECT_FALSE(path_is_taken(dir / "a.zip", reserved));
}

// The system reads a path up to a NUL, so in such a folder every name seems
// taken; the search gives up instead of counting on for ever.
TEST(FreeName, ASearchWhereEveryNameIsTakenGivesUp) {
  test::TempDir dir;
  // The length is given because a plain literal would end at the NUL and add nothing to the path.
  const std::filesystem::path cut = dir.path().native() + std::string("\0y", 2);
  EXPECT_EQ(free_name(cut, "plain.txt", ReservedPaths()), std::nullopt);
  // The empty result of the search is passed on; the fallback to the name as asked is for folders
  // that are too long, not for this case.
  EXPECT_EQ(fit_name(cut, "plain.txt", ReservedPaths()), std::nullopt);
}

// Each leading full stop becomes one underscore, so "..bashrc" gives two and the length stays the
// same. Full stops further on are kept, even one at the end.
TEST(VisibleName, LeadingFullStopsBecomeUnderscores) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {".profile", "_profile"},
      {"..bashrc", "__bashrc"},
      {".a.b", "_a.b"},
      {"report.pdf", "report.pdf"},
      {"a.", "a."},
      {"download", "download"},
  };
  for (auto [name, visible] : cases) {
    EXPECT_EQ(visible_name(name), visible) << name;
    EXPECT_FALSE(is_hidden_name(visible_name(name))) << name;
  }
}

// Entries that cannot be looked up count as absent, so the first variant is returned without a
// counter and without an error.
TEST(FreeName, AnUnreadableFolderCountsAsEmpty) {
  EXPECT_EQ(free_name("/nonexistent-tov-folder", "a.zip", ReservedPaths()),
            std::filesystem::path("/nonexistent-tov-folder/a.zip"));
}

} // namespace
} // namespace tov::naming
