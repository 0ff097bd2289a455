#include "ipc/answer_address.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/url.hpp"

namespace tov::ipc {
namespace {

TEST(AnswerAddressTest, PasswordsNeverLeave) {
  const struct {
    const char* address;
    const char* shown;
  } cases[] = {
      {"ftp://user:secret@ftp.example.org/pub/f.iso", "ftp://user@ftp.example.org/pub/f.iso"},
      {"https://a:b@example.org:8443/x?q#f", "https://a@example.org:8443/x?q#f"},
      {"https://example.org/a@b", "https://example.org/a@b"},
      {"magnet:?xt=urn:btih:abc", "magnet:?xt=urn:btih:abc"},
      {"ftp://user:se cret@[bad/f", "ftp://[bad/f"},
      {"not an address", "not an address"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(address_for_answer(c.address), c.shown) << c.address;
}

// Addresses taken as they are must be exactly what the parser would have
// written: every host and path form here, plain or not, gives the parser's
// answer.
TEST(AnswerAddressTest, AddressesTakenAsTheyAreAreWhatTheParserWrites) {
  const char* const schemes[] = {"http://", "https://", "ftp://", "HTTP://", "ws://", "file://"};
  const char* const hosts[] = {"example.com", "Example.com", "a-b.example.org", "-a.example", "a--b.example",
                               "xn--bcher-kva.example", "127.0.0.1", "example.123", "example.0x1f",
                               "a..b", "example.com.", "", "user@example.com", "example.com:80",
                               "example.com:8080", "\u05e9.example"};
  const char* const rests[] = {"", "/", "/files/archive-1.zip", "/a/./b", "/a/../b", "/a/.", "/a/%2e/b",
                               "/a/%2E%2E/b", "/.hidden", "/a b", "/a%20b", "/a%zz", "/a%2", "/a?q=1&r=2#top",
                               "/a?q='x'", "/a?q=\"x\"", "/a#f#g", "/a|b", "/a^b", "/a[b]", "/a{b}", "/a`b",
                               "/a\\b", "/a@b", "/a:b;c", "/~user/(1)!*$,+", "/\t", "/a\xc3\xa9",
                               "//double//slash", "/A/B?C#D"};
  int plain = 0;
  for (const char* scheme : schemes)
    for (const char* host : hosts)
      for (const char* rest : rests) {
        const std::string address = std::string(scheme) + host + rest;
        auto parsed = url::Url::parse(address);
        if (!parsed)
          continue;
        const std::string expected = parsed->without_password().serialize();
        EXPECT_EQ(address_for_answer(address), expected) << address;
        plain += expected == address;
      }
  EXPECT_GT(plain, 50); // the plain forms are many of them
}

} // namespace
} // namespace tov::ipc
