/*
 * Sends HTTP requests over libcurl and follows their redirects. `Client::create` checks the
 * settings and builds the shared state: trusted roots, the libcurl share and the connection
 * counts. `Client::send` then loops over hops: `start_hop` resolves names, configures a `Transfer`
 * and starts it; `send` waits for the head, asks the redirect policy, and either returns a
 * `Response` or builds the next request. The `Response` pulls the body from its transfer piece by
 * piece. The multi must be ready before any other libcurl call, and a transfer's options are set
 * before it starts.
 */
#include "engine/http/http.hpp"

#include <array>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "base/log.hpp"
#include "engine/http/curl_options.hpp"

namespace tov::http {
namespace {

std::shared_ptr<spdlog::logger> http_log() {
  static auto logger = tov::log::logger("tov_engine::http");
  return logger;
}

// Bodies of redirect answers up to this size are read off so that their
// connection stays usable; larger ones are dropped with their connection.
constexpr std::uint64_t k_redirect_body_drain = 64 * 1024;

// One mutex for each kind of data libcurl may lock, with the `curl_lock_data` value as the index.
// Keeping them apart matters because libcurl may hold the lock of one kind while it asks for
// another.
struct ShareLocks {
  std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes;
};

// The access argument is ignored: shared and exclusive requests both take the mutex exclusively,
// which is stricter than libcurl asks for but always correct, and the unlock callback is not told
// which kind it was.
void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* locks) {
  static_cast<ShareLocks*>(locks)->mutexes.at(data).lock();
}

void unlock_share(CURL*, curl_lock_data data, void* locks) {
  static_cast<ShareLocks*>(locks)->mutexes.at(data).unlock();
}

// libcurl's own bundle of the system's roots, asked once.
const std::optional<std::string>& default_roots_file() {
  // The static runs the probe on the first call only, even when several threads arrive together. A
  // failed probe is remembered too: later calls then return the same empty result.
  static const std::optional<std::string> file = []() -> std::optional<std::string> {
    CURL* probe = curl_easy_init();
    if (!probe)
      return std::nullopt;
    char* path = nullptr;
    // Copies the path into a string of our own before the probe handle is cleaned up.
    std::optional<std::string> found;
    if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &path) == CURLE_OK && path)
      found = path;
    curl_easy_cleanup(probe);
    return found;
  }();
  return file;
}

// A missing file, one whose size cannot be read and an empty one all count as no roots. The
// `error_code` overload keeps `file_size` from throwing. The content is not parsed here.
bool has_roots(const std::optional<std::string>& file) {
  if (!file)
    return false;
  std::error_code error;
  auto size = std::filesystem::file_size(*file, error);
  return !error && size > 0;
}

// A new proxy kind has to be entered here, in `proxy_type`, in `proxy_port` if its default is not
// 1080, and in the `target_by_proxy` test of `start_hop` if the proxy looks up the target's name.
std::string_view proxy_scheme(ProxyKind kind) {
  switch (kind) {
  case ProxyKind::http:
    return "http";
  case ProxyKind::https:
    return "https";
  case ProxyKind::socks4:
    return "socks4";
  case ProxyKind::socks4a:
    return "socks4a";
  case ProxyKind::socks5:
    return "socks5";
  case ProxyKind::socks5h:
    return "socks5h";
  }
  return "http";
}

long proxy_type(ProxyKind kind) {
  switch (kind) {
  case ProxyKind::http:
    return CURLPROXY_HTTP;
  case ProxyKind::https:
    return CURLPROXY_HTTPS;
  case ProxyKind::socks4:
    return CURLPROXY_SOCKS4;
  case ProxyKind::socks4a:
    return CURLPROXY_SOCKS4A;
  case ProxyKind::socks5:
    return CURLPROXY_SOCKS5;
  case ProxyKind::socks5h:
    return CURLPROXY_SOCKS5_HOSTNAME;
  }
  return CURLPROXY_HTTP;
}

// A port written in the proxy's address wins. Without one, http gives 80, https gives 443 and each
// of the four SOCKS kinds gives 1080.
std::uint16_t proxy_port(const ProxyRecord& proxy) {
  if (auto port = proxy.url.port())
    return *port;
  switch (proxy.kind) {
  case ProxyKind::http:
    return 80;
  case ProxyKind::https:
    return 443;
  default:
    return 1080;
  }
}

// A method has the same grammar as a header name. "PATCH" passes; "GET /" does not, because of the
// space, so a method cannot carry extra text into the request line.
bool is_method_token(std::string_view method) {
  return is_valid_header_name(method);
}

// The address as libcurl gets it: no fragment (never sent).
std::string wire_address(const url::Url& address) {
  std::string text = address.serialize();
  if (auto hash = text.find('#'); hash != std::string::npos)
    text.resize(hash);
  return text;
}

// An address for log lines and error causes: no user name or password.
std::string shown_address(const url::Url& address) {
  return wire_address(address.without_credentials());
}

bool is_ip_literal(const url::Url& address) {
  if (std::holds_alternative<url::Ipv4Address>(address.host()) ||
      std::holds_alternative<url::Ipv6Address>(address.host()))
    return true;
  // NOTE: socks5:// and the like are not special schemes, so their hosts stay
  // opaque text even when they are addresses; a resolver must never be asked
  // to look such text up.
  std::string_view host = address.host_str().value_or("");
  // IPv6 text may come in brackets, which `make_address` does not accept, so "[::1]" is tried as
  // "::1".
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  boost::system::error_code error;
  (void)boost::asio::ip::make_address(std::string(host), error);
  return !host.empty() && !error;
}

// Builds one line for CURLOPT_RESOLVE. Host h, port 443, an IPv4 address A and an IPv6 address B
// give "h:443:A,[B]"; the brackets keep B's colons apart from the separators. The list must not be
// empty, which `resolve_names` checks before it calls this.
std::string resolve_entry(std::string_view host, std::uint16_t port, const Addresses& addresses) {
  std::string entry = fmt::format("{}:{}:", host, port);
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (i)
      entry += ',';
    if (addresses[i].is_v6())
      entry += fmt::format("[{}]", addresses[i].to_string());
    else
      entry += addresses[i].to_string();
  }
  return entry;
}

// Frees a client's share (its pooled connections with it) when it goes; the
// locks and the multi outlive the share.
struct ShareCleanup {
  ShareCleanup(CURLSH* share, std::shared_ptr<ShareLocks> locks, std::shared_ptr<CurlMulti> multi)
      : share(share), locks(std::move(locks)), multi(std::move(multi)) {}
  ShareCleanup(const ShareCleanup&) = delete;
  ShareCleanup& operator=(const ShareCleanup&) = delete;
  // The destructor's body runs before the members are destroyed, so the mutexes still exist while
  // libcurl locks the share to tear it down.
  ~ShareCleanup() { curl_share_cleanup(share); }
  CURLSH* share;
  std::shared_ptr<ShareLocks> locks;
  std::shared_ptr<CurlMulti> multi;
};

struct NameToResolve {
  std::string host;
  std::uint16_t port;
};

} // namespace

namespace detail {

// The requests in progress of one client, per place its connections go (the
// server, or the proxy that carries them). A request that starts while as
// many others to the same place are in progress as the pool may keep idle
// closes its connection when it ends: so no more connections than that can
// be left idle there, and those that are stay reusable.
class PoolCounts {
public:
  // One counted request: `enter` has raised the count for the key, and the destructor lowers it
  // again. Copying is forbidden so that each entry is given back exactly once.
  class Lease {
  public:
    Lease(std::shared_ptr<PoolCounts> counts, std::string key, bool surplus)
        : counts_(std::move(counts)), key_(std::move(key)), surplus_(surplus) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() { counts_->leave(key_); }
    bool surplus() const { return surplus_; }

  private:
    std::shared_ptr<PoolCounts> counts_;
    std::string key_;
    bool surplus_;
  };

  // Whether a request is surplus is settled on entry and does not change when others end. With an
  // idle limit of 2, the first two requests to a place count 1 and 2 and may keep their
  // connections; a third counts 3 and is surplus. With a limit of 0 each one is.
  static std::shared_ptr<const Lease> enter(const std::shared_ptr<PoolCounts>& counts, std::string key,
                                            std::uint32_t idle_limit) {
    std::uint32_t busy;
    {
      std::lock_guard lock(counts->mutex_);
      busy = ++counts->busy_[key];
    }
    return std::make_shared<const Lease>(counts, std::move(key), busy > idle_limit);
  }

private:
  void leave(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = busy_.find(key);
    // A place is erased when its last request ends, so the map holds only places in use and does
    // not grow with each host ever visited.
    if (it != busy_.end() && --it->second == 0)
      busy_.erase(it);
  }

  std::mutex mutex_;
  std::unordered_map<std::string, std::uint32_t> busy_;
};

// What the copies of a client and its running sends have in common. It owns one reference to each
// certificate in `roots`, and the share. The settings are filled in at the end of
// `Client::create`, and `start_hop` reads them without a lock, so they must not change afterwards.
struct ClientState {
  ClientSettings settings;
  std::shared_ptr<CurlMulti> multi;
  CURLSH* share = nullptr;
  std::shared_ptr<ShareLocks> locks = std::make_shared<ShareLocks>();
  std::shared_ptr<PoolCounts> pool = std::make_shared<PoolCounts>();
  std::vector<X509*> roots;
  std::optional<std::string> roots_file;

  ~ClientState() {
    for (X509* root : roots)
      X509_free(root);
    if (!share)
      return;
    // Closing the pooled connections touches the multi's socket watches:
    // that belongs on its strand. The cleanup runs when the posted handler
    // goes, run or dropped by a stopping runtime.
    auto cleanup = std::make_shared<ShareCleanup>(share, locks, multi);
    if (!multi->post([cleanup] {}))
      return; // `cleanup` goes here, on this thread: nothing else runs any more
  }

  // libcurl calls this while it prepares a TLS connection, with the fresh SSL_CTX and the pointer
  // given as CURLOPT_SSL_CTX_DATA. The store takes its own reference to each certificate, so the
  // ones in `roots` are still ours to free.
  static CURLcode add_roots(CURL*, void* ssl_ctx, void* self) {
    auto* state = static_cast<const ClientState*>(self);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
    for (X509* root : state->roots)
      X509_STORE_add_cert(store, root); // a root already present is not an error
    return CURLE_OK;
  }
};

} // namespace detail

// ---- Client ----------------------------------------------------------------

std::expected<Client, HttpError> Client::create(ClientSettings settings, std::shared_ptr<CurlMulti> multi) {
  if (!multi)
    return std::unexpected(HttpError(HttpErrorKind::builder, {"no network runtime"}));
  // libcurl is set up before its first call below (the roots file's probe).
  if (auto ready = multi->ready(); !ready)
    return std::unexpected(ready.error());
  // The user agent and default headers are checked here so that a bad setting fails when the
  // client is made rather than at its first request.
  if (!is_valid_header_value(settings.user_agent))
    return std::unexpected(HttpError(HttpErrorKind::builder, {"the user agent is not a valid header value"}));
  for (const auto& field : settings.default_headers)
    if (!is_valid_header_name(field.name) || !is_valid_header_value(field.value))
      return std::unexpected(
          HttpError(HttpErrorKind::builder, {fmt::format("the default header {} is not valid", field.name)}));

  auto state = std::make_shared<detail::ClientState>();
  state->multi = std::move(multi);
  for (const auto& der : settings.added_roots) {
    // `d2i_X509` moves the pointer it is given past the bytes it read, hence the separate
    // variable. If a later certificate does not read, the early return destroys `state`, which
    // frees those already pushed.
    const auto* data = reinterpret_cast<const unsigned char*>(der.data());
    X509* root = d2i_X509(nullptr, &data, static_cast<long>(der.size()));
    if (!root)
      return std::unexpected(HttpError(HttpErrorKind::builder, {"an added root certificate does not read"}));
    state->roots.push_back(root);
  }
  // A configured file takes precedence over libcurl's default. If the chosen file is unusable, the
  // client goes on with its added roots alone; with none of those either, creation fails, as no
  // server could be verified.
  state->roots_file = settings.system_roots_file ? settings.system_roots_file : default_roots_file();
  if (!has_roots(state->roots_file)) {
    if (state->roots.empty())
      return std::unexpected(HttpError::no_roots());
    state->roots_file.reset();
  }

  // One share per client: its connection pool, name cache and TLS sessions
  // serve this client's requests only, so no connection made through one
  // client's proxy, adapter or roots is reused by another client.
  state->share = curl_share_init();
  if (!state->share)
    return std::unexpected(HttpError(HttpErrorKind::builder, {"libcurl could not make a connection pool"}));
  // All six calls run, in this order, before the loop looks at the first code; the loop then
  // reports the first failure. The lock callbacks come before the kinds of data to share, so
  // nothing is shared without its lock.
  for (CURLSHcode code : {curl_share_setopt(state->share, CURLSHOPT_LOCKFUNC, &lock_share),
                          curl_share_setopt(state->share, CURLSHOPT_UNLOCKFUNC, &unlock_share),
                          curl_share_setopt(state->share, CURLSHOPT_USERDATA, state->locks.get()),
                          curl_share_setopt(state->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT),
                          curl_share_setopt(state->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS),
                          curl_share_setopt(state->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION)})
    if (code != CURLSHE_OK)
      return std::unexpected(HttpError(
          HttpErrorKind::builder,
          {fmt::format("libcurl could not set up a connection pool: {}", curl_share_strerror(code))}));

  // Moved last, because the checks and the root handling above still read `settings`.
  state->settings = std::move(settings);
  return Client(std::move(state));
}

const ClientSettings& Client::settings() const {
  return state_->settings;
}

namespace {

// Resolves the names libcurl is about to look up, with the client's resolver,
// within the connect time-out.
Task<std::expected<curl_slist*, HttpError>>
resolve_names(const detail::ClientState& state, std::vector<NameToResolve> names, CancelToken token) {
  // Returns a list that the caller must free. `state` is only a reference here, so the caller has
  // to keep it alive across the waits, as `start_hop` does with its own shared pointer.
  std::shared_ptr<Resolver> resolver = state.settings.resolver;
  if (!resolver)
    resolver = std::make_shared<SystemResolver>();
  curl_slist* entries = nullptr;
  auto executor = co_await asio::this_coro::executor;
  for (auto& name : names) {
    // The time limit stops this child token, while the caller's cancellation is read from `token`
    // itself. That is how the checks below tell a time-out from a cancellation.
    CancelToken lookup = token.child();
    auto expired = std::make_shared<bool>(false);
    // Each name gets the full connect time-out. With 10 seconds, a proxy name and a target name
    // looked up one after the other may take up to 20.
    asio::steady_timer limit(executor, state.settings.connect_timeout);
    // The handler still runs after `limit.cancel()`, then with an error, and possibly when this
    // loop turn is over. So it captures the flag and the token by value and does nothing on an
    // error.
    limit.async_wait([expired, lookup](const boost::system::error_code& error) {
      if (!error) {
        *expired = true;
        lookup.stop();
      }
    });
    auto found = co_await resolver->resolve(name.host, name.port, lookup);
    limit.cancel();
    // The order matters: a stopped lookup may well report an error of its own, so cancellation is
    // tested first, then the time-out, and only then the resolver's answer. A lookup that succeeds
    // just as the limit expires counts as timed out.
    std::optional<HttpError> failure;
    if (token.stopped())
      failure = HttpError(HttpErrorKind::cancelled);
    else if (*expired)
      failure =
          HttpError(HttpErrorKind::connect, {fmt::format("looking up {} took too long", name.host)}, true);
    else if (!found)
      failure = HttpError(HttpErrorKind::connect,
                          {fmt::format("cannot find {}", name.host), found.error().message()});
    else if (found->empty())
      failure = HttpError(HttpErrorKind::connect, {fmt::format("{} has no address", name.host)});
    if (failure) {
      curl_slist_free_all(entries);
      co_return std::unexpected(std::move(*failure));
    }
    std::string entry = resolve_entry(name.host, name.port, *found);
    // `curl_slist_append` returns null when memory runs out and leaves the old list as it was, so
    // the result goes into a second variable; assigning it straight to `entries` would lose the
    // list.
    curl_slist* grown = curl_slist_append(entries, entry.c_str());
    if (!grown) {
      curl_slist_free_all(entries);
      co_return std::unexpected(HttpError(HttpErrorKind::builder, {"out of memory"}));
    }
    entries = grown;
  }
  co_return entries;
}

// Merges the client's fields with the request's and turns them into libcurl's list, which the
// caller must free. The user agent goes in first, so a default header or a request header called
// User-Agent is handled like any other field.
std::expected<curl_slist*, HttpError> header_list(const ClientSettings& settings, const Request& request) {
  HeaderMap fields;
  if (!settings.user_agent.empty())
    fields.append("User-Agent", settings.user_agent);
  for (const auto& field : settings.default_headers)
    fields.append(field.name, field.value);
  // The request's fields replace the defaults of the same name, in their order.
  for (const auto& field : request.headers)
    fields.remove(field.name);
  // Appending starts only after all removals. Done in one loop, a second request field of the same
  // name would remove the first: two Cookie fields would become one.
  for (const auto& field : request.headers)
    fields.append(field.name, field.value);

  curl_slist* list = nullptr;
  auto add = [&list](const std::string& line) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (grown)
      list = grown;
    return grown != nullptr;
  };
  bool ok = true;
  for (const auto& field : fields) {
    // The request's fields have not been checked before this point. A name that is itself invalid
    // is not repeated in the error message.
    if (!is_valid_header_name(field.name) || !is_valid_header_value(field.value)) {
      curl_slist_free_all(list);
      return std::unexpected(HttpError(
          HttpErrorKind::builder, {fmt::format("the header {} is not a valid header field",
                                               is_valid_header_name(field.name) ? field.name : "name")}));
    }
    // "Name;" is libcurl's way of sending a field with an empty value.
    ok = ok && add(field.value.empty() ? field.name + ";" : field.name + ": " + field.value);
  }
  // libcurl's own additions that the request did not ask for.
  ok = ok && add("Expect:");
  // A name with a colon and nothing after it tells libcurl to leave out its own field of that
  // name. Otherwise it would label a body sent through CURLOPT_POSTFIELDS as form data.
  if (request.body && !fields.contains("Content-Type"))
    ok = ok && add("Content-Type:");
  if (!ok) {
    curl_slist_free_all(list);
    return std::unexpected(HttpError(HttpErrorKind::builder, {"out of memory"}));
  }
  return list;
}

// Starts one request and returns without waiting for its answer; redirects are the business of
// `send`. `request` is a reference that is read again after the name lookup suspends, so the
// caller must keep it alive and unchanged until this finishes. The work that can fail on bad input
// comes before the transfer is made.
Task<std::expected<std::shared_ptr<Transfer>, HttpError>>
start_hop(std::shared_ptr<const detail::ClientState> state, const Request& request, CancelToken token) {
  const ClientSettings& settings = state->settings;
  const url::Url& target = request.url;
  if (target.scheme() != "http" && target.scheme() != "https")
    co_return std::unexpected(
        HttpError(HttpErrorKind::builder, {fmt::format("{} addresses are not served", target.scheme())}));
  if (!target.has_host() || target.host_str()->empty())
    co_return std::unexpected(HttpError(HttpErrorKind::builder, {"the address has no host"}));
  if (!is_method_token(request.method))
    co_return std::unexpected(HttpError(HttpErrorKind::builder, {"the method is not valid"}));
  auto headers = header_list(settings, request);
  if (!headers)
    co_return std::unexpected(headers.error());
  // Owned from here on, so that every early return frees it.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_guard(*headers, &curl_slist_free_all);

  // The proxy is chosen per target address. Since `send` comes through here for each hop, a
  // redirect may go through another proxy than the request before it, or through none.
  std::optional<ProxyRecord> proxy;
  if (settings.proxy)
    proxy = settings.proxy(target);
  if (proxy && (!proxy->url.has_host() || proxy->url.host_str()->empty()))
    co_return std::unexpected(HttpError(HttpErrorKind::builder, {"the proxy address has no host"}));

  std::vector<NameToResolve> names;
  // These kinds of proxy get the target's name and look it up themselves, so it is not resolved
  // here. With named hosts on both sides, a socks5 proxy leads to two lookups, its own name and
  // the target's; a socks5h proxy leads to one, its own.
  bool target_by_proxy = proxy && (proxy->kind == ProxyKind::http || proxy->kind == ProxyKind::https ||
                                   proxy->kind == ProxyKind::socks4a || proxy->kind == ProxyKind::socks5h);
  if (proxy && !is_ip_literal(proxy->url))
    names.push_back({std::string(*proxy->url.host_str()), proxy_port(*proxy)});
  if (!target_by_proxy && !is_ip_literal(target))
    names.push_back({std::string(*target.host_str()), target.port_or_known_default().value_or(443)});
  // Stays null when there is nothing to look up, for instance for an address literal without a
  // proxy; CURLOPT_RESOLVE is then not set.
  curl_slist* resolved = nullptr;
  if (!names.empty()) {
    auto found = co_await resolve_names(*state, std::move(names), token);
    if (!found)
      co_return std::unexpected(found.error());
    resolved = *found;
  }
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> resolve_guard(resolved, &curl_slist_free_all);

  TransferOptions options;
  options.read_timeout = settings.read_timeout;
  options.buffer_limit = std::max<std::size_t>(settings.body_buffer_limit, 1);
  options.receive_size = settings.receive_buffer;
  options.head_only = request.method == "HEAD";
  options.on_new_connection = settings.on_new_connection;
  options.socket_hook = settings.socket_hook;
  if (proxy)
    options.proxy =
        fmt::format("{}://{}:{}", proxy_scheme(proxy->kind), *proxy->url.host_str(), proxy_port(*proxy));
  auto made = Transfer::create(state->multi, state, std::move(options));
  if (!made)
    co_return std::unexpected(made.error());
  std::shared_ptr<Transfer> transfer = std::move(*made);
  CURL* easy = transfer->easy();
  // libcurl does not copy header and resolve lists; it reads them during the transfer. So they
  // pass from the guards to the transfer, while `*headers` and `resolved` keep the plain pointers
  // for the options below.
  transfer->hold(header_guard.release());
  transfer->hold(resolve_guard.release());

  // libcurl copies string options such as the URL, so local strings are enough here and for the
  // proxy below. The request body is the exception.
  std::string address = wire_address(target);
  EasyOptions set_up(easy);
  set_up.set(CURLOPT_URL, address.c_str());
  set_up.set(CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from folding "/./" and "/../" in the path, so the server sees the path as the
  // address spells it.
  set_up.set(CURLOPT_PATH_AS_IS, 1L);
  set_up.set(CURLOPT_HTTPHEADER, *headers);
  if (resolved)
    set_up.set(CURLOPT_RESOLVE, resolved);
  if (request.body) {
    // CURLOPT_POSTFIELDS only stores the pointer, so the transfer has to hold the body while
    // libcurl sends it. The explicit size lets the body contain zero bytes, at which libcurl would
    // otherwise stop. The option also makes the request a POST, which is why another method needs
    // CURLOPT_CUSTOMREQUEST.
    transfer->hold(request.body);
    set_up.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    set_up.set(CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(request.body->data()));
    if (request.method != "POST")
      set_up.set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else if (request.method == "POST") {
    // Announces a length of 0. With no post data set at all, libcurl would ask its read callback
    // for a body.
    set_up.set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
    set_up.set(CURLOPT_POSTFIELDS, "");
  } else if (request.method != "GET" && request.method != "HEAD") {
    // Neither GET nor HEAD comes here: GET is libcurl's default, and HEAD was passed on as
    // `options.head_only`.
    set_up.set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  // With HTTP/2 allowed, it is negotiated on https connections only; plain http stays on HTTP/1.1.
  set_up.set(CURLOPT_HTTP_VERSION,
             settings.http2 ? long{CURL_HTTP_VERSION_2TLS} : long{CURL_HTTP_VERSION_1_1});
  set_up.set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout.count()));
  // The request's own time-out replaces the client's. libcurl counts it per transfer, so it starts
  // afresh at each redirect: 30 seconds and two redirects allow up to 90. The name lookup above is
  // not part of it.
  if (auto whole = request.timeout ? request.timeout : settings.request_timeout)
    set_up.set(CURLOPT_TIMEOUT_MS, static_cast<long>(whole->count()));
  set_up.set(CURLOPT_MAXAGE_CONN, static_cast<long>(settings.idle_timeout.count()));
  if (settings.idle_per_host) {
    // Behind a proxy the connection goes to the proxy, so requests to different servers share one
    // count there. With a limit of 2, three simultaneous requests to three servers through one
    // proxy make the third surplus.
    std::string place = proxy ? fmt::format("{}://{}:{}", proxy_scheme(proxy->kind), *proxy->url.host_str(),
                                            proxy_port(*proxy))
                              : fmt::format("{}://{}:{}", target.scheme(), *target.host_str(),
                                            target.port_or_known_default().value_or(443));
    auto lease = detail::PoolCounts::enter(state->pool, std::move(place), *settings.idle_per_host);
    if (lease->surplus())
      set_up.set(CURLOPT_FORBID_REUSE, 1L);
    // The transfer holds the lease, so the request stays counted for as long as the transfer keeps
    // it, not just until this function returns.
    transfer->hold(std::move(lease));
  }
  set_up.set(CURLOPT_TCP_NODELAY, 1L);
  set_up.set(CURLOPT_TCP_KEEPALIVE, 1L);
  set_up.set(CURLOPT_TCP_KEEPIDLE, 15L);
  set_up.set(CURLOPT_TCP_KEEPINTVL, 15L);
  set_up.set(CURLOPT_SHARE, state->share);
  // Keeps the headers of a proxy's CONNECT answer away from the header callback, where they would
  // mix with those of the server.
  set_up.set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set_up.set(CURLOPT_BUFFERSIZE, static_cast<long>(settings.receive_buffer));
  // Without a usable file, null clears libcurl's built-in default, so that the client's added
  // roots alone decide. The null CURLOPT_CAPATH does the same for a default certificate directory
  // in both cases.
  if (state->roots_file)
    set_up.set(CURLOPT_CAINFO, state->roots_file->c_str());
  else
    set_up.set(CURLOPT_CAINFO, nullptr);
  set_up.set(CURLOPT_CAPATH, nullptr);
  if (!state->roots.empty()) {
    // NOTE: libcurl keeps one parsed store of the bundle per multi and hands
    // it to every handshake; roots added to it would be trusted by every
    // client. A client with roots of its own builds its own store each time.
    set_up.set(CURLOPT_CA_CACHE_TIMEOUT, 0L);
    set_up.set(CURLOPT_SSL_CTX_FUNCTION, &detail::ClientState::add_roots);
    // A plain pointer: the state has to outlive every handshake of this transfer. `state` was also
    // passed to `Transfer::create` above.
    set_up.set(CURLOPT_SSL_CTX_DATA, state.get());
  }
  if (proxy) {
    std::string host(*proxy->url.host_str()); // IPv6 comes bracketed
    std::string proxy_address =
        fmt::format("{}://{}:{}", proxy_scheme(proxy->kind), host, proxy_port(*proxy));
    set_up.set(CURLOPT_PROXY, proxy_address.c_str());
    set_up.set(CURLOPT_PROXYTYPE, proxy_type(proxy->kind));
    // User name and password go in as options of their own and not inside the proxy address, so
    // characters such as "@" or ":" in them need no escaping.
    if (proxy->credentials) {
      set_up.set(CURLOPT_PROXYUSERNAME, proxy->credentials->user.c_str());
      set_up.set(CURLOPT_PROXYPASSWORD, proxy->credentials->password.c_str());
    }
  } else {
    // Empty: no proxy, and none taken from the environment either.
    set_up.set(CURLOPT_PROXY, "");
  }
  // The outcome of the option calls is asked for once, here, and must be known before the start: a
  // transfer with a missing option could run without its proxy or its roots.
  if (auto set = set_up.result(); !set)
    co_return std::unexpected(set.error());
  if (!transfer->start())
    co_return std::unexpected(HttpError(HttpErrorKind::cancelled, {"the runtime is stopping"}));
  co_return transfer;
}

} // namespace

// Each turn of the loop is one hop. The parameters are taken by value and the state is copied into
// a local pointer, because the coroutine may outlive the caller's arguments and the `Client` it
// was called on.
Task<std::expected<Response, HttpError>> Client::send(Request request, CancelToken token) const {
  std::shared_ptr<const detail::ClientState> state = state_;
  std::vector<url::Url> previous;
  for (;;) {
    auto started = co_await start_hop(state, request, token);
    if (!started)
      co_return std::unexpected(std::move(started.error()));
    std::shared_ptr<Transfer> transfer = std::move(*started);
    auto head = co_await transfer->wait_head(token);
    if (!head)
      co_return std::unexpected(std::move(head.error()));
    // The response takes over the transfer. Each path that does not hand the response back, the
    // next turn of the loop included, destroys it and thereby abandons the transfer.
    Response response(std::move(transfer), std::move(*head), request.url, state->settings.pace);
    http_log()->debug("{} {}: {}", request.method, shown_address(request.url), response.status());

    // Without a redirect policy, a redirect answer is returned to the caller like any other.
    if (!state->settings.redirect || !is_redirect_status(response.status()))
      co_return std::move(response);
    auto location = response.headers().get("Location");
    if (!location)
      co_return std::move(response);
    // A Location that does not read hands the answer back as it is.
    auto next = request.url.join(*location);
    if (!next)
      co_return std::move(response);
    // The current address is added before the policy is asked, so at the first redirect `previous`
    // holds one entry, the original address, and at the third it holds three.
    previous.push_back(request.url);
    RedirectAttempt attempt{*next, previous, response.status()};
    RedirectAction action = state->settings.redirect(attempt);
    if (action.verdict == RedirectVerdict::stop)
      co_return std::move(response);
    if (action.verdict == RedirectVerdict::error) {
      HttpError refused(HttpErrorKind::redirect, {std::move(action.error)});
      if (action.adapter)
        refused.with_adapter(std::move(*action.adapter));
      co_return std::unexpected(std::move(refused));
    }
    if (action.verdict == RedirectVerdict::too_many)
      co_return std::unexpected(HttpError(HttpErrorKind::too_many_redirects, {std::move(action.error)}));
    // Tested after the policy, which therefore also sees such targets and may stop at them.
    // `start_hop` would refuse the scheme as well, but with an error of kind `builder` instead of
    // `redirect`.
    if (next->scheme() != "http" && next->scheme() != "https")
      co_return std::unexpected(
          HttpError(HttpErrorKind::redirect,
                    {fmt::format("a redirect to a {} address is not followed", next->scheme())}));

    // Only a body of known size is read off: 65536 bytes are, 65537 are not. A failure while
    // reading does not matter, since nobody needs this body, but a cancellation ends the whole
    // send. The bytes pass through `next_chunk` and so count towards the pace.
    if (auto size = response.size_hint().exact(); size && *size <= k_redirect_body_drain) {
      auto drained = co_await response.read_to_end(token);
      if (!drained && drained.error().is_cancelled())
        co_return std::unexpected(std::move(drained.error()));
    }
    // `next_hop` reads `*next` and the old request, so both are moved from or replaced only after
    // it. It settles the method and the headers, and whether the body goes along.
    HopRequest hop = next_hop(request.method, request.headers, response.status(), request.url, *next);
    Request following(std::move(*next), std::move(hop.method));
    following.headers = std::move(hop.headers);
    if (hop.keep_body)
      following.body = request.body;
    following.timeout = request.timeout;
    // Comes last, because the lines above still read the old request's body and time-out.
    request = std::move(following);
  }
}

// ---- Response --------------------------------------------------------------

Response::~Response() {
  // Lets go of a body that was not read to its end. The test covers a response that no longer has
  // a transfer.
  if (transfer_)
    transfer_->abandon();
}

Task<std::expected<std::optional<Bytes>, HttpError>> Response::next_chunk(CancelToken token) {
  auto piece = co_await transfer_->next_chunk(token);
  // Only a piece with data is paced; errors and the end of the body pass straight through. The
  // wait comes after the piece has arrived and before the caller gets it, which delays the next
  // read.
  if (pace_ && piece && *piece) {
    bool paced = co_await pace_((*piece)->size(), token);
    // A cancellation during the pacing wait drops the piece already taken. The body would then
    // have a gap, so the transfer is given up instead of being left readable.
    if (!paced || token.stopped()) {
      transfer_->abandon();
      co_return std::unexpected(HttpError(HttpErrorKind::cancelled));
    }
  }
  co_return piece;
}

// Reads the body and discards it piece by piece, so its memory use does not grow with the body's
// size. An empty optional marks the end.
Task<std::expected<void, HttpError>> Response::read_to_end(CancelToken token) {
  for (;;) {
    auto piece = co_await next_chunk(token);
    if (!piece)
      co_return std::unexpected(std::move(piece.error()));
    if (!*piece)
      co_return std::expected<void, HttpError>{};
  }
}

Task<std::expected<Bytes, HttpError>> Response::bytes(CancelToken token, std::uint64_t limit) {
  Bytes body;
  for (;;) {
    auto piece = co_await next_chunk(token);
    if (!piece)
      co_return std::unexpected(std::move(piece.error()));
    if (!*piece)
      co_return body;
    // Tested before the piece is appended, so `body` does not grow past the limit. A body of
    // exactly the limit passes: with a limit of 10, pieces of 6 and 4 bytes are accepted, while 6
    // and 5 make 11 and fail.
    if (body.size() + (*piece)->size() > limit) {
      transfer_->abandon();
      co_return std::unexpected(
          HttpError(HttpErrorKind::receive, {fmt::format("the body is larger than {} bytes", limit)}));
    }
    append_bytes(body, **piece);
  }
}

std::size_t Response::peak_buffered() const {
  return transfer_->peak_buffered();
}

} // namespace tov::http
