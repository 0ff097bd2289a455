#pragma once
// The user's proxy choice and how it becomes the proxy of the HTTP client
// built for one address.
//
// apply_proxy_choice() gives a ProxySetup: a plain record that the client
// builder keeps, and from which it takes the libcurl proxy options of each
// request with curl_proxy_for() (a client may follow redirects to another
// scheme, and the http and https proxies may differ).

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/url.hpp"
#include "engine/net/net.hpp"
#include "engine/pac/auto_config.hpp"
#include "engine/pac/pac.hpp"

namespace tov::proxy {

// A proxy's login. The password is a secret: never logged or formatted.
struct Credentials {
  std::string user;
  std::string password;
  friend bool operator==(const Credentials&, const Credentials&) = default;
};

// No proxy; the system's proxy settings are not read either.
struct Direct {
  friend bool operator==(const Direct&, const Direct&) = default;
};

// For each request, the proxy the system's settings give for its address.
struct System {
  friend bool operator==(const System&, const System&) = default;
};

// One proxy typed by the user.
struct Manual {
  std::string url; // a proxy address (pac::parse_proxy_url)
  std::optional<Credentials> credentials;
  bool http = false;  // carries requests whose scheme is not https
  bool https = false; // carries https requests
  friend bool operator==(const Manual&, const Manual&) = default;
};

// A proxy auto-config script, run per host.
struct Pac {
  pac::Script script;
  // Equal scripts are equal texts, shared or not.
  friend bool operator==(const Pac& a, const Pac& b) {
    return a.script == b.script || (a.script && b.script && *a.script == *b.script);
  }
};

using ProxyChoice = std::variant<Direct, System, Manual, Pac>;

// A proxy of a scheme the HTTP client cannot speak ("ftp://...").
struct UnsupportedScheme {
  std::string scheme;
};

struct ProxyError {
  // The binding forbids the proxy's address, the proxy address does not read,
  // or it names a scheme no client speaks.
  std::variant<net::AdapterError, url::ParseError, UnsupportedScheme> cause;
  std::string message() const;
};

// A proxy and the login it is given.
struct Route {
  url::Url proxy;
  std::optional<Credentials> login;
};

struct ProxySetup {
  // The client follows the system's proxy settings for each request and has
  // no proxy of its own.
  bool system_detection = true;
  std::optional<Route> for_http;  // requests whose scheme is not https
  std::optional<Route> for_https; // https requests
  // A proxy carries the request to the target address.
  bool through_proxy = false;
  // Every request of this client goes to a proxy on this computer.
  bool proxy_is_loopback = false;
  // The adapter's local address must not be set on the client.
  bool skip_binding = false;
};

// What the rules consult beyond their arguments; the defaults are the real
// ones, except that without `find_proxy` no script runs (an auto-config
// choice then follows the system's settings).
struct Context {
  // The adapter connections go through; a proxy it cannot reach is refused.
  net::AdapterBinding binding;
  std::function<std::optional<std::string>(std::string_view address)> system_proxy_for;
  std::function<std::expected<pac::Answer, pac::ScriptError>(std::string_view script, const url::Url& target)>
      find_proxy;
};

// The context whose scripts run in `runner` (a program's).
Context runner_context(pac::AutoConfigRunner runner);

// The client's proxy for requests to `target` under `choice`. An auto-config
// script that fails or answers nothing usable leaves the decision to the
// system's settings; the error is for an address the binding forbids or a
// proxy address that does not read. Any thread; a Pac choice may block while
// its script runs.
std::expected<ProxySetup, ProxyError> apply_proxy_choice(const ProxyChoice& choice, const Context& context,
                                                         const url::Url& target);

// The libcurl proxy options of one request. The client sets all four on every
// request, so that libcurl never reads the proxy environment on its own:
// CURLOPT_PROXY (empty: no proxy; the port is always written, since libcurl
// would take 1080 for an http proxy without one), CURLOPT_NOPROXY (empty),
// and CURLOPT_PROXYUSERNAME / CURLOPT_PROXYPASSWORD when a login is present.
struct CurlProxy {
  std::string proxy;
  std::string noproxy;
  std::optional<std::string> username;
  std::optional<std::string> password;
};

CurlProxy curl_proxy_for(const ProxySetup& setup, const url::Url& request, const Context& context);

} // namespace tov::proxy
