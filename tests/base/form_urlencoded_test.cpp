#include "base/form_urlencoded.hpp"

#include <gtest/gtest.h>

namespace tov::url::form_urlencoded {
namespace {

TEST(FormUrlencoded, ParseSplitsDecodesAndSkipsEmptyPieces) {
  const std::pair<std::string_view, Pairs> cases[] = {
      {"", {}},
      {"a=b&c=d", {{"a", "b"}, {"c", "d"}}},
      {"&&a=1&&", {{"a", "1"}}},
      {"flag", {{"flag", ""}}},
      {"=only", {{"", "only"}}},
      {"a=b=c", {{"a", "b=c"}}},
      {"a+b=c%20d+%2B", {{"a b", "c d +"}}},
      {"n=%E2%82%AC&n=%e2%82%ac", {{"n", "\u20AC"}, {"n", "\u20AC"}}},
      {"bad=%FF%C3", {{"bad", "\uFFFD\uFFFD"}}},
      {"raw=\xFF", {{"raw", "\uFFFD"}}},
      {"pct=%zz%", {{"pct", "%zz%"}}},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(parse(input), expected) << input;
}

TEST(FormUrlencoded, SerializeEncodesAllButTheUnreservedFew) {
  EXPECT_EQ(serialize({}), "");
  EXPECT_EQ(serialize({{"", ""}}), "=");
  EXPECT_EQ(serialize({{"a b", "c+d"}, {"e", "*-._~!'()"}}), "a+b=c%2Bd&e=*-._%7E%21%27%28%29");
  EXPECT_EQ(serialize({{"k", "&=?#/%"}}), "k=%26%3D%3F%23%2F%25");
  EXPECT_EQ(serialize({{"\u20AC", "\xFF"}}), "%E2%82%AC=%FF");
}

TEST(FormUrlencoded, RoundTripKeepsNamesValuesAndOrder) {
  const Pairs pairs = {{"z", "1"}, {"a b", "x&y=z"}, {"z", ""}, {"\u00E9t\u00E9", "100% + more"}};
  EXPECT_EQ(parse(serialize(pairs)), pairs);
}

} // namespace
} // namespace tov::url::form_urlencoded
