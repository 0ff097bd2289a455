/*
 * Builds what the engine needs to request one address: its settings and the extra headers. The
 * shorter engine_settings_for_address takes the adapter binding and the fetched scripts from the
 * application, calls the longer one, then adds the unlocker and the part-file hook. The longer one
 * starts from the engine's defaults, lays the user's settings over them and puts the browser's
 * values last, so a later step overrides an earlier one. Helpers choose the login, the referrer
 * and the connection count, and a header that cannot be sent is left out rather than reported.
 */
#include "app/core/app/engine_settings.hpp"

#include <algorithm>

#include "app/core/actions/origin_hook.hpp"
#include "app/core/app/app.hpp"
#include "app/core/app/site_login.hpp"
#include "app/core/debrid/routing_read.hpp"
#include "app/core/health/adapter_watch.hpp"
#include "app/settings/net_config.hpp"
#include "base/ascii.hpp"
#include "base/base64.hpp"
#include "base/percent_encoding.hpp"
#include "base/text_case.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "ipc/envelope.hpp"
#include "ipc/sites.hpp"

namespace tov::app {
namespace {

// The login a download signs in with: the caller's; else the address's own
// user and password; else the sign-in kept for it (its own for its server
// and user, else a site login that covers it). UTF-8 throughout: a byte
// that does not read is U+FFFD.
std::optional<Login> login_for(const settings::Settings& settings, const url::Url& address,
                               const std::optional<Login>& given) {
  if (given)
    return given;
  // A user name without a password does not settle the matter: the search goes on to the kept
  // logins. Percent escapes are decoded before the UTF-8 repair, because decoding can itself
  // produce bytes that do not read.
  if (address.password())
    return Login{utf8::sanitized(url::percent_decode(address.username())),
                 utf8::sanitized(url::percent_decode(*address.password()))};
  if (auto site = site_login_for(settings.site_logins, address))
    return Login{site->user, site->password};
  return std::nullopt;
}

// A value that fails the check is dropped whole, not cleaned, and the request goes on without that
// header. Line breaks fail it, so a browser value cannot start a header line of its own.
void add_header(download::HeaderMap& headers, std::string name, std::string value) {
  if (ascii::is_visible_or_tab(value))
    headers.emplace_back(std::move(name), std::move(value));
}

// Path, query, user and password stay behind: host example.com, port 8443 and path /a?b end as
// example.com:8443/.
std::string origin_text(const url::Url& address) {
  std::string text = std::string(address.scheme()) + "://" + std::string(address.host_str().value_or(""));
  if (address.port()) {
    text += ':';
    text += std::to_string(*address.port());
  }
  text += '/';
  return text;
}

} // namespace

download::EngineParts engine_parts() {
  download::EngineParts parts;
  parts.learn_host_limits = true;
  return parts;
}

std::uint32_t connections_for(const settings::Settings& settings, const url::Url& address) {
  std::uint32_t wanted = settings.max_connections;
  if (auto host = address.host_str()) {
    // Lowered once before the loop, since host names compare without regard to case.
    std::string lower = text::ascii_lower(*host);
    for (const auto& exception : settings.conn_exceptions)
      if (ipc::host_matches(lower, exception.site)) {
        wanted = exception.connections;
        break;
      }
  }
  // The cap applies to an exception's count too: an exception of 64 gives 32, or 64 with
  // many_connections.
  std::uint32_t cap = settings.many_connections ? 128 : 32;
  return wanted == 0 ? 1 : std::min(wanted, cap);
}

std::optional<std::string> referrer_for(std::string_view referer, const url::Url& target) {
  auto from = url::Url::parse(referer);
  if (!from || (from->scheme() != "http" && from->scheme() != "https"))
    return std::nullopt;
  // A page read over https is not named to a plain http server, not even by its origin.
  if (from->scheme() == "https" && target.scheme() == "http")
    return std::nullopt;
  // Ports are compared with the scheme's default filled in, so https with port 443 written out and
  // https without a port are one origin.
  bool same_origin = from->scheme() == target.scheme() && from->host_str() == target.host_str() &&
                     from->port_or_known_default() == target.port_or_known_default();
  if (!same_origin)
    return origin_text(*from);
  url::Url bare = from->without_credentials();
  bare.set_fragment("");
  return bare.serialize();
}

EngineRequest engine_settings_for_address(const settings::Settings& settings,
                                          const net::AdapterBinding& adapter, const url::Url& address,
                                          const std::optional<Login>& login, const ipc::Envelope* request,
                                          bool direct, const pac::ScriptStore& scripts) {
  (void)direct; // debrid accounts are asked by the engine context's lookup
  EngineRequest out{download::default_settings(), {}};
  auto& s = out.settings;
  s.dns = settings::dns_config(settings);
  // A chosen adapter that is not connected stays chosen: the engine then
  // refuses every connection rather than leaving by another adapter.
  s.adapter = adapter;
  s.proxy = settings::proxy_config(settings, scripts);
  s.connections = connections_for(settings, address);
  s.ignore_mtime = settings.ignore_mtime;
  s.set_creation_date = settings.set_creation_date;
  s.ftp_passive = settings.ftp_passive;

  // Trimmed first, so a user agent of blanks alone counts as not set.
  std::string own_agent(text::trim(settings.user_agent));
  if (request && request->user_agent) {
    // The browser's agent goes out, while the user's own, or the built-in one, travels beside it
    // in own_user_agent.
    s.user_agent = *request->user_agent;
    s.own_user_agent = own_agent.empty() ? std::string(download::k_default_user_agent) : own_agent;
  } else if (!own_agent.empty()) {
    s.user_agent = own_agent;
  }

  if (auto chosen = login_for(settings, address, login))
    add_header(out.headers, "Authorization",
               "Basic " + base64::encode(chosen->user + ":" + chosen->password));
  if (!request)
    return out;
  if (request->referer)
    if (auto referrer = referrer_for(*request->referer, address))
      add_header(out.headers, "Referer", std::move(*referrer));
  if (request->cookies)
    add_header(out.headers, "Cookie", *request->cookies);
  // A content type is sent only along with a form body to describe.
  if (request->post && request->post_type)
    add_header(out.headers, "Content-Type", *request->post_type);
  if (request->post)
    s.body = *request->post;
  // A proxy named by the browser wins over its script; with neither, the proxy from the user's
  // settings stays.
  if (settings.proxy_from_browser) {
    if (request->proxy)
      s.proxy = proxy::Manual{*request->proxy, std::nullopt, true, true};
    else if (request->proxy_pac)
      s.proxy = proxy::Pac{std::make_shared<const std::string>(*request->proxy_pac)};
  }
  return out;
}

EngineRequest engine_settings_for_address(const App& app, const url::Url& address,
                                          const std::optional<Login>& login, const ipc::Envelope* request,
                                          bool direct) {
  // Static, so the reference taken below stays valid for the whole call.
  static const pac::ScriptStore k_no_scripts; // no engine, nothing fetched
  const pac::ScriptStore& scripts = app.engine ? *app.engine->auto_config().scripts() : k_no_scripts;
  EngineRequest out = engine_settings_for_address(app.settings, adapter_binding_now(app), address, login,
                                                  request, direct, scripts);
  out.settings.unlocker = read_unlocker(app, address, direct);
  out.settings.part_file_hook = origin_marker_hook(address, request ? request->referer : std::nullopt);
  return out;
}

} // namespace tov::app
