// The two trims every text field, header, feed and FTP reply goes through:
// each case is a set of characters some caller relies on being cut (or
// kept), with what both trims make of it.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/white_space.hpp"

namespace tov {
namespace {

struct TrimCase {
  std::string_view name;
  std::string_view text;
  std::string_view unicode; // text::trim
  std::string_view ascii;   // text::trim_ascii
};

const TrimCase k_cases[] = {
    // Button labels and the DNS window's fields: spaces and tabs.
    {"spaces_and_tabs", " \t a b\t ", "a b", "a b"},
    // Proxy settings and language codes: every ASCII space.
    {"every_ascii_space", "\r\n\f\v de \v\f\n\r", "de", "de"},
    // FTP feature lines keep their CR until trimmed.
    {"trailing_carriage_return", " MDTM\r", "MDTM", "MDTM"},
    {"only_white_space", " \t\r\n\f\v", "", ""},
    {"empty", "", "", ""},
    {"inner_white_space_stays", "a \t\r\nb", "a \t\r\nb", "a \t\r\nb"},
    // Feed titles, video and gallery addresses, renderer names: Unicode
    // spaces too (no-break, next line, ideographic), which header values keep.
    {"unicode_spaces", "\xc2\xa0\xc2\x85title\xe3\x80\x80", "title", "\xc2\xa0\xc2\x85title\xe3\x80\x80"},
    {"line_separator", "\xe2\x80\xa8x\xe2\x80\xa9", "x", "\xe2\x80\xa8x\xe2\x80\xa9"},
    // Not white space: the zero-width space, a bare byte that is no UTF-8.
    {"zero_width_space_stays", "\xe2\x80\x8bx\xe2\x80\x8b", "\xe2\x80\x8bx\xe2\x80\x8b",
     "\xe2\x80\x8bx\xe2\x80\x8b"},
    {"broken_utf8_stays", " \xff \xa0 ", "\xff \xa0", "\xff \xa0"},
};

class Trim : public testing::TestWithParam<TrimCase> {};

TEST_P(Trim, CutsTheCallersCharactersAtBothEnds) {
  const TrimCase& c = GetParam();
  EXPECT_EQ(text::trim(c.text), c.unicode);
  EXPECT_EQ(text::trim_ascii(c.text), c.ascii);
  // What is left is a view into the text, never a copy.
  const std::string_view kept = text::trim(c.text);
  if (!kept.empty()) {
    EXPECT_TRUE(kept.data() >= c.text.data() && kept.data() + kept.size() <= c.text.data() + c.text.size());
  }
  // Trimming twice changes nothing more.
  EXPECT_EQ(text::trim(kept), kept);
  EXPECT_EQ(text::trim_ascii(text::trim_ascii(c.text)), c.ascii);
}

INSTANTIATE_TEST_SUITE_P(WhiteSpace, Trim, testing::ValuesIn(k_cases),
                         [](const testing::TestParamInfo<TrimCase>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
} // namespace tov
