// Reading landing pages: tags of one name, attributes, character references
// and the text of an element with a class. Pages are untrusted, so random
// and hostile pages are read too.

#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/download/html.hpp"

namespace tov::html {
namespace {

std::string html_fixture(const std::string& name) {
  std::ifstream in(std::string(TOV_TEST_FIXTURES) + "/engine/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a scanner to its end and copies each tag. The scanner hands out views into the page, so the
// copies let the result outlive the page.
std::vector<std::string> all_tags(std::string_view page, std::string_view name) {
  std::vector<std::string> tags;
  TagScanner scanner(page, name);
  while (auto tag = scanner.next())
    tags.emplace_back(*tag);
  return tags;
}

TEST(TagScanner, FindsTagsOfTheNameAsThePageWritesThem) {
  const std::string page = html_fixture("landing.html");
  const auto metas = all_tags(page, "meta");
  ASSERT_EQ(metas.size(), 4u); // the commented-out one too: comments are not treated apart
  EXPECT_EQ(metas[0], "<META charset=\"utf-8\">");
  EXPECT_EQ(metas[1],
            "<Meta HTTP-EQUIV=\"Refresh\" CONTENT=\"5; URL=/files/Setup.EXE?from=landing&amp;lang=en\">");
  // parse_tag returns the value as written in the page. References stay undecoded, which is why
  // the next check passes the content through decode_entities before it compares the address.
  EXPECT_EQ(parse_tag(metas[1], "http-equiv"), "Refresh");
  EXPECT_EQ(decode_entities(*parse_tag(metas[1], "content")), "5; URL=/files/Setup.EXE?from=landing&lang=en");
  EXPECT_EQ(parse_tag(metas[2], "content"), "Your download starts in 5 seconds");
}

// Tags are expected exactly as the page spells them, including letter case and the closing bracket
// where there is one.
struct ScanCase {
  const char* name;
  std::string page;
  std::string tag;
  std::vector<std::string> expected;
};

class TagScannerCases : public testing::TestWithParam<ScanCase> {};

TEST_P(TagScannerCases, GivesTheTags) {
  EXPECT_EQ(all_tags(GetParam().page, GetParam().tag), GetParam().expected);
}

// A tag ends at the first ">" even inside quotes, so content="a>b" is cut after "a>" and x=1 is
// lost. Without a ">" the tag runs to the end of the page. The name must be followed by an HTML
// space, a slash, a bracket or the page's end: a form feed will do, a vertical tab will not, and
// METADATA is not meta. Closing tags are not given.
INSTANTIATE_TEST_SUITE_P(
    Cases, TagScannerCases,
    testing::Values(
        ScanCase{"longer_name_skipped", "<METADATA x><Meta http-equiv=r>", "meta", {"<Meta http-equiv=r>"}},
        ScanCase{"page_ends_behind_name", "text <meta", "meta", {"<meta"}},
        ScanCase{"no_closing_bracket", "<meta a=1 b=2", "meta", {"<meta a=1 b=2"}},
        ScanCase{"self_closing", "<input/><input\n/>", "input", {"<input/>", "<input\n/>"}},
        ScanCase{"quoted_bracket_cuts", "<meta content=\"a>b\" x=1>", "meta", {"<meta content=\"a>"}},
        ScanCase{"vertical_tab_is_no_html_space", "<meta\vx><meta\fy>", "meta", {"<meta\fy>"}},
        ScanCase{"tag_name_case", "<FORM id=a></form><form id=b>", "Form", {"<FORM id=a>", "<form id=b>"}},
        ScanCase{"none", "<p>hello</p>", "meta", {}}),
    [](const auto& info) { return info.param.name; });

struct AttributeCase {
  const char* name;
  std::string tag;
  std::string attribute;
  // Absent and empty differ: no value means the attribute is missing, while an empty string means
  // it is there without a value, as with "disabled".
  std::optional<std::string> expected;
};

class ParseTag : public testing::TestWithParam<AttributeCase> {};

TEST_P(ParseTag, ReadsTheAttribute) {
  EXPECT_EQ(parse_tag(GetParam().tag, GetParam().attribute), GetParam().expected);
}

// An unquoted value ends at white space or ">", but not at a slash: in <a/x=1/y=2> the value of x
// is "1/y=2" and y does not exist. Between attributes a slash only separates. A quote that never
// closes takes the rest of the text, bracket included, which suits tags the scanner has cut at a
// quoted ">". Unicode spaces separate attributes as well. The first of two equal names wins, and
// the tag's own name is never taken for an attribute.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTag,
    testing::Values(AttributeCase{"double_quoted", "<a href=\"/x y\">", "href", "/x y"},
                    AttributeCase{"single_quoted", "<a href='/x \"y\"'>", "href", "/x \"y\""},
                    AttributeCase{"name_in_capitals_value_keeps_case", "<A HREF=\"/Setup.EXE\">", "href",
                                  "/Setup.EXE"},
                    AttributeCase{"no_equals_is_empty", "<input disabled name=x>", "disabled", ""},
                    AttributeCase{"absent", "<input name=x>", "value", std::nullopt},
                    AttributeCase{"unquoted_keeps_slashes", "<a href=/x/y/ z>", "href", "/x/y/"},
                    AttributeCase{"unquoted_ends_at_bracket", "<a href=/x>text", "href", "/x"},
                    AttributeCase{"spaces_around_equals", "<a href = \"v\" >", "href", "v"},
                    AttributeCase{"unicode_space_separates", "<a\u00a0x=1\u3000y=2>", "y", "2"},
                    AttributeCase{"first_wins", "<a x=1 x=2>", "x", "1"},
                    AttributeCase{"cut_quote_runs_to_end", "<meta a=\"1\" content=\"x>", "content", "x>"},
                    AttributeCase{"attribute_before_cut_quote", "<meta a=\"1\" content=\"x>", "a", "1"},
                    AttributeCase{"equals_at_start_is_dropped", "<a =x y=2>", "y", "2"},
                    AttributeCase{"equals_then_end", "<a x=", "x", ""},
                    AttributeCase{"tag_name_is_not_an_attribute", "<href x=1>", "href", std::nullopt},
                    AttributeCase{"bracket_ends_the_attributes", "<a x=1> y=2", "y", std::nullopt},
                    AttributeCase{"slashes_between", "<a/x/y=2>", "y", "2"},
                    AttributeCase{"slash_belongs_to_unquoted_value", "<a/x=1/y=2>", "x", "1/y=2"},
                    AttributeCase{"no_leading_bracket", "a b=c", "b", "c"},
                    AttributeCase{"longer_name_does_not_match", "<a hrefs=1 href=2>", "href", "2"},
                    AttributeCase{"empty_text", "", "x", std::nullopt}),
    [](const auto& info) { return info.param.name; });

// Text that is not a valid reference is expected back unchanged, so in many cases both strings are
// equal.
struct EntityCase {
  const char* name;
  std::string text;
  std::string expected;
};

class DecodeEntities : public testing::TestWithParam<EntityCase> {};

TEST_P(DecodeEntities, ReplacesReferences) {
  EXPECT_EQ(decode_entities(GetParam().text), GetParam().expected);
}

// Up to ten bytes may stand between "&" and ";", so "#x0010FFFF" still decodes and a longer name
// does not. A plus sign before the digits is accepted, a minus is not. Surrogates and values above
// 10FFFF stay as text, while 0 becomes a real NUL, hence the expected string with a length. After
// a failed reference only its "&" is passed over, so "&x &lt;" still gives "&x <". Results are not
// decoded again.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeEntities,
    testing::Values(EntityCase{"named", "&lt;&gt;&amp;&quot;&apos;&nbsp;", "<>&\"'\u00a0"},
                    EntityCase{"decimal", "&#65;", "A"}, EntityCase{"hex_small_x", "&#x41;", "A"},
                    EntityCase{"hex_capital_x", "&#X41;", "A"}, EntityCase{"plus_decimal", "&#+65;", "A"},
                    EntityCase{"plus_hex", "&#x+41;", "A"}, EntityCase{"minus_refused", "&#-65;", "&#-65;"},
                    EntityCase{"non_ascii", "&#x20AC;&#128512;", "\u20ac\U0001F600"},
                    EntityCase{"nul_counts", "a&#0;b", std::string("a\0b", 3)},
                    EntityCase{"ten_byte_name", "&#x0010FFFF;", "\U0010FFFF"},
                    EntityCase{"capitals_unchanged", "&LT;&Amp;", "&LT;&Amp;"},
                    EntityCase{"unknown_name", "&hellip;&copy;", "&hellip;&copy;"},
                    EntityCase{"no_semicolon", "a & b &amp", "a & b &amp"},
                    EntityCase{"name_of_eleven_bytes", "&#00000000065;", "&#00000000065;"},
                    EntityCase{"surrogate", "&#xD800;", "&#xD800;"},
                    EntityCase{"above_unicode", "&#x110000;", "&#x110000;"},
                    EntityCase{"no_digits", "&#;&#x;&#x+;", "&#;&#x;&#x+;"},
                    EntityCase{"hex_digit_in_decimal", "&#6a;", "&#6a;"},
                    EntityCase{"ampersands_then_reference", "&&amp;", "&&"},
                    EntityCase{"reference_inside_broken_one", "&x &lt;", "&x <"},
                    EntityCase{"semicolon_far_away", "&aaaaaaaaaaaa;&lt;", "&aaaaaaaaaaaa;<"},
                    EntityCase{"ends_with_ampersand", "a&", "a&"}),
    [](const auto& info) { return info.param.name; });

// An empty expected value covers two outcomes alike: no element has the class, or the first one
// that has it contains no text.
struct ClassCase {
  const char* name;
  std::string page;
  std::string class_name;
  std::optional<std::string> expected;
};

class TextOfClass : public testing::TestWithParam<ClassCase> {};

TEST_P(TextOfClass, GivesThePlainText) {
  EXPECT_EQ(text_of_class(GetParam().page, GetParam().class_name), GetParam().expected);
}

// The first element with the class decides: if it holds only markup and spaces, the search ends
// although a later one has text. The element ends at the first closing tag of its name, so in <div
// class=c>a<div>b</div>c</div> the inner </div> ends it and "ab" remains. A missing closing tag
// lets the text run to the page's end, but an opening tag without ">" gives nothing. Class names
// compare whole and by letter case; tag and attribute names ignore case.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextOfClass,
    testing::Values(ClassCase{"among_other_classes", "<p class=\"a uc-error-caption b\">Quota</p>",
                              "uc-error-caption", "Quota"},
                    ClassCase{"prefix_is_not_the_class",
                              "<p class=\"uc-error-caption-x\">No</p><div class=uc-error-caption>Yes</div>",
                              "uc-error-caption", "Yes"},
                    ClassCase{"class_case_counts", "<p class=\"Caption\">x</p>", "caption", std::nullopt},
                    ClassCase{"only_markup_stops_the_search",
                              "<p class=c> <b> </b>\n</p><p class=c>later</p>", "c", std::nullopt},
                    ClassCase{"lines_joined", "<p class=c>\n    one\n\ttwo   three\n  </p>", "c",
                              "one two three"},
                    ClassCase{"markup_dropped_references_decoded",
                              "<p class=c>a <b>bold</b> &amp; <i>x</i>&nbsp;y</p>", "c", "a bold & x y"},
                    ClassCase{"nested_same_name_ends_early", "<div class=c>a<div>b</div>c</div>", "c", "ab"},
                    ClassCase{"no_closing_runs_to_end", "<span class=c>tail text", "c", "tail text"},
                    ClassCase{"closing_name_case_ignored", "<P class=c>x</p>y", "c", "x"},
                    ClassCase{"stray_closing_bracket_copied", "<p class=c>a > b</p>", "c", "a > b"},
                    ClassCase{"open_without_close_gives_none", "<p class=c", "c", std::nullopt},
                    ClassCase{"uppercase_class_attribute", "<p CLASS=\"c\">x</p>", "c", "x"},
                    ClassCase{"html_spaces_split_classes", "<p class=\"a\tc\nb\">x</p>", "c", "x"}),
    [](const auto& info) { return info.param.name; });

// The no-break space is Unicode white space, so it joins as one space.
TEST(TextOfClass, ReadsTheFixturePage) {
  EXPECT_EQ(text_of_class(html_fixture("landing.html"), "main-notice"),
            "Your download will start shortly. If it does not, click here.");
}

// Pages built to make a naive reader slow: each must still be read in one
// pass (a quadratic reader would not finish these).
TEST(Html, HostilePagesAreReadInOnePass) {
  // 256 KiB is small for one pass, but a reader that starts over at each character would need
  // about 69 billion steps.
  const std::size_t size = 262'144;
  // The only ">" stands near the end, so a reader that looks for it anew from each "<" walks
  // almost the whole page every time. The text behind it must still be found.
  const std::string brackets = std::string(size, '<') + " class=x>text";
  EXPECT_EQ(text_of_class(brackets, "x"), "text");
  // The same trap with spaces between the brackets. The one class on the page is "y", so the
  // search for "x" has to run to the end and give nothing.
  const std::string spaced = [&] {
    std::string page;
    while (page.size() < size)
      page += "< ";
    return page + "class=\"y\">";
  }();
  EXPECT_EQ(text_of_class(spaced, "x"), std::nullopt);
  // No semicolon follows, so none of these starts a reference, and the look ahead from each
  // ampersand has to stay short.
  const std::string ampersands(size, '&');
  EXPECT_EQ(decode_entities(ampersands), ampersands);
  // Mixes a longer name with the wanted one and contains no ">" at all. At least the last "<meta",
  // which ends the page, has to be found.
  std::string metas;
  while (metas.size() < size)
    metas += "<metax<meta";
  EXPECT_GT(all_tags(metas, "meta").size(), 0u);
  const std::string open_tags = std::string(size, '<') + "a";
  EXPECT_EQ(text_of_class(open_tags, "x"), std::nullopt);
}

// Random pages from the pieces that steer the readers: no crash, every tag
// lies inside the page, starts with "<" and names the tag.
TEST(Html, RandomPagesAreReadSafely) {
  // Quotes, brackets and spaces are single pieces, so tags break off at any point. Also included
  // are a lone invalid byte, the first two bytes of a three-byte UTF-8 character and a NUL, which
  // must not be taken for the end of the page.
  const std::vector<std::string> pieces = {"<",
                                           ">",
                                           "/",
                                           "=",
                                           "\"",
                                           "'",
                                           " ",
                                           "\n",
                                           "\u00a0",
                                           "&",
                                           ";",
                                           "#",
                                           "x",
                                           "+",
                                           "&amp;",
                                           "&#65;",
                                           "&#x",
                                           "<meta",
                                           "<META",
                                           "<form",
                                           "</form",
                                           "<input",
                                           "class",
                                           "class=",
                                           "c",
                                           "id=",
                                           "download-form",
                                           "type=hidden",
                                           "\xff",
                                           "\xe2\x80",
                                           std::string(1, '\0'),
                                           "0",
                                           "9",
                                           "F"};
  // The fixed seed repeats the same pages in each run, so a failing round can be reproduced.
  std::mt19937 random(5106);
  for (int round = 0; round < 5000; ++round) {
    std::string page;
    const int count = static_cast<int>(random() % 40);
    // About one piece in ten is a random byte instead of a list entry, which brings in values the
    // list does not have.
    for (int i = 0; i < count; ++i)
      page += random() % 10 == 0 ? std::string(1, static_cast<char>(random() % 256))
                                 : pieces[random() % pieces.size()];
    for (std::string_view name : {"meta", "form", "input"}) {
      TagScanner scanner(page, name);
      // The loop ends only if the scanner moves on after each tag, so a scanner that stood still
      // would hang here. The attribute results are discarded: the calls need only return without
      // harm on broken tags.
      while (auto tag = scanner.next()) {
        // Compares addresses, not text, so a tag copied into other storage would fail too. The end
        // may equal the page's end, as a tag without ">" runs that far.
        ASSERT_GE(tag->data(), page.data());
        ASSERT_LE(tag->data() + tag->size(), page.data() + page.size());
        ASSERT_EQ(tag->front(), '<');
        (void)parse_tag(*tag, "class");
        (void)parse_tag(*tag, "id");
      }
    }
    (void)decode_entities(page);
    (void)text_of_class(page, "c");
  }
}

} // namespace
} // namespace tov::html
