#include "base/url.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <string>
#include <unordered_set>

#include <gtest/gtest.h>

#include "support/url_setters.hpp"

namespace tov::url {
namespace {

Url parsed(std::string_view text) {
  auto url = Url::parse(text);
  EXPECT_TRUE(url.has_value()) << text << ": " << (url ? "" : url.error().message());
  return url ? *url : *Url::parse("invalid:");
}

struct ErrorCase {
  std::string_view input;
  ParseErrorKind kind;
  std::string_view text;
};

// The texts are part of the program's interface: the command line prints
// them for a refused address, so each is pinned here word for word.
TEST(UrlErrors, EachKindCarriesItsExactSentence) {
  const ErrorCase cases[] = {
      {"http://", ParseErrorKind::empty_host, "empty host"},
      {"http://user@/path", ParseErrorKind::empty_host, "empty host"},
      {"http://xn--a.com/", ParseErrorKind::idna_error, "invalid international domain name"},
      {"http://a\u200Db.com/", ParseErrorKind::idna_error, "invalid international domain name"},
      {"http://example.com:65536/", ParseErrorKind::invalid_port, "invalid port number"},
      {"http://example.com:8o/", ParseErrorKind::invalid_port, "invalid port number"},
      {"http://1.2.3.256/", ParseErrorKind::invalid_ipv4_address, "invalid IPv4 address"},
      {"http://foo.09/", ParseErrorKind::invalid_ipv4_address, "invalid IPv4 address"},
      {"http://[::1/", ParseErrorKind::invalid_ipv6_address, "invalid IPv6 address"},
      {"http://[1:2:3:4:5:6:7:8:9]/", ParseErrorKind::invalid_ipv6_address, "invalid IPv6 address"},
      {"http://exa mple.com/", ParseErrorKind::invalid_domain_character, "invalid domain character"},
      {"http://a%25b/", ParseErrorKind::invalid_domain_character, "invalid domain character"},
      {"sc://a<b/", ParseErrorKind::invalid_domain_character, "invalid domain character"},
      {"example.com/file.zip", ParseErrorKind::relative_url_without_base, "relative URL without a base"},
      {"", ParseErrorKind::relative_url_without_base, "relative URL without a base"},
      {"/only/a/path", ParseErrorKind::relative_url_without_base, "relative URL without a base"},
  };
  for (const ErrorCase& c : cases) {
    const auto url = Url::parse(c.input);
    ASSERT_FALSE(url.has_value()) << c.input << " parsed as " << url->serialize();
    EXPECT_EQ(url.error().kind(), c.kind) << c.input;
    EXPECT_EQ(url.error().message(), c.text) << c.input;
  }

  const auto with_opaque_base = Url::parse_with_base("page.html", parsed("mailto:someone@example.com"));
  ASSERT_FALSE(with_opaque_base.has_value());
  EXPECT_EQ(with_opaque_base.error().message(), "relative URL with a cannot-be-a-base base");

  EXPECT_EQ(ParseError(ParseErrorKind::set_host_on_cannot_be_a_base_url).message(),
            "a cannot-be-a-base URL doesn\u2019t have a host to set");
  EXPECT_EQ(ParseError(ParseErrorKind::overflow).message(), "URLs more than 4 GB are not supported");
}

TEST(UrlErrors, InputOverFourGigabytesIsRefusedBeforeItIsRead) {
  // A reserved, never touched mapping: the length is refused before any byte
  // is read, so no memory is committed.
  const std::size_t size = (std::size_t{1} << 32) + 1;
  void* memory = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  const auto url = Url::parse(std::string_view(static_cast<const char*>(memory), size));
  munmap(memory, size);
  ASSERT_FALSE(url.has_value());
  EXPECT_EQ(url.error().kind(), ParseErrorKind::overflow);
}

TEST(UrlInput, OuterControlsAndSpacesAreStrippedAndTabsAndNewlinesDropped) {
  EXPECT_EQ(parsed(" \t\x01https://example.com/a\r\n ").serialize(), "https://example.com/a");
  EXPECT_EQ(parsed("ht\ntp://exa\tmple.com/p\r\nath?q\tq#f\nf").serialize(), "http://example.com/path?qq#ff");
  // Inner spaces are data, not noise.
  EXPECT_EQ(parsed("http://example.com/a b?c d#e f").serialize(), "http://example.com/a%20b?c%20d#e%20f");
}

TEST(UrlInput, IllFormedUtf8ReadsAsReplacementCharacters) {
  // A lone continuation byte, a truncated sequence and an encoded surrogate:
  // one U+FFFD each, and the bytes after them survive.
  EXPECT_EQ(parsed("http://example.com/a\x80z").path(), "/a%EF%BF%BDz");
  EXPECT_EQ(parsed("http://example.com/a\xE2\x82z").path(), "/a%EF%BF%BDz");
  EXPECT_EQ(parsed("http://example.com/?\xED\xA0\x80").query(), "%EF%BF%BD%EF%BF%BD%EF%BF%BD");
  // U+FFFD is not allowed in a domain.
  const auto host = Url::parse("http://exa\xFFmple.com/");
  ASSERT_FALSE(host.has_value());
  EXPECT_EQ(host.error().kind(), ParseErrorKind::idna_error);
}

TEST(UrlParts, GettersGiveTheComponents) {
  const Url url = parsed("HTTPS://us%65r:p%40ss@Example.COM:8443/a/%7Eb/c.zip?x=1&y=%20#frag");
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_TRUE(url.is_special());
  EXPECT_EQ(url.username(), "us%65r");
  EXPECT_EQ(url.password(), "p%40ss");
  EXPECT_EQ(url.host(), Host(Domain{"example.com"}));
  EXPECT_EQ(url.host_str(), "example.com");
  EXPECT_EQ(url.port(), 8443);
  EXPECT_EQ(url.port_or_known_default(), 8443);
  EXPECT_EQ(url.path(), "/a/%7Eb/c.zip");
  EXPECT_EQ(url.path_segments(), (std::vector<std::string_view>{"a", "%7Eb", "c.zip"}));
  EXPECT_EQ(url.query(), "x=1&y=%20");
  EXPECT_EQ(url.fragment(), "frag");
  EXPECT_EQ(url.as_str(), "https://us%65r:p%40ss@example.com:8443/a/%7Eb/c.zip?x=1&y=%20#frag");
}

TEST(UrlParts, AbsentAndEmptyComponentsDiffer) {
  const Url bare = parsed("http://example.com");
  EXPECT_EQ(bare.password(), std::nullopt);
  EXPECT_EQ(bare.port(), std::nullopt);
  EXPECT_EQ(bare.port_or_known_default(), 80);
  EXPECT_EQ(bare.path(), "/");
  EXPECT_EQ(bare.query(), std::nullopt);
  EXPECT_EQ(bare.fragment(), std::nullopt);

  const Url empty = parsed("http://example.com:80/?#");
  EXPECT_EQ(empty.port(), std::nullopt) << "the default port is not kept";
  EXPECT_EQ(empty.query(), "");
  EXPECT_EQ(empty.fragment(), "");
  EXPECT_EQ(empty.serialize(), "http://example.com/?#");
}

TEST(UrlParts, HostKinds) {
  struct Case {
    std::string_view input;
    Host host;
    std::optional<std::string_view> host_str;
  };
  const Case cases[] = {
      {"http://0x7f.1/", Ipv4Address{0x7F000001}, "127.0.0.1"},
      {"http://[2001:db8::1]/", Ipv6Address{{0x2001, 0xdb8, 0, 0, 0, 0, 0, 1}}, "[2001:db8::1]"},
      {"http://b\u00FCcher.example/", Domain{"xn--bcher-kva.example"}, "xn--bcher-kva.example"},
      {"sc://H%C3%BCst/", OpaqueHost{"H%C3%BCst"}, "H%C3%BCst"},
      {"file:///etc/hosts", EmptyHost{}, ""},
      {"file://localhost/etc/hosts", EmptyHost{}, ""},
      {"sc://", EmptyHost{}, ""},
      {"mailto:someone@example.com", NoHost{}, std::nullopt},
      {"sc:/no/host", NoHost{}, std::nullopt},
  };
  for (const Case& c : cases) {
    const Url url = parsed(c.input);
    EXPECT_EQ(url.host(), c.host) << c.input;
    EXPECT_EQ(url.host_str(), c.host_str) << c.input;
  }
}

TEST(UrlParts, OpaquePathsHaveNoSegmentsAndTakeNoRelativeReferences) {
  const Url url = parsed("magnet:?xt=urn:btih:0123456789abcdef&dn=a+b");
  EXPECT_TRUE(url.has_opaque_path());
  EXPECT_EQ(url.path_segments(), std::nullopt);
  EXPECT_EQ(url.path(), "");
  EXPECT_EQ(url.query_pairs(), (form_urlencoded::Pairs{{"xt", "urn:btih:0123456789abcdef"}, {"dn", "a b"}}));
  EXPECT_FALSE(url.join("other").has_value());
  EXPECT_EQ(url.join("#top")->serialize(), "magnet:?xt=urn:btih:0123456789abcdef&dn=a+b#top");
}

TEST(UrlParts, SpaceBeforeTheQueryOfAnOpaquePathSurvivesDroppingTheQuery) {
  // Kept raw, the space would end the serialisation once the query goes, and
  // the serialisation would then no longer parse back to the same address.
  Url url = parsed("sc:a b ?q#f");
  EXPECT_EQ(url.path(), "a b%20");
  url.set_query("");
  url.set_fragment("");
  EXPECT_EQ(url.serialize(), "sc:a b%20");
  EXPECT_EQ(parsed(url.serialize()), url);
  EXPECT_EQ(parsed("sc:a #f").serialize(), "sc:a%20#f");
}

TEST(UrlJoin, RelativeReferencesResolveAgainstTheBase) {
  const Url base = parsed("http://a/b/c/d;p?q");
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g/"},
      {"?y", "http://a/b/c/d;p?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"", "http://a/b/c/d;p?q"},
      {"..", "http://a/b/"},
      {"../..", "http://a/"},
      {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"%2e%2E/g", "http://a/b/g"},
      {"\\g", "http://a/g"},
      {"https:g", "https://g/"},
      {"ftp://f/x", "ftp://f/x"},
  };
  for (const auto& [relative, expected] : cases) {
    const auto joined = base.join(relative);
    ASSERT_TRUE(joined.has_value()) << relative;
    EXPECT_EQ(joined->serialize(), expected) << relative;
    EXPECT_EQ(*joined, *Url::parse_with_base(relative, base));
  }
}

TEST(UrlJoin, FileDriveLettersStayAtTheRoot) {
  const Url base = parsed("file:///C:/Users/me/file.txt");
  EXPECT_EQ(base.join("../../../../x")->serialize(), "file:///C:/x");
  EXPECT_EQ(base.join("/D|/y")->serialize(), "file:///D:/y");
  EXPECT_EQ(parsed("file:c:\\dir\\..\\f").serialize(), "file:///c:/f");
}

TEST(UrlCompare, SameSerialisationMeansSameAddress) {
  const Url a = parsed("HTTP://Example.COM:80/a/./b/../c");
  const Url b = parsed("http://example.com/a/c");
  const Url c = parsed("http://example.com/a/c?");
  EXPECT_EQ(a, b);
  EXPECT_NE(b, c) << "an empty query is still a query";
  const std::unordered_set<Url> set{a, b, c};
  EXPECT_EQ(set.size(), 2u);
}

TEST(UrlOrigin, TupleForNetworkSchemesOpaqueOtherwise) {
  const struct {
    std::string_view input;
    std::string_view origin;
  } cases[] = {
      {"https://user:pw@Example.com:443/x?y", "https://example.com"},
      {"http://example.com:8080/", "http://example.com:8080"},
      {"ftp://[::1]:2121/", "ftp://[::1]:2121"},
      {"blob:https://example.com/uuid", "https://example.com"},
      {"blob:ftp://example.com/uuid", "null"},
      {"blob:blob:https://example.com/uuid", "null"},
      {"file:///tmp/x", "null"},
      {"magnet:?xt=urn:btih:00", "null"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parsed(c.input).origin().serialize(), c.origin) << c.input;

  EXPECT_TRUE(
      parsed("https://a.example/x").origin().same_origin_as(parsed("https://A.example:443/y").origin()));
  EXPECT_FALSE(parsed("https://a.example/").origin().same_origin_as(parsed("http://a.example/").origin()));
  const Origin opaque = parsed("data:,x").origin();
  EXPECT_FALSE(opaque.same_origin_as(opaque));
}

struct SetterCase {
  std::string_view href;
  std::string_view setter;
  std::string_view value;
  std::string_view message;
};


TEST(UrlSetters, RefusedValuesLeaveTheAddressAndSayWhy) {
  const SetterCase cases[] = {
      {"http://example.com/", "protocol", "1http", "the scheme cannot be set: not a valid scheme"},
      {"http://example.com/", "protocol", "sc",
       "the scheme cannot be set: cannot switch between a special and a non-special scheme"},
      {"sc://example.com/", "protocol", "http",
       "the scheme cannot be set: cannot switch between a special and a non-special scheme"},
      {"http://u@example.com/", "protocol", "file",
       "the scheme cannot be set: a file URL cannot have a username, password or port"},
      {"file:///x", "protocol", "http", "the scheme cannot be set: a file URL without a host keeps its scheme"},
      {"file:///x", "username", "me",
       "the username cannot be set: this URL cannot have a username, password or port"},
      {"mailto:x@y", "password", "pw",
       "the password cannot be set: this URL cannot have a username, password or port"},
      {"file://host/x", "port", "21",
       "the port cannot be set: this URL cannot have a username, password or port"},
      {"http://example.com/", "port", "65536", "the port cannot be set: invalid port number"},
      {"http://example.com/", "port", "x1", "the port cannot be set: invalid port number"},
      {"mailto:x@y", "host", "example.com",
       "the host cannot be set: a cannot-be-a-base URL doesn\u2019t have a host to set"},
      {"http://example.com/", "host", "", "the host cannot be set: empty host"},
      {"http://example.com/", "host", "[::1", "the host cannot be set: invalid IPv6 address"},
      {"http://example.com/", "hostname", "a b", "the host cannot be set: invalid domain character"},
      {"http://example.com/", "hostname", "new.example:81",
       "the host cannot be set: a host name cannot have a port"},
      {"sc://u@x/", "host", "",
       "the host cannot be set: a URL with a username, password or port needs a host"},
      {"data:text/plain,x", "pathname", "/y", "the path cannot be set: this URL has an opaque path"},
  };
  for (const SetterCase& c : cases) {
    Url url = parsed(c.href);
    const auto result = test::apply_setter(url, c.setter, c.value);
    ASSERT_FALSE(result.has_value()) << c.setter << " " << c.value << " on " << c.href;
    EXPECT_EQ(result.error().message(), c.message);
    EXPECT_EQ(url.serialize(), parsed(c.href).serialize()) << "changed by a refused " << c.setter;
  }
}

TEST(UrlSetters, AcceptedValuesAreEncodedForTheirComponent) {
  Url url = parsed("http://example.com/");
  ASSERT_TRUE(url.set_username("us er@x"));
  ASSERT_TRUE(url.set_password("p:w/d"));
  ASSERT_TRUE(url.set_host("Exa\tmple.ORG:8080"));
  ASSERT_TRUE(url.set_path("a b/../c?"));
  url.set_query("?k=v w#");
  url.set_fragment("#f g");
  EXPECT_EQ(url.serialize(), "http://us%20er%40x:p%3Aw%2Fd@example.org:8080/c%3F?k=v%20w%23#f%20g");

  ASSERT_TRUE(url.set_scheme("HTTPS:"));
  ASSERT_TRUE(url.set_port(std::optional<std::uint16_t>(443)));
  EXPECT_EQ(url.port(), std::nullopt) << "the default port is dropped";
  ASSERT_TRUE(url.set_port(std::optional<std::uint16_t>(8443)));
  ASSERT_TRUE(url.set_port("0081x"));
  EXPECT_EQ(url.port(), 81) << "digits up to the first other character count";
  ASSERT_TRUE(url.set_hostname("[0:0::1]"));
  url.set_query("");
  url.set_fragment("");
  EXPECT_EQ(url.serialize(), "https://us%20er%40x:p%3Aw%2Fd@[::1]:81/c%3F");
  EXPECT_EQ(url.host_str(), "[::1]");
  EXPECT_EQ(parsed(url.serialize()), url);
}

TEST(UrlSetters, HostKeepsAValidNameWhenOnlyItsPortIsRefused) {
  Url url = parsed("http://example.net:8080/path");
  const auto result = url.set_host("example.com:99999");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "the host cannot be set: invalid port number");
  EXPECT_EQ(url.serialize(), "http://example.com:8080/path");
}

} // namespace
} // namespace tov::url
