/*
 * Reads and edits a web address held in two forms: separate components, and the serialised href_
 * with offsets into it. Most setters run Parser from the state that matches their component, while
 * the credential setters encode the text themselves. Each then calls reserialize, without which
 * href_ and the views cut from it would still show the old address. The scheme, hostname and
 * textual port setters parse into a copy, so a refusal leaves the object as it was.
 */
#include "base/url.hpp"

#include <fmt/format.h>

#include "base/url_parser.hpp"
#include "base/url_unicode.hpp"

namespace tov::url {

using detail::Parser;
using detail::State;

// The switch has no default, so compilers can warn when a new kind lacks its sentence; the last
// return serves values outside the enum.
std::string_view sentence(ParseErrorKind kind) {
  switch (kind) {
  case ParseErrorKind::empty_host:
    return "empty host";
  case ParseErrorKind::idna_error:
    return "invalid international domain name";
  case ParseErrorKind::invalid_port:
    return "invalid port number";
  case ParseErrorKind::invalid_ipv4_address:
    return "invalid IPv4 address";
  case ParseErrorKind::invalid_ipv6_address:
    return "invalid IPv6 address";
  case ParseErrorKind::invalid_domain_character:
    return "invalid domain character";
  case ParseErrorKind::relative_url_without_base:
    return "relative URL without a base";
  case ParseErrorKind::relative_url_with_cannot_be_a_base_base:
    return "relative URL with a cannot-be-a-base base";
  case ParseErrorKind::set_host_on_cannot_be_a_base_url:
    return "a cannot-be-a-base URL doesn\u2019t have a host to set";
  case ParseErrorKind::overflow:
    return "URLs more than 4 GB are not supported";
  }
  return "invalid URL";
}

std::string_view sentence(SetErrorKind kind) {
  switch (kind) {
  case SetErrorKind::scheme:
    return "the scheme cannot be set";
  case SetErrorKind::username:
    return "the username cannot be set";
  case SetErrorKind::password:
    return "the password cannot be set";
  case SetErrorKind::host:
    return "the host cannot be set";
  case SetErrorKind::port:
    return "the port cannot be set";
  case SetErrorKind::path:
    return "the path cannot be set";
  }
  return "the address cannot be changed";
}

// The comparison is exact, so the scheme must already be in lower case: "HTTP" is not special
// here.
bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

// "file" is special yet has no port, so it gets nullopt like an unknown scheme.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws")
    return 80;
  if (scheme == "https" || scheme == "wss")
    return 443;
  if (scheme == "ftp")
    return 21;
  return std::nullopt;
}

// With port 8443 the text ends in ":8443"; with no port it ends at the host.
std::string Origin::serialize() const {
  if (opaque)
    return "null";
  std::string out = scheme + "://" + serialize_host(host);
  if (port)
    out += fmt::format(":{}", *port);
  return out;
}

std::expected<Url, ParseError> Url::parse(std::string_view input) {
  auto url = Parser::parse(input, nullptr);
  if (!url)
    return std::unexpected(ParseError(url.error()));
  return std::move(*url);
}

std::expected<Url, ParseError> Url::parse_with_base(std::string_view input, const Url& base) {
  auto url = Parser::parse(input, &base);
  if (!url)
    return std::unexpected(ParseError(url.error()));
  return std::move(*url);
}

bool Url::is_special() const {
  return is_special_scheme(scheme_);
}

// An empty password and a missing one are the same state; reserialize writes neither.
std::optional<std::string_view> Url::password() const {
  if (password_.empty())
    return std::nullopt;
  return std::string_view(password_);
}

// The view points into href_, so it must not be kept across a setter call, which replaces that
// string.
std::optional<std::string_view> Url::host_str() const {
  if (!has_host())
    return std::nullopt;
  return std::string_view(href_).substr(host_start_, host_end_ - host_start_);
}

std::optional<std::uint16_t> Url::port_or_known_default() const {
  if (port_)
    return port_;
  return default_port(scheme_);
}

std::string_view Url::path() const {
  return std::string_view(href_).substr(path_start_, path_end_ - path_start_);
}

// The path "/a/b/" gives "a", "b" and a last empty segment. The views point into path_ and go
// stale when it changes.
std::optional<std::vector<std::string_view>> Url::path_segments() const {
  if (opaque_path_)
    return std::nullopt;
  return std::vector<std::string_view>(path_.begin(), path_.end());
}

// Null means no question mark at all; an address ending in a bare "?" gives an empty view instead.
std::optional<std::string_view> Url::query() const {
  if (!query_)
    return std::nullopt;
  return std::string_view(*query_);
}

std::optional<std::string_view> Url::fragment() const {
  if (!fragment_)
    return std::nullopt;
  return std::string_view(*fragment_);
}

std::vector<std::pair<std::string, std::string>> Url::query_pairs() const {
  return form_urlencoded::parse(query_.value_or(std::string{}));
}

Origin Url::origin() const {
  if (scheme_ == "blob") {
    // A blob: address belongs to the web origin that made it.
    auto inner = Url::parse(path());
    // Only http and https are followed, so the recursion is one step deep: a blob inside a blob
    // ends at the default Origin.
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https"))
      return inner->origin();
    return Origin{};
  }
  if (scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss" || scheme_ == "ftp")
    return Origin{false, scheme_, host_, port_};
  return Origin{};
}

// A file address may have a host, but still takes no username, password or port.
bool Url::cannot_have_credentials_or_port() const {
  return !has_host() || std::holds_alternative<EmptyHost>(host_) || scheme_ == "file";
}

// Rebuilds href_ from the components and records the offsets on the way. For scheme "http", host
// "h.test", port 81 and one segment "x", the host spans 7 to 13 and the path 16 to 18.
void Url::reserialize() {
  std::string out;
  out.reserve(href_.size() + 16);
  out += scheme_;
  out += ':';
  if (has_host()) {
    out += "//";
    // Either part alone needs the "@": an empty username with password "p" is written ":p@".
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) {
        out += ':';
        out += password_;
      }
      out += '@';
    }
    host_start_ = out.size();
    out += serialize_host(host_);
    host_end_ = out.size();
    if (port_)
      out += fmt::format(":{}", *port_);
  } else {
    host_start_ = host_end_ = out.size();
    // "/." keeps a path that starts with an empty segment from reading as an
    // authority when the serialisation is parsed again.
    if (!opaque_path_ && path_.size() > 1 && path_[0].empty())
      out += "/.";
  }
  // Taken after any "/." prefix, so path() leaves that marker out.
  path_start_ = out.size();
  if (opaque_path_) {
    // An opaque path is kept whole as the single first element and gets no slash, so path_ must
    // not be empty here.
    out += path_[0];
  } else {
    // No segments write nothing, while one empty segment writes "/".
    for (const std::string& segment : path_) {
      out += '/';
      out += segment;
    }
  }
  path_end_ = out.size();
  if (query_) {
    out += '?';
    out += *query_;
  }
  if (fragment_) {
    out += '#';
    out += *fragment_;
  }
  href_ = std::move(out);
}

namespace {

constexpr std::string_view k_no_credentials = "this URL cannot have a username, password or port";

// Prefers the sentence of a parse error; the refusal's own reason serves when it carries no kind.
SetError refusal_error(SetErrorKind kind, const detail::Refusal& refusal) {
  if (refusal.kind)
    return SetError(kind, std::string(sentence(*refusal.kind)));
  return SetError(kind, std::string(refusal.reason));
}

} // namespace

std::expected<void, SetError> Url::set_scheme(std::string_view scheme) {
  Url copy = *this;
  std::string input(scheme);
  // A colon ends a scheme in the URL grammar, so "ws" is handed over as "ws:" to be read as
  // complete.
  input += ':';
  if (auto done = Parser::parse_into(copy, input, State::scheme_start); !done)
    return std::unexpected(refusal_error(SetErrorKind::scheme, done.error()));
  *this = std::move(copy);
  reserialize();
  return {};
}

std::expected<void, SetError> Url::set_username(std::string_view username) {
  if (cannot_have_credentials_or_port())
    return std::unexpected(SetError(SetErrorKind::username, std::string(k_no_credentials)));
  // Encoding keeps the name from ending the sign-in part early: "a@b" is stored as "a%40b". The
  // UTF-8 repair comes first, as the encoder works on its result.
  username_ = percent_encode(detail::to_valid_utf8(username), EncodeSet::userinfo);
  reserialize();
  return {};
}

std::expected<void, SetError> Url::set_password(std::string_view password) {
  if (cannot_have_credentials_or_port())
    return std::unexpected(SetError(SetErrorKind::password, std::string(k_no_credentials)));
  // Empty input leaves password_ empty, which removes the password; without_password relies on
  // this.
  password_ = percent_encode(detail::to_valid_utf8(password), EncodeSet::userinfo);
  reserialize();
  return {};
}

Url Url::without_password() const {
  Url copy = *this;
  // Only an address that cannot carry sign-ins refuses this, and it holds none.
  (void)copy.set_password("");
  return copy;
}

Url Url::without_credentials() const {
  Url copy = without_password();
  (void)copy.set_username("");
  return copy;
}

std::expected<void, SetError> Url::set_host(std::string_view host) {
  if (opaque_path_)
    return std::unexpected(SetError(SetErrorKind::host,
                                    std::string(sentence(ParseErrorKind::set_host_on_cannot_be_a_base_url))));
  // The host stays changed when only a port after it is refused, as in a
  // browser; the error still tells the caller about the port.
  Url copy = *this;
  auto done = Parser::parse_into(copy, host, State::host);
  *this = std::move(copy);
  reserialize();
  // Looked at only after reserialize, so href_ matches the new host even when an error is
  // returned.
  if (!done)
    return std::unexpected(refusal_error(SetErrorKind::host, done.error()));
  return {};
}

std::expected<void, SetError> Url::set_hostname(std::string_view hostname) {
  if (opaque_path_)
    return std::unexpected(SetError(SetErrorKind::host,
                                    std::string(sentence(ParseErrorKind::set_host_on_cannot_be_a_base_url))));
  Url copy = *this;
  // Unlike in set_host, a failure here drops the copy and the old host stays.
  if (auto done = Parser::parse_into(copy, hostname, State::hostname); !done)
    return std::unexpected(refusal_error(SetErrorKind::host, done.error()));
  *this = std::move(copy);
  reserialize();
  return {};
}

std::expected<void, SetError> Url::set_port(std::string_view port) {
  if (cannot_have_credentials_or_port())
    return std::unexpected(SetError(SetErrorKind::port, std::string(k_no_credentials)));
  // Empty text removes the port rather than being parsed as a number.
  if (port.empty()) {
    port_.reset();
    reserialize();
    return {};
  }
  Url copy = *this;
  if (auto done = Parser::parse_into(copy, port, State::port); !done)
    return std::unexpected(refusal_error(SetErrorKind::port, done.error()));
  *this = std::move(copy);
  reserialize();
  return {};
}

std::expected<void, SetError> Url::set_port(std::optional<std::uint16_t> port) {
  if (cannot_have_credentials_or_port())
    return std::unexpected(SetError(SetErrorKind::port, std::string(k_no_credentials)));
  // A scheme's own port is stored as none: 443 on https leaves port_ empty, and
  // port_or_known_default still answers 443.
  if (port && port == default_port(scheme_))
    port.reset();
  port_ = port;
  reserialize();
  return {};
}

std::expected<void, SetError> Url::set_path(std::string_view path) {
  if (opaque_path_)
    return std::unexpected(SetError(SetErrorKind::path, "this URL has an opaque path"));
  // The parser adds segments to path_, so the old ones must go first.
  path_.clear();
  // The path start state cannot fail.
  (void)Parser::parse_into(*this, path, State::path_start);
  reserialize();
  return {};
}

void Url::set_query(std::string_view query) {
  if (query.empty()) {
    query_.reset();
  } else {
    if (query.front() == '?')
      query.remove_prefix(1);
    query_ = std::string{};
    (void)Parser::parse_into(*this, query, State::query);
  }
  reserialize();
}

void Url::set_fragment(std::string_view fragment) {
  if (fragment.empty()) {
    fragment_.reset();
  } else {
    // As with the query, only the first mark goes, and a lone "#" leaves an empty fragment that is
    // still written out.
    if (fragment.front() == '#')
      fragment.remove_prefix(1);
    fragment_ = std::string{};
    (void)Parser::parse_into(*this, fragment, State::fragment);
  }
  reserialize();
}

} // namespace tov::url
