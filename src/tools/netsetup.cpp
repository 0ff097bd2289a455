#include "tools/netsetup.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <shared_mutex>

#include "base/percent_encoding.hpp"
#include "base/time_left.hpp"
#include "base/url.hpp"
#include "platform/sysproxy.hpp"
#include "platform/unique_fd.hpp"
#include "tools/relay.hpp"

namespace tov::tools {
namespace {

std::shared_mutex proxy_mutex;
proxy::ProxyChoice proxy_copy = proxy::Direct{};
std::shared_mutex dns_mutex;
dns::DnsChoice dns_copy{dns::DnsChoice::System{}, {}, false};
std::shared_mutex adapter_mutex;
net::AdapterBinding adapter_copy;
std::shared_mutex pac_mutex;

// Made on first use (it finds the runner beside the program) and kept for the
// process's whole life: helper runs on detached threads may still ask.
std::optional<pac::AutoConfigRunner>& pac_runner_slot() {
  static auto* slot = new std::optional<pac::AutoConfigRunner>;
  return *slot;
}

pac::AutoConfigRunner pac_runner() {
  {
    std::shared_lock lock(pac_mutex);
    if (pac_runner_slot())
      return *pac_runner_slot();
  }
  std::unique_lock lock(pac_mutex);
  if (!pac_runner_slot())
    pac_runner_slot().emplace();
  return *pac_runner_slot();
}

// The proxy the system's settings give for the page, by the same rules as
// the program's own requests (its no_proxy exemptions included). A run that
// has no page (a download) is asked for as any https address.
std::optional<std::string> system_proxy(const std::optional<url::Url>& page) {
  if (!page || !page->host_str())
    return platform::env_proxy_for("https", "example.com", 443);
  return platform::env_proxy_for(page->scheme(), *page->host_str(),
                                 page->port_or_known_default().value_or(0));
}

// One address within the time limit; nothing is sent.
bool connects(const sockaddr* address, socklen_t length, const net::AdapterBinding& binding) {
  dns::SocketAddress endpoint;
  std::memcpy(endpoint.data(), address, std::min<std::size_t>(length, endpoint.capacity()));
  endpoint.resize(length);
  net::IpAddress ip = endpoint.address();
  if (ip.is_unspecified())
    return false;
  auto bound = net::bind_for(binding, ip);
  if (!bound)
    return false;
  platform::UniqueFd fd(::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid())
    return false;
  if (*bound && !net::bind_to_adapter(**bound, fd.get(), address->sa_family))
    return false;
  if (::connect(fd.get(), address, length) == 0)
    return true;
  if (errno != EINPROGRESS)
    return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (true) {
    const int left = milliseconds_left(deadline);
    if (left == 0)
      return false;
    pollfd p{fd.get(), POLLOUT, 0};
    int ready = ::poll(&p, 1, left);
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      return false;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
      return false;
    return (p.revents & POLLOUT) != 0 && (p.revents & (POLLERR | POLLHUP)) == 0;
  }
}

} // namespace

bool can_connect(const std::set<std::string>& skip, const std::string& host, std::uint16_t port) {
  if (skip.contains(host))
    return false;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
    return false;
  net::AdapterBinding binding = adapter_binding();
  bool reached = false;
  for (addrinfo* entry = found; entry && !reached; entry = entry->ai_next)
    reached = connects(entry->ai_addr, entry->ai_addrlen, binding);
  ::freeaddrinfo(found);
  return reached;
}

void set_proxy_choice(proxy::ProxyChoice choice) {
  std::unique_lock lock(proxy_mutex);
  proxy_copy = std::move(choice);
}

proxy::ProxyChoice proxy_choice() {
  std::shared_lock lock(proxy_mutex);
  return proxy_copy;
}

void set_dns_choice(dns::DnsChoice choice) {
  {
    std::shared_lock lock(dns_mutex);
    if (dns_copy == choice)
      return;
  }
  std::unique_lock lock(dns_mutex);
  dns_copy = std::move(choice);
}

dns::DnsChoice dns_choice() {
  std::shared_lock lock(dns_mutex);
  return dns_copy;
}

void set_pac_runner(pac::AutoConfigRunner runner) {
  std::unique_lock lock(pac_mutex);
  pac_runner_slot() = std::move(runner);
}

net::AdapterBinding adapter_binding() {
  std::shared_lock lock(adapter_mutex);
  return adapter_copy;
}

void set_network_adapter(net::AdapterBinding binding) {
  {
    std::shared_lock lock(adapter_mutex);
    if (adapter_copy == binding)
      return;
  }
  {
    std::unique_lock lock(adapter_mutex);
    adapter_copy = std::move(binding);
  }
  relay::end_open_connections();
}

} // namespace tov::tools

namespace tov::tools::proc {

void set_proxy_environment(Command& command, const std::string& address) {
  for (const char* name :
       {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "http_proxy", "https_proxy", "all_proxy"})
    command.set_env(name, address);
  command.remove_env("NO_PROXY");
  command.remove_env("no_proxy");
}

namespace {

// The helper's arguments for a proxy. An address that holds a sign-in goes
// to the helper through its environment alone (read by the same user only),
// never on a command line every local user can list; its parts are kept
// out of the helper's messages.
std::expected<std::vector<std::string>, RunError> proxy_arguments(Command& command,
                                                                  std::string_view address) {
  auto checked = check_argument(address);
  if (!checked)
    return std::unexpected(checked.error());
  auto url = url::Url::parse(*checked);
  if (!url || (url->username().empty() && !url->password()))
    return std::vector<std::string>{"--proxy", *checked};
  command.secrets.push_back(std::string(url->username()) + ":" + std::string(url->password().value_or("")));
  if (auto password = url->password(); password && !password->empty()) {
    command.secrets.emplace_back(*password);
    std::string plain = url::percent_decode(*password);
    if (plain != *password)
      command.secrets.push_back(std::move(plain));
  }
  set_proxy_environment(command, *checked);
  return std::vector<std::string>{};
}

} // namespace

std::expected<std::vector<std::string>, RunError> network_setup(Command& command, Helper helper,
                                                                std::optional<std::string_view> address) {
  net::AdapterBinding binding = adapter_binding();
  if (auto* missing = std::get_if<net::AdapterBinding::Missing>(&binding.state))
    return std::unexpected(
        RunError::adapter(fmt::format("the network adapter {} is not connected", missing->name)));
  if (std::holds_alternative<net::AdapterBinding::Connected>(binding.state)) {
    auto relay = relay::proxy_url();
    if (!relay)
      return std::unexpected(relay.error());
    auto checked = check_argument(relay->url);
    if (!checked)
      return std::unexpected(checked.error());
    command.secrets.push_back(relay->token);
    // The relay's address holds its password: it goes to the helper through
    // the environment alone, which only the same user can read, never on a
    // command line every local user can list. yt-dlp, gallery-dl and the
    // ffmpeg yt-dlp starts take their proxy from there (their configuration
    // files, which could name another, are ignored).
    set_proxy_environment(command, relay->url);
    if (helper == Helper::gallery_dl)
      return std::vector<std::string>{};
    return std::vector<std::string>{
        "--downloader",          "rtmp:ffmpeg",
        "--downloader",          "ftp:ffmpeg",
        "--downloader-args",     "ffmpeg_i:-protocol_whitelist file,crypto,data,http,https,tls,tcp,httpproxy",
        "--break-match-filters", "protocol!*=?rtsp & protocol!*=?mms"};
  }

  std::optional<url::Url> page;
  if (address)
    if (auto parsed = url::Url::parse(*address))
      page = std::move(*parsed);
  std::shared_lock lock(proxy_mutex);
  auto system = [&]() -> std::vector<std::string> {
    auto found = system_proxy(page);
    if (!found)
      return {};
    // A sign-in in the system's proxy stays in the environment the helper
    // inherits; it never goes on a command line.
    if (auto parsed = url::Url::parse(*found); parsed && (!parsed->username().empty() || parsed->password()))
      return {};
    return {"--proxy", *found};
  };
  if (std::holds_alternative<proxy::Direct>(proxy_copy))
    return std::vector<std::string>{};
  if (auto* manual = std::get_if<proxy::Manual>(&proxy_copy)) {
    bool flag = (!page || page->scheme() == "https") ? manual->https : manual->http;
    if (!flag)
      return std::vector<std::string>{};
    if (!manual->credentials || manual->credentials->user.empty())
      return proxy_arguments(command, manual->url);
    auto url = url::Url::parse(manual->url);
    if (!url)
      return std::vector<std::string>{};
    if (!url->set_username(manual->credentials->user) || !url->set_password(manual->credentials->password))
      return std::vector<std::string>{};
    return proxy_arguments(command, url->serialize());
  }
  // A script's first entry decides for the page; without a page, or when the
  // script fails or answers nothing, the system's proxy stands in.
  if (auto* config = std::get_if<proxy::Pac>(&proxy_copy); config && config->script && page) {
    auto answer = pac_runner().find_proxy(*config->script, *page);
    if (answer && !answer->empty()) {
      const pac::Entry& first = answer->front();
      if (first.is_direct())
        return std::vector<std::string>{};
      return proxy_arguments(command, *first.proxy);
    }
  }
  return system();
}

} // namespace tov::tools::proc
