/*
 * Turns an address and its request headers into connection parameters, and turns client failures
 * and server replies into engine errors. parse_ftp_url settles TLS mode, host, sign-in and path in
 * that order, then refuses control characters in the decoded parts before it builds a TLS
 * configuration, so a bad address is reported without touching certificates. engine_error hands
 * unaccepted replies to reply_error. Nothing here keeps state between calls.
 */
#include "engine/ftp/ftp_url.hpp"

#include <algorithm>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "base/base64.hpp"
#include "base/percent_encoding.hpp"
#include "base/text_case.hpp"
#include "base/url_unicode.hpp"
#include "base/white_space.hpp"
#include "engine/core/net_error.hpp"

namespace tov::ftp {

namespace {

using download::EngineError;
using download::NetKind;

// The escapes are undone first because they can spell bytes that are not valid UTF-8, which only
// the second step can see.
std::string decoded(std::string_view encoded) {
  return url::detail::to_valid_utf8(url::percent_decode(encoded));
}

std::string host_of(const url::Url& address) {
  std::string host(address.host_str().value_or(""));
  // An IPv6 literal such as [::1] becomes ::1. The size test also keeps front() and back() off an
  // empty string, which is what an address without a host gives.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  return host;
}

// The transfer type written after ";type=" is ignored: every transfer is binary.
std::string_view without_type(std::string_view path) {
  if (auto at = path.find(";type="); at != std::string_view::npos)
    path = path.substr(0, at);
  return path;
}

std::string path_of(const url::Url& address) {
  std::string_view path = address.path();
  // Only one slash goes: /pub/a becomes the relative pub/a, while //etc/a and /%2Fetc/a both
  // become the absolute /etc/a.
  if (path.starts_with('/'))
    path.remove_prefix(1);
  // The type is cut before decoding, so a name with an escaped semicolon, as in x%3Btype=a, stays
  // whole.
  return decoded(without_type(path));
}

bool visible_or_tab(std::string_view text) {
  // Bytes of 0x80 and above fail whether char is signed (negative, below 0x20) or unsigned (above
  // 0x7E).
  return std::all_of(text.begin(), text.end(), [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

// A NUL, CR or LF would cut a command short on the wire or start another
// one; no other control character belongs in a name either.
bool has_control(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Without the cast, the UTF-8 bytes of a name could be negative chars and count as control
    // characters.
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// The decoded parts that go into commands, checked before anything is sent.
std::optional<EngineError> unusable(const FtpTarget& target) {
  const std::pair<std::string_view, std::string_view> parts[] = {
      {target.path, "its path holds a control character"},
      {target.user, "its user name holds a control character"},
      {target.password, "its password holds a control character"},
  };
  for (const auto& [text, why] : parts)
    if (has_control(text))
      return EngineError::BadAddress{std::string(why)};
  return std::nullopt;
}

} // namespace

bool is_ftp_scheme(const url::Url& address) {
  const auto scheme = address.scheme();
  return scheme == "ftp" || scheme == "ftps" || scheme == "ftpes";
}

url::Url file_address(const url::Url& address) {
  const std::string_view path = address.path();
  const std::string_view kept = without_type(path);
  // `kept` views the path of `address`, not of this copy, so changing the copy leaves it valid. If
  // the new path is refused, the address comes back unchanged.
  url::Url named = address;
  if (kept.size() != path.size() && !named.set_path(std::string(kept)))
    return address;
  return named;
}

std::optional<std::pair<std::string, std::string>> basic_credentials(HeaderLines headers) {
  auto header = std::find_if(headers.begin(), headers.end(),
                             [](const auto& h) { return text::ascii_iequals(h.first, "Authorization"); });
  if (header == headers.end())
    return std::nullopt;
  std::string_view value = header->second;
  // Six is the length of "Basic ". Just these two spellings of the scheme are accepted.
  if (value.size() < 6 || !visible_or_tab(value) ||
      !(value.starts_with("Basic ") || value.starts_with("basic ")))
    return std::nullopt;
  auto bytes = base64::decode(text::trim(value.substr(6)));
  // Credentials that conversion to valid UTF-8 would alter are refused, not sent in changed form.
  if (!bytes || url::detail::to_valid_utf8(*bytes) != *bytes)
    return std::nullopt;
  // The first colon divides the pair, so bob:a:b gives user bob and password a:b.
  auto colon = bytes->find(':');
  if (colon == std::string::npos)
    return std::nullopt;
  return std::pair{bytes->substr(0, colon), bytes->substr(colon + 1)};
}

std::expected<std::shared_ptr<const dns::TlsConfig>, dns::TlsSetupError>
tls_config_for(const std::vector<dns::Certificate>& certificates) {
  if (certificates.empty())
    return dns::tls_client_config({});
  auto config = dns::TlsConfig::create(certificates);
  if (!config)
    return config;
  // The configured certificates are the only roots FTPS servers are checked
  // against: the configuration is this call's own, so its store is replaced.
  X509_STORE* store = X509_STORE_new();
  if (!store)
    return std::unexpected(dns::TlsSetupError{dns::TlsSetupError::Kind::library, 0, "no certificate store"});
  for (const auto& der : certificates) {
    // d2i_X509 advances the pointer it is given, hence a copy.
    const unsigned char* cursor = der.data();
    X509* certificate = d2i_X509(nullptr, &cursor, static_cast<long>(der.size()));
    // create() has read every one of them already.
    if (certificate) {
      // The store takes its own reference, so the X509_free below drops just ours.
      X509_STORE_add_cert(store, certificate);
      X509_free(certificate);
    }
  }
  // Errors left in this thread's OpenSSL queue could be taken for the failure of a later,
  // unrelated call.
  ERR_clear_error();
  // The context takes ownership of the store and frees its previous one, so the store must not be
  // freed here.
  SSL_CTX_set_cert_store((*config)->context().native_handle(), store);
  return config;
}

std::expected<std::shared_ptr<FtpParams>, EngineError>
parse_ftp_url(const url::Url& address, HeaderLines headers,
              const std::vector<dns::Certificate>& extra_roots) {
  auto target = std::make_shared<FtpParams>();
  const auto scheme = address.scheme();
  // Any scheme other than ftpes and ftps counts as Plain; whether the address is FTP at all is for
  // is_ftp_scheme to tell.
  target->tls_mode = scheme == "ftpes"  ? FtpTls::Explicit
                     : scheme == "ftps" ? FtpTls::Implicit
                                        : FtpTls::Plain;

  target->host = host_of(address);
  if (target->host.empty())
    return std::unexpected(EngineError::BadAddress{"it names no server"});

  // A password in the address wins even when empty (bob:@host). A lone user name yields to the
  // header: bob@host with a Basic header for amy signs in as amy.
  if (address.password()) {
    target->user = decoded(address.username());
    target->password = decoded(*address.password());
  } else if (auto pair = basic_credentials(headers)) {
    target->user = std::move(pair->first);
    target->password = std::move(pair->second);
  } else {
    target->user = decoded(address.username());
  }
  // A named user without a password, such as bob, is kept as is and signs in with an empty
  // password.
  if (target->password.empty() &&
      (target->user.empty() || target->user == "ftp" || target->user == "anonymous")) {
    target->user = "anonymous";
    target->password = "tov@";
  }

  target->path = path_of(address);
  // Checked on the decoded parts, so an escaped line break (%0D%0A) is caught too.
  if (auto refused = unusable(*target))
    return std::unexpected(std::move(*refused));

  if (target->tls_mode != FtpTls::Plain) {
    auto config = tls_config_for(extra_roots);
    if (!config)
      return std::unexpected(download::net_error(NetKind::tls, config.error().cause()));
    target->tls_config = std::move(*config);
  }

  // Explicit TLS starts on the ordinary port and is upgraded there, so ftpes defaults to 21 like
  // ftp.
  target->port = address.port().value_or(target->tls_mode == FtpTls::Implicit ? 990 : 21);
  target->certificates = extra_roots;
  return target;
}

EngineError engine_error(const ClientError& error, NetKind kind) {
  net::NetCause cause = error.cause;
  cause.detail = error.message;
  switch (error.kind) {
  case ClientError::Kind::timed_out:
    return EngineError::Net{NetKind::timeout, {}};
  case ClientError::Kind::cancelled:
    return EngineError::Cancelled{};
  case ClientError::Kind::secure:
    return download::net_error(NetKind::tls, std::move(cause));
  case ClientError::Kind::reply:
    return reply_error(error.reply);
  case ClientError::Kind::unsendable:
    return EngineError::BadAddress{error.message};
  case ClientError::Kind::data:
    return download::net_error(NetKind::data_connect, std::move(cause));
  // These two say nothing about the step that failed, so the caller's `kind` decides.
  case ClientError::Kind::io:
  case ClientError::Kind::other:
    break;
  }
  return download::net_error(kind, std::move(cause));
}

EngineError reply_error(const Reply& reply) {
  std::string text = url::detail::to_valid_utf8(reply.text);
  std::string_view rest = text::trim(text);
  const std::string code = std::to_string(reply.code);
  // "550 No such file" is reduced to "No such file", and "550-First" followed by further lines to
  // "First". Text that does not begin with the code is left as it is.
  if (rest.starts_with(code)) {
    rest.remove_prefix(code.size());
    while (!rest.empty() && (rest.front() == '-' || rest.front() == ' '))
      rest.remove_prefix(1);
  }
  if (auto end = rest.find('\n'); end != std::string_view::npos)
    rest = rest.substr(0, end);
  if (rest.ends_with('\r'))
    rest.remove_suffix(1);
  return EngineError::FtpReply{reply.code, std::string(text::trim(rest))};
}

} // namespace tov::ftp
