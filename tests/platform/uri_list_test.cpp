// The texts drag and drop carries: uri-lists read and written, file
// addresses with their percent escapes, and Mozilla's UTF-16 address pairs.

#include "platform/uri_list.hpp"

#include <gtest/gtest.h>

namespace tov::platform {
namespace {

namespace fs = std::filesystem;

// Writes the low byte of each unit first whatever the machine's byte order: U+00E9 becomes E9 00.
std::string utf16le(std::u16string_view text) {
  std::string bytes;
  for (char16_t u : text) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  return bytes;
}

TEST(UriList, ReadsUrisSkippingCommentsAndBlankLinesWhateverTheLineEnds) {
  struct Case {
    std::string_view text;
    std::vector<std::string> uris;
  };
  // The last line needs no line end, and spaces and tabs around an address are dropped.
  const Case cases[] = {
      {"http://127.0.0.1/a\r\nfile:///tmp/b\r\n", {"http://127.0.0.1/a", "file:///tmp/b"}},
      {"# a comment\r\nhttp://127.0.0.1/a\r\n\r\n#file:///x\r\n", {"http://127.0.0.1/a"}},
      {"  http://127.0.0.1/a \t\nftp://127.0.0.1/b", {"http://127.0.0.1/a", "ftp://127.0.0.1/b"}},
      {"\r\n\r\n", {}},
      {"", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse_uri_list(c.text), c.uris) << c.text;
}

TEST(UriList, FileAddressesGiveTheirDecodedLocalPathOnly) {
  struct Case {
    std::string_view uri;
    std::optional<fs::path> path;
  };
  // The fragment is cut before the escapes are decoded: "a%23b#frag" loses "#frag", then %23
  // becomes "#". The other order would cut the name at "a". A host other than localhost gives no
  // path, nor does %00, since a path cannot hold a NUL.
  const Case cases[] = {
      {"file:///tmp/a%20b.txt", fs::path("/tmp/a b.txt")},
      {"file://localhost/srv/x", fs::path("/srv/x")},
      {"FILE:///srv/x", fs::path("/srv/x")},
      {"file:///tmp/caf%C3%A9%2", fs::path("/tmp/caf\xC3\xA9%2")}, // a stray "%" stays
      {"file:///tmp/a%23b#frag", fs::path("/tmp/a#b")},
      {"file://elsewhere/srv/x", std::nullopt},
      {"file:///tmp/a%00b", std::nullopt},
      {"http://127.0.0.1/x", std::nullopt},
      {"file:", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(file_uri_path(c.uri), c.path) << c.uri;
}

TEST(UriList, WrittenFileAddressesEscapeEveryReservedByteAndReadBack) {
  // The two bytes of the UTF-8 letter are escaped one by one, as %C3%BC, while "/" and "." stay as
  // they are.
  const fs::path odd = "/tmp/a b#%?\xC3\xBC+&;.bin";
  EXPECT_EQ(file_uri(odd), "file:///tmp/a%20b%23%25%3F%C3%BC%2B%26%3B.bin");
  EXPECT_EQ(file_uri_path(file_uri(odd)), odd);
  const std::vector<fs::path> two{"/srv/one.iso", odd};
  const std::string list = uri_list_of(two);
  // Every address ends in CRLF, the last one too.
  EXPECT_EQ(list, "file:///srv/one.iso\r\n" + file_uri(odd) + "\r\n");
  std::vector<fs::path> back;
  for (const std::string& uri : parse_uri_list(list))
    back.push_back(*file_uri_path(uri));
  EXPECT_EQ(back, two);
}

TEST(UriList, MozillaAddressPairsGiveTheAddressesWithoutTheirTitles) {
  // Lines alternate between address and title, so the first and third are kept.
  EXPECT_EQ(moz_url_addresses(utf16le(u"http://127.0.0.1/a\nPage A\nhttp://127.0.0.1/b\nPage B")),
            (std::vector<std::string>{"http://127.0.0.1/a", "http://127.0.0.1/b"}));
  // A byte-order mark, a NUL at the end and what follows it.
  EXPECT_EQ(moz_url_addresses(utf16le(u"\uFEFFhttp://127.0.0.1/\u00e9\r\ntitle\0junk")),
            (std::vector<std::string>{"http://127.0.0.1/\xC3\xA9"}));
  EXPECT_TRUE(moz_url_addresses("").empty());
}

TEST(UriList, Utf16TextBecomesUtf8WithUnpairedSurrogatesReplaced) {
  // U+1F600 is stored as the pair D83D DE00 and must be joined into one four-byte sequence. The
  // expected literal is split because "b" is a hex digit and would be read as part of the \x80
  // escape.
  EXPECT_EQ(utf8_of_utf16le(utf16le(u"a\U0001F600b")), "a\xF0\x9F\x98\x80"
                                                       "b");
  // The bytes 00 D8 are the high surrogate D800; "b" follows it instead of a low one, so U+FFFD
  // takes its place and "b" is kept.
  EXPECT_EQ(utf8_of_utf16le(utf16le(u"a") + std::string("\x00\xD8", 2) + utf16le(u"b")), "a\xEF\xBF\xBD"
                                                                                         "b");
  // A lone byte at the end is half a unit and is replaced too.
  EXPECT_EQ(utf8_of_utf16le(utf16le(u"a") + "x"), "a\xEF\xBF\xBD");
}

} // namespace
} // namespace tov::platform
