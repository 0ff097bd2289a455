// Header fields: lookup without letter case, replacement, and what may be sent.

#include <gtest/gtest.h>

#include "engine/http/headers.hpp"

namespace tov::http {
namespace {

// Names match in any letter case throughout. With two cookies stored, get gives the first and
// get_all both in order, while set leaves a single field in place of the two.
TEST(HeaderMap, LookupReplaceRemove) {
  HeaderMap headers{{"Set-Cookie", "a=1"}, {"Content-Type", "text/plain"}, {"set-cookie", "b=2"}};
  EXPECT_EQ(headers.get("SET-COOKIE"), "a=1");
  EXPECT_EQ(headers.get_all("Set-Cookie"), (std::vector<std::string_view>{"a=1", "b=2"}));
  headers.set("SET-COOKIE", "c=3");
  EXPECT_EQ(headers.get_all("set-cookie"), (std::vector<std::string_view>{"c=3"}));
  EXPECT_EQ(headers.remove("content-type"), 1u);
  EXPECT_FALSE(headers.contains("Content-Type"));
  EXPECT_EQ(headers.get("Missing"), std::nullopt);
}

// An empty value is valid but an empty name is not. Values may hold tabs and bytes above ASCII
// such as 0xE9; line breaks and other control characters are refused. The explicit length 3 is
// needed because a literal would otherwise end at its NUL.
TEST(HeaderValidity, NamesAndValues) {
  EXPECT_TRUE(is_valid_header_name("X-Custom_1.~"));
  for (std::string_view bad : {"", "X Y", "X:Y", "X\r", "Ü"})
    EXPECT_FALSE(is_valid_header_name(bad)) << bad;
  EXPECT_TRUE(is_valid_header_value(""));
  EXPECT_TRUE(is_valid_header_value("a\tb c \xE9"));
  for (std::string_view bad :
       {std::string_view("a\r\nb"), std::string_view("a\nb"), std::string_view("a\0b", 3),
        std::string_view("a\x7f"), std::string_view("\x1b")})
    EXPECT_FALSE(is_valid_header_value(bad));
}

} // namespace
} // namespace tov::http
