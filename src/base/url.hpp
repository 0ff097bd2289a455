#pragma once
// Absolute addresses, parsed and serialised as the WHATWG URL Standard's basic
// URL parser does. Every subsystem that takes, stores or compares an address
// goes through `Url`; two addresses are the same when their serialisations are.
//
// Input is UTF-8. Ill-formed UTF-8 is not refused: each ill-formed sequence is
// read as U+FFFD, as a browser reads a page's bytes, so that nothing typed or
// pasted is lost silently and the result is always valid UTF-8.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/form_urlencoded.hpp"
#include "base/percent_encoding.hpp"
#include "base/url_error.hpp"
#include "base/url_host.hpp"

namespace tov::url {

namespace detail {
class Parser;
class Machine;
} // namespace detail

// The origin of an address: a (scheme, host, port) tuple for http, https, ws,
// wss and ftp (and blob: addresses of those), opaque otherwise.
struct Origin {
  bool opaque = true;
  std::string scheme;
  Host host;
  std::optional<std::uint16_t> port; // null when the scheme's default

  // "https://example.com:8443", or "null" for an opaque origin.
  std::string serialize() const;
  // Opaque origins are never the same as any other origin, themselves included.
  bool same_origin_as(const Origin& other) const {
    return !opaque && !other.opaque && scheme == other.scheme && host == other.host && port == other.port;
  }
};

class Url {
public:
  // Parses an absolute address.
  static std::expected<Url, ParseError> parse(std::string_view input);
  // Parses `input` (absolute or relative) against `base`.
  static std::expected<Url, ParseError> parse_with_base(std::string_view input, const Url& base);
  // Resolves `relative` against this address, as a link on its page would.
  std::expected<Url, ParseError> join(std::string_view relative) const {
    return parse_with_base(relative, *this);
  }

  // The serialisation (href), e.g. "https://user@example.com:8443/a/b?q#f".
  const std::string& serialize() const { return href_; }
  std::string_view as_str() const { return href_; }

  std::string_view scheme() const { return scheme_; }     // lower case, without ":"
  bool is_special() const;                                // http(s), ws(s), ftp or file
  std::string_view username() const { return username_; } // percent-encoded, may be empty
  std::optional<std::string_view> password() const;       // percent-encoded; none when empty
  const Host& host() const { return host_; }
  bool has_host() const { return !std::holds_alternative<NoHost>(host_); }
  // Serialised host (IPv6 in brackets); none when there is no host, "" for
  // the empty host of "file:///".
  std::optional<std::string_view> host_str() const;
  std::optional<std::uint16_t> port() const { return port_; } // none when the scheme's default
  std::optional<std::uint16_t> port_or_known_default() const;
  // The serialised path ("/a/b", or the whole opaque path of "mailto:x@y").
  std::string_view path() const;
  bool has_opaque_path() const { return opaque_path_; } // a "cannot-be-a-base" address
  // The path's segments, percent-encoded; none for an opaque path.
  std::optional<std::vector<std::string_view>> path_segments() const;
  std::optional<std::string_view> query() const;    // without "?"
  std::optional<std::string_view> fragment() const; // without "#"
  // The query as decoded form pairs (empty without a query).
  std::vector<std::pair<std::string, std::string>> query_pairs() const;
  Origin origin() const;
  // The same address without its password (as files store addresses), or
  // without user name and password (as logs and messages show them).
  Url without_password() const;
  Url without_credentials() const;

  // Setters, with the rules of the URL Standard's URL object: the value is
  // parsed as that component alone, and a value that cannot be taken leaves
  // the address unchanged and says why.
  std::expected<void, SetError> set_scheme(std::string_view scheme); // "https" or "https:"
  std::expected<void, SetError> set_username(std::string_view username);
  std::expected<void, SetError> set_password(std::string_view password);
  // "example.com" or "example.com:8080"; the port part is kept when valid.
  std::expected<void, SetError> set_host(std::string_view host);
  std::expected<void, SetError> set_hostname(std::string_view hostname); // no port part
  std::expected<void, SetError> set_port(std::string_view port);         // "" clears it
  std::expected<void, SetError> set_port(std::optional<std::uint16_t> port);
  std::expected<void, SetError> set_path(std::string_view path);
  // "" removes the query; otherwise one leading "?" is dropped and the rest
  // encoded, so set_query("?") leaves an empty query.
  void set_query(std::string_view query);
  // "" removes the fragment; otherwise one leading "#" is dropped.
  void set_fragment(std::string_view fragment);

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

private:
  friend class detail::Parser;
  friend class detail::Machine;
  Url() = default;

  bool cannot_have_credentials_or_port() const;
  void reserialize();

  std::string scheme_;
  std::string username_;
  std::string password_;
  Host host_;
  std::optional<std::uint16_t> port_;
  // An opaque path is a single string; a list path holds its segments.
  bool opaque_path_ = false;
  std::vector<std::string> path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;

  std::string href_;
  std::size_t host_start_ = 0;
  std::size_t host_end_ = 0;
  std::size_t path_start_ = 0;
  std::size_t path_end_ = 0;
};

// The default port of a special scheme (http 80, https 443, ws 80, wss 443,
// ftp 21); none for any other scheme, file included.
std::optional<std::uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

} // namespace tov::url

template <> struct std::hash<tov::url::Url> {
  std::size_t operator()(const tov::url::Url& url) const noexcept {
    return std::hash<std::string_view>{}(url.as_str());
  }
};
