// The ASCII helpers against the C library's own classes, over every byte:
// nothing outside ASCII may count as a letter, digit or space.
#include <cctype>
#include <vector>

#include <gtest/gtest.h>

#include "base/ascii.hpp"
#include "base/url.hpp"

namespace tov {
namespace {

TEST(Ascii, AgreesWithTheCLocaleOnEveryByte) {
  for (int i = 0; i < 256; ++i) {
    const char c = static_cast<char>(i);
    const bool ascii = i < 0x80;
    SCOPED_TRACE(i);
    EXPECT_EQ(ascii::is_space(c), ascii && std::isspace(i));
    EXPECT_EQ(ascii::is_digit(c), ascii && std::isdigit(i));
    EXPECT_EQ(ascii::is_alpha(c), ascii && std::isalpha(i));
    EXPECT_EQ(ascii::lower(c), ascii ? static_cast<char>(std::tolower(i)) : c);
    EXPECT_EQ(ascii::upper(c), ascii ? static_cast<char>(std::toupper(i)) : c);
    EXPECT_EQ(ascii::is_visible_or_tab(std::string_view(&c, 1)), i == '\t' || (ascii && std::isprint(i)));
    const int hex = ascii::hex_value(c);
    EXPECT_EQ(hex >= 0, ascii && std::isxdigit(i));
    if (hex >= 0) {
      EXPECT_EQ(ascii::k_lower_hex[hex], static_cast<char>(std::tolower(i)));
      EXPECT_EQ(ascii::k_upper_hex[hex], static_cast<char>(std::toupper(i)));
    }
  }
}

TEST(Ascii, HexOfEveryByteReadsBack) {
  EXPECT_EQ(ascii::encode_hex(std::vector<std::uint8_t>{0x00, 0x0f, 0xa0, 0xff}), "000fa0ff");
  EXPECT_EQ(ascii::encode_hex({}), "");
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t byte = static_cast<std::uint8_t>(i);
    const std::string text = ascii::encode_hex(std::span(&byte, 1));
    ASSERT_EQ(text.size(), 2U);
    EXPECT_EQ(ascii::hex_value(text[0]) * 16 + ascii::hex_value(text[1]), i);
  }
}

TEST(UrlSignIn, PasswordOrBothLeaveTheRestAsItWas) {
  struct Case {
    const char* address;
    const char* without_password;
    const char* without_credentials;
  };
  for (const Case& c : {
           Case{"ftp://ann:s3cret@example.com:2121/a/b?q#f", "ftp://ann@example.com:2121/a/b?q#f",
                "ftp://example.com:2121/a/b?q#f"},
           Case{"https://:pw@example.com/", "https://example.com/", "https://example.com/"},
           Case{"https://ann@example.com/", "https://ann@example.com/", "https://example.com/"},
           Case{"mailto:ann@example.com", "mailto:ann@example.com", "mailto:ann@example.com"},
       }) {
    auto address = url::Url::parse(c.address);
    ASSERT_TRUE(address) << c.address;
    EXPECT_EQ(address->without_password().serialize(), c.without_password);
    EXPECT_EQ(address->without_credentials().serialize(), c.without_credentials);
  }
}

} // namespace
} // namespace tov
