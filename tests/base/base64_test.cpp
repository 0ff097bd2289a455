#include "base/base64.hpp"

#include <gtest/gtest.h>

namespace tov::base64 {
namespace {

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(encode(bytes), text);
    EXPECT_EQ(decode(text), std::string(bytes)) << text;
  }
}

TEST(Base64, EveryByteValueRoundTrips) {
  std::string all;
  for (int i = 0; i < 256; ++i)
    all += static_cast<char>(i);
  for (std::size_t length = 0; length <= all.size(); length += 37) {
    std::string bytes = all.substr(0, length);
    std::string text = encode(bytes);
    EXPECT_EQ(text.size() % 4, 0u);
    EXPECT_EQ(decode(text), bytes);
  }
}

TEST(Base64, RefusesTextThatIsNotCanonical) {
  const char* cases[] = {
      "Zg",        // unpadded
      "Zg=",       // short padding
      "Zh==",      // bits left over after the last byte
      "Zm9=",      // the same with one pad
      "Z===",      // too much padding
      "====",      // nothing but padding
      "Zg==Zg==",  // padding in the middle
      "Zm9v YmFy", // white space
      "Zm9v\n",    // line break
      "-_8=",      // the URL alphabet
      "Zm9vYmFy=", // a stray pad
  };
  for (const char* text : cases)
    EXPECT_EQ(decode(text), std::nullopt) << text;
}

} // namespace
} // namespace tov::base64
