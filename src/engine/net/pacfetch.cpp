/*
 * Gets the text of an auto-config script and puts it in the script store under its trimmed
 * address. An http or https address goes through download, which builds a client for this one
 * request; anything else is read as a file on a blocking job. Both ways end in one result, and the
 * store is written only when that result is a text. start_fetch runs the same task detached and
 * drops its result.
 */
#include "engine/net/pacfetch.hpp"

#include <chrono>
#include <fstream>
#include <sstream>

#include "base/json_writer.hpp"
#include "base/percent_encoding.hpp"
#include "base/url.hpp"
#include "base/white_space.hpp"
#include "engine/core/charset.hpp"
#include "engine/dns/dns.hpp"
#include "engine/dns/resolver.hpp"
#include "engine/http/http.hpp"
#include "engine/net/net_binding.hpp"
#include "engine/net/net_client.hpp"
#include "engine/net/net_proxy.hpp"

namespace tov::pacfetch {
namespace {

// 8 << 20 is 8,388,608 bytes; download hands it to the body read as its limit.
constexpr std::uint64_t k_script_limit = 8 << 20; // far beyond any real script
constexpr std::chrono::seconds k_timeout{20};

// Blocks while it reads, so fetch_script runs it through run_blocking. An empty file gives an
// empty text, not an error.
Result<std::string> read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::unexpected(Error::from_errno("open"));
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad())
    return std::unexpected(Error::from_errno("read"));
  std::string text = std::move(content).str();
  // A file comes with no header naming its character set, so nothing is converted here and other
  // encodings are refused.
  if (!json::is_valid_utf8(text))
    return std::unexpected(Error("the script is not UTF-8 text"));
  return text;
}

// The local path of a file address; none for a host other than this
// computer (a network share has no plain path here).
std::optional<std::string> file_path(const url::Url& address) {
  auto host = address.host_str().value_or("");
  if (!host.empty() && host != "localhost")
    return std::nullopt;
  // The path of a file address is percent-encoded: "my%20proxy.pac" has to become "my proxy.pac"
  // before it can be opened.
  return url::percent_decode(address.path());
}

// From text/plain; charset="utf-8"; x=1 the steps keep "utf-8" with its quotes, then utf-8 without
// them. A missing or empty value gives UTF-8.
std::string charset_of(std::string_view content_type) {
  auto at = content_type.find("charset=");
  if (at == std::string_view::npos)
    return "UTF-8";
  auto value = content_type.substr(at + 8);
  // Without a ';' find gives npos, and substr then keeps the whole rest.
  value = value.substr(0, value.find(';'));
  value = text::trim_ascii(value);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  return value.empty() ? "UTF-8" : std::string(value);
}

Task<Result<std::string>> download(const url::Url& address, const FetchContext& context) {
  if (auto checked = net::check_binding(context.binding, address); !checked)
    co_return std::unexpected(Error(net::adapter_error_text(checked.error())));
  http::ClientSettings settings;
  settings.user_agent.clear();
  settings.request_timeout = k_timeout;
  // Fetched with the system's DNS and without any proxy: the script is what
  // would choose the proxy.
  net::install_resolver(settings, dns::resolver_handle(dns::DnsChoice{}, net::dns_binding(context.binding),
                                                       context.resolver_options));
  // A script server on this computer skips the binding, as its connection does not go through the
  // adapter.
  auto bound = net::apply_binding(std::move(settings), context.binding,
                                  net::is_loopback_host(address.host_str().value_or("")));
  if (!bound)
    co_return std::unexpected(Error(net::adapter_error_text(bound.error())));
  auto client = http::Client::create(std::move(*bound), context.multi);
  if (!client)
    co_return std::unexpected(Error(client.error().message()));
  auto response = co_await client->send(http::Request(address), CancelToken{});
  if (!response)
    co_return std::unexpected(Error(response.error().message()));
  // Keeps the page of an error answer from being stored as the script.
  if (response->status() < 200 || response->status() > 299)
    co_return std::unexpected(Error("the server answered " + std::to_string(response->status())));
  auto body = co_await response->bytes(CancelToken{}, k_script_limit);
  if (!body)
    co_return std::unexpected(Error(body.error().message()));
  // raw only views the bytes of body, which has to outlive the conversion below.
  std::string_view raw(reinterpret_cast<const char*>(body->data()), body->size());
  auto text = charset::to_utf8(raw, charset_of(response->headers().get("Content-Type").value_or("")));
  if (!text)
    co_return std::unexpected(Error("the script's bytes do not read in its character set"));
  co_return std::move(*text);
}

} // namespace

Task<Result<void>> fetch_script(std::string address, FetchContext context) {
  if (!context.store)
    co_return std::unexpected(Error("a script is fetched into a program's script store"));
  // The trimmed text is both the address fetched and the key in the store, so blanks around an
  // address do not make a second entry.
  std::string key(text::trim_ascii(address));
  Result<std::string> script;
  auto parsed = url::Url::parse(key);
  if (parsed && (parsed->scheme() == "http" || parsed->scheme() == "https")) {
    script = co_await download(*parsed, context);
  } else {
    // Text that is no URL, or has another scheme, is opened as typed. So is a file address naming
    // another host, for which file_path gives none.
    std::string path = key;
    if (parsed && parsed->scheme() == "file")
      path = file_path(*parsed).value_or(key);
    auto job = [path] { return read_text_file(path); };
    script = co_await run_blocking(std::move(job));
  }
  // Leaves before put, so a failed fetch does not replace a script stored earlier.
  if (!script)
    co_return std::unexpected(std::move(script).error());
  context.store->put(key, std::move(*script));
  co_return Result<void>{};
}

void start_fetch(std::string_view address, Runtime& runtime, FetchContext context) {
  std::string key(text::trim_ascii(address));
  if (key.empty())
    return;
  // The lambda captures nothing on purpose: it is a temporary that is gone once the task is
  // detached, while its parameters live in the coroutine's frame. The key is a copy for the same
  // reason, since the caller's view may end first.
  runtime.detach([](std::string key, FetchContext context) -> Task<void> {
    (void)co_await fetch_script(std::move(key), std::move(context));
  }(std::move(key), std::move(context)));
}

} // namespace tov::pacfetch
