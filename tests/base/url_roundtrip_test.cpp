// Properties that must hold for any input, checked on many generated
// addresses built from the characters the parser treats specially.

#include "base/url.hpp"

#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tov::url {
namespace {

std::string random_address(std::mt19937& rng) {
  static const std::vector<std::string_view> prefixes = {"http://", "https://", "file:",    "file://",
                                                         "ftp://",  "sc:",      "sc://",    "sc:/",
                                                         "ws:",     "",         "magnet:?", "blob:"};
  static const std::vector<std::string_view> pieces = {
      "a",  "B",   "0",     "9",    ".",        "..",   "%2e",  "%",      "%41",    "/",      "\\",
      ":",  "@",   "?",     "#",    "[",        "]",    "::",   " ",      "\t",     "\n",     "\x01",
      "|",  "C:",  "c|",    "xn--", "\xC3\xA9", "\x80", "\xFF", "\u200D", "\u00AD", "\u0660", "localhost",
      "0x", "255", "1.2.3", "&",    "=",        "+",    "'",    "^"};
  std::string out(prefixes[rng() % prefixes.size()]);
  const int length = static_cast<int>(rng() % 24);
  for (int i = 0; i < length; ++i)
    out += pieces[rng() % pieces.size()];
  return out;
}

TEST(UrlProperties, SerialisationsParseBackToThemselves) {
  std::mt19937 rng(20240611);
  const Url base = *Url::parse("http://user:pw@base.example:81/dir/file?q#f");
  const Url file_base = *Url::parse("file:///C:/dir/file");
  int parsed = 0;
  for (int i = 0; i < 12000; ++i) {
    const std::string input = random_address(rng);
    for (const Url* b : {static_cast<const Url*>(nullptr), &base, &file_base}) {
      const auto url = b == nullptr ? Url::parse(input) : Url::parse_with_base(input, *b);
      if (!url)
        continue;
      ++parsed;
      const auto again = Url::parse(url->serialize());
      ASSERT_TRUE(again.has_value()) << "input " << testing::PrintToString(input) << " gave "
                                     << url->serialize() << ": " << again.error().message();
      ASSERT_EQ(again->serialize(), url->serialize()) << "input " << testing::PrintToString(input);
      // Getters slice the serialisation consistently.
      ASSERT_NE(url->serialize().find(url->path()), std::string::npos);
    }
  }
  EXPECT_GT(parsed, 5000);
}

TEST(UrlProperties, ParsingIsSafeFromSeveralThreadsAtOnce) {
  // International names go through one shared IDNA instance.
  std::vector<std::thread> threads;
  std::vector<int> ok(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &ok] {
      for (int i = 0; i < 200; ++i) {
        const auto url = Url::parse("https://b\u00FCcher" + std::to_string(t * 1000 + i) + ".example/");
        if (url && url->host_str()->starts_with("xn--bcher"))
          ++ok[t];
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
  for (int count : ok)
    EXPECT_EQ(count, 200);
}

} // namespace
} // namespace tov::url
