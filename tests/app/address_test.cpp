// Addresses as typed or pasted: trimmed, completed to https only when they
// look like a site name without a scheme, otherwise left to the parser.

#include "app/model/address.hpp"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace tov::model {
namespace {

struct Typed {
  const char* name;
  std::string text;
  std::string address; // the parsed address; empty when parsing fails
  url::ParseErrorKind error = url::ParseErrorKind::relative_url_without_base;

  friend void PrintTo(const Typed& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class TypedAddress : public testing::TestWithParam<Typed> {};

TEST_P(TypedAddress, ParsesAsExpected) {
  const Typed& c = GetParam();
  auto parsed = parse_user_url(c.text);
  if (c.address.empty()) {
    ASSERT_FALSE(parsed) << parsed->serialize();
    EXPECT_EQ(parsed.error().kind(), c.error) << parsed.error().message();
  } else {
    ASSERT_TRUE(parsed) << parsed.error().message();
    EXPECT_EQ(parsed->serialize(), c.address);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedAddress,
    testing::Values(
        // Pasted with white space around it.
        Typed{"spaces_around", "  https://example.com/a.zip  ", "https://example.com/a.zip"},
        Typed{"line_breaks_around", "\r\nhttps://example.com/a.zip\n", "https://example.com/a.zip"},
        Typed{"unicode_spaces_around", "\u3000\u00a0example.com/a.zip\u2003", "https://example.com/a.zip"},
        // No scheme, a dot before the first "/": completed to https.
        Typed{"site_and_path", "example.com/files/a.zip", "https://example.com/files/a.zip"},
        Typed{"site_path_query", "www.example.com/get?id=7#top", "https://www.example.com/get?id=7#top"},
        Typed{"ipv4_with_port", "192.168.1.20:8080/x", "https://192.168.1.20:8080/x"},
        Typed{"bare_file_name", "file.zip", "https://file.zip/"},
        Typed{"idn_site", "bücher.example/katalog", "https://xn--bcher-kva.example/katalog"},
        Typed{"dot_only_after_the_slash", "intranet/file.zip", ""},
        // No scheme, no dot before the first "/": the first failure.
        Typed{"machine_name_and_path", "fileserver/share/a.zip", ""},
        Typed{"leading_slash", "/downloads/a.zip", ""}, Typed{"single_word", "downloads", ""},
        // White space inside: the first failure, never a guess.
        Typed{"space_inside", "my file.zip", ""}, Typed{"tab_inside", "example.com/a\tb.zip", ""},
        Typed{"ideographic_space_inside", "example.com/a\u3000b.zip", ""},
        // The completed text can still fail: its own error is the answer.
        Typed{"completed_but_bad_host", "exa<mple.com/a.zip", "",
              url::ParseErrorKind::invalid_domain_character},
        Typed{"completed_but_bad_port", "10.0.0.1:99999/a", "", url::ParseErrorKind::invalid_port},
        // A scheme is never changed.
        Typed{"ftp_unchanged", "ftp://ftp.example.com/pub/a.iso", "ftp://ftp.example.com/pub/a.iso"},
        Typed{"magnet_unchanged", "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567",
              "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"},
        Typed{"malformed_http_no_retry", "http://exa mple.com/", "",
              url::ParseErrorKind::invalid_domain_character},
        Typed{"http_without_host", "http://", "", url::ParseErrorKind::empty_host},
        // A word before a colon reads as a scheme, so these are taken as
        // they are; the add step then refuses the scheme.
        Typed{"machine_with_port_is_a_scheme", "localhost:8080/x", "localhost:8080/x"},
        Typed{"site_with_port_is_a_scheme", "example.com:8080/x", "example.com:8080/x"},
        Typed{"empty", "", ""}, Typed{"only_white_space", " \t\n ", ""}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace tov::model
