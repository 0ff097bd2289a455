#include "engine/naming.hpp"

#include <ostream>

#include <gtest/gtest.h>

namespace tov::naming {
namespace {

struct Case {
  std::string_view name;
  std::string text;
  std::string expected;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.text; }
};

class SafeFileNames : public testing::TestWithParam<Case> {};

TEST_P(SafeFileNames, FollowTheWindowsRules) {
  EXPECT_EQ(safe_file_name(GetParam().text), GetParam().expected);
}

std::string letters(std::size_t n) {
  return std::string(n, 'a');
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SafeFileNames,
    testing::Values(
        Case{"empty", "", "download"}, Case{"spaces", "   ", "download"}, Case{"dots", "...", "download"},
        Case{"reserved", "a<b>:c.txt", "a_b__c.txt"}, Case{"all_reserved", "<>:\"/\\|?*", "_________"},
        Case{"trailing_dot", "report.pdf.", "report.pdf"},
        Case{"dots_and_spaces_mixed", "report . .", "report"}, Case{"spaces_around", " name ", "name"},
        Case{"tab_at_end", "name\t", "name_"}, Case{"control_characters", "a\x01\x7F\xC2\x85z", "a___z"},
        Case{"zero_width_space", "a\u200Bb\uFEFF", "ab"},
        Case{"no_break_space_inside", "two\u00A0words", "two\u00A0words"},
        Case{"no_break_space_at_ends", "\u00A0x\u3000", "x"}, Case{"device_con", "con", "_con"},
        Case{"device_with_extension", "Con.txt", "_Con.txt"},
        Case{"device_lpt1", "LPT1.tar.gz", "_LPT1.tar.gz"},
        Case{"device_superscript", "com\u00B2", "_com\u00B2"}, Case{"device_conout", "CONOUT$", "_CONOUT$"},
        Case{"not_device_com10", "COM10", "COM10"}, Case{"not_device_console", "console.txt", "console.txt"},
        Case{"not_device_space", "CON .txt", "CON .txt"}, Case{"not_utf8", "caf\xE9.txt", "caf\uFFFD.txt"},
        Case{"long_name_keeps_extension", letters(300) + ".mp4", letters(226) + ".mp4"},
        Case{"long_extension_is_stem", letters(300) + "." + letters(17), letters(230)},
        Case{"leading_dot_is_no_extension", "." + letters(300), "." + letters(229)}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(CutName, DropsTrailingDotsAndSpacesOfTheStem) {
  EXPECT_EQ(cut_name("abc .def.zip", 9), "abc.zip");
  EXPECT_EQ(cut_name("short.txt", 230), "short.txt");
}

TEST(CutName, CharacterAboveBmpCountsTwoAndIsNeverSplit) {
  const std::string emoji = "\U0001F600";
  EXPECT_EQ(utf16_len(emoji), 2u);
  EXPECT_EQ(utf16_len("a" + emoji + "b"), 4u);
  // 3 units of room: "a" (1) + the emoji (2) fit, "b" does not.
  EXPECT_EQ(cut_name("a" + emoji + "bc", 3), "a" + emoji);
  // 2 units: the emoji does not fit after "a" and is not split.
  EXPECT_EQ(cut_name("a" + emoji + "bc", 2), "a");
  std::string many;
  for (int i = 0; i < 200; ++i)
    many += emoji;
  EXPECT_EQ(utf16_len(safe_file_name(many)), 230u);
}

} // namespace
} // namespace tov::naming
