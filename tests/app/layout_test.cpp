/*
 * Checks how the download list's column layout is read from JSON and written back. The default
 * layout is compared with a stored fixture, and changed layouts go through text and back to show
 * what survives and what is replaced. A table of small documents then pins which input is accepted
 * and the exact message for each refusal. Widths are 32-bit floats, which decides both how they
 * are printed and how large they may be.
 */
#include "app/model/layout.hpp"

#include <limits>
#include <ostream>

#include <gtest/gtest.h>

#include "model_support.hpp"

namespace tov::model {
namespace {

using test::CaseName;
using test::fixture;
using test::refusal;
using test::written;

TEST(ListLayout, DefaultLayout) {
  const Layout layout = default_layout();
  EXPECT_EQ(written(layout), fixture("layout_default.json"));

  std::vector<std::string_view> titles;
  // `order` holds column numbers in display order, while `widths` goes by column number. So Q
  // stands third in the titles below, yet its width is `widths[1]`.
  for (std::uint64_t column : layout.order)
    titles.push_back(k_column_defaults[column].title);
  EXPECT_EQ(titles, (std::vector<std::string_view>{"Source", "File Name", "Q", "Size", "Status", "Time left",
                                                   "Transfer rate", "Peers", "Share ratio", "Last Try Date",
                                                   "Added", "Description", "Progress"}));
  EXPECT_FALSE(layout.visible[12]);
  EXPECT_EQ(layout.sort, std::nullopt);
  // Q is the narrowest column at start, Description the widest.
  EXPECT_EQ(*std::min_element(layout.widths.begin(), layout.widths.end()), 21.0f);
  EXPECT_EQ(layout.widths[1], 21.0f);
  EXPECT_EQ(*std::max_element(layout.widths.begin(), layout.widths.end()), 200.0f);
  EXPECT_EQ(layout.widths[7], 200.0f);
}

TEST(ListLayout, NullReadsAsNoLayout) {
  // `value()` throws on a failed read, so this shows that null is accepted and gives an empty
  // optional rather than an error.
  EXPECT_EQ(json::read<std::optional<Layout>>("null").value(), std::nullopt);
}

TEST(ListLayout, IntegerWidthIsWrittenBackAsANumberWithAFraction) {
  // `sort` is left out here and reads as no sort, the same as an explicit null.
  Layout layout =
      json::read<Layout>(R"({"order": [0], "widths": [150, 80.5, 0.1], "visible": [true]})").value();
  EXPECT_EQ(layout.widths, (std::vector<float>{150.0f, 80.5f, 0.1f}));
  EXPECT_EQ(layout.sort, std::nullopt);
  // The shortest text that reads back as the same 32-bit width: 0.1, not 0.10000000149011612.
  EXPECT_NE(written(layout).find("\"widths\": [\n    150.0,\n    80.5,\n    0.1\n  ]"), std::string::npos)
      << written(layout);
  EXPECT_EQ(json::read<Layout>(written(layout)).value(), layout);
}

TEST(ListLayout, SortedLayoutRoundTrips) {
  Layout layout = default_layout();
  layout.sort = ListSort{3, true};
  // `order` now has 12 entries against 13 widths. The round trip must keep that difference,
  // neither padding the order nor cutting the widths.
  layout.order.pop_back(); // an older order without Progress
  // 123.25 has an exact binary form, so the comparison after the round trip doesn't hinge on
  // rounding.
  layout.widths[0] = 123.25f;
  const std::string text = written(layout);
  EXPECT_NE(text.find("\"sort\": [\n    3,\n    true\n  ]"), std::string::npos) << text;
  EXPECT_EQ(json::read<Layout>(text).value(), layout);
}

TEST(ListLayout, WidthThatIsNotFiniteIsWrittenAsTheDefault) {
  Layout layout = default_layout();
  layout.widths[2] = std::numeric_limits<float>::infinity();
  // JSON has no infinity or NaN, so the writer has to put a number in their place. Index 2 belongs
  // to a column and gets that column's default, 75. The 13 columns end at index 12, so this extra
  // entry has no default of its own and falls back to the minimum width.
  layout.widths.push_back(std::numeric_limits<float>::quiet_NaN());
  Layout back = json::read<Layout>(written(layout)).value();
  EXPECT_EQ(back.widths[2], 75.0f);
  EXPECT_EQ(back.widths[13], k_min_column_width);
}

struct LayoutCase {
  std::string_view name;
  std::string_view text;
  // Either "ok" or the full error text, compared word for word, so rewording a reader's message
  // breaks these cases.
  std::string expected;
  // Found by gtest through argument-dependent lookup; a failing case then shows its JSON instead
  // of raw bytes.
  friend void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.text; }
};

class LayoutReading : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutReading, IsStrictAboutTypesOnly) {
  EXPECT_EQ(refusal<Layout>(GetParam().text), GetParam().expected);
}

// The two width limits lie on either side of the largest 32-bit float, about 3.4028235e38:
// 3.4028234e38 fits and 1e39 is refused, though a double could hold both. In the array form,
// values go by position: order, widths, visible, sort. Three are enough because sort may be
// missing, but two lack `visible` and are refused, with a message that still counts all 4
// elements.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutReading,
    testing::Values(
        LayoutCase{"sort_column_and_flag", R"({"order": [], "widths": [], "visible": [], "sort": [3, true]})",
                   "ok"},
        LayoutCase{"sort_without_flag", R"({"order": [], "widths": [], "visible": [], "sort": [3]})",
                   "invalid length 1, expected a tuple of size 2"},
        LayoutCase{"sort_negative_column",
                   R"({"order": [], "widths": [], "visible": [], "sort": [-1, true]})",
                   "invalid value: integer `-1`, expected u64"},
        // Lengths and repeated columns are the list view's business.
        LayoutCase{"order_without_progress",
                   R"({"order": [9, 0, 1, 2, 3, 4, 5, 10, 11, 6, 8, 7], "widths": [1],)"
                   R"( "visible": [false, true], "sort": null})",
                   "ok"},
        LayoutCase{"order_repeating_a_column", R"({"order": [0, 0], "widths": [], "visible": []})", "ok"},
        LayoutCase{"missing_order", R"({"widths": [], "visible": []})", "missing field `order`"},
        LayoutCase{"missing_visible", R"({"order": [], "widths": []})", "missing field `visible`"},
        LayoutCase{"null_width", R"({"order": [], "widths": [null], "visible": []})",
                   "invalid type: null, expected f32"},
        LayoutCase{"text_width", R"({"order": [], "widths": ["80"], "visible": []})",
                   "invalid type: string \"80\", expected f32"},
        LayoutCase{"width_beyond_32_bits", R"({"order": [], "widths": [1e39], "visible": []})",
                   "invalid value: a number beyond the range of f32, expected f32"},
        LayoutCase{"width_largest_32_bit", R"({"order": [], "widths": [3.4028234e38], "visible": []})", "ok"},
        LayoutCase{"visible_as_number", R"({"order": [], "widths": [], "visible": [1]})",
                   "invalid type: integer `1`, expected a boolean"},
        LayoutCase{"duplicate_key", R"({"order": [], "order": [], "widths": [], "visible": []})",
                   "duplicate field `order`"},
        LayoutCase{"array_form", R"([[0], [150], [true]])", "ok"},
        LayoutCase{"array_form_without_visible", R"([[0], [150]])",
                   "invalid length 2, expected struct Layout with 4 elements"}),
    CaseName{});

} // namespace
} // namespace tov::model
