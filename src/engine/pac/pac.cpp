#include "engine/pac/pac.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <openssl/evp.h>

#include "base/ascii.hpp"
#include "base/log.hpp"
#include "base/text_case.hpp"
#include "base/white_space.hpp"
#include "engine/core/adapter_error.hpp"
#include "engine/pac/pac_sandbox.hpp"
#include "platform/folders.hpp"
#include "platform/netif.hpp"

namespace tov::pac {

namespace {

// The length of the white-space character at the start of `text`, 0 when it
// starts with something else.
std::size_t space_at(std::string_view text) {
  auto byte = static_cast<unsigned char>(text[0]);
  if (byte < 0x80)
    return ascii::is_space(static_cast<char>(byte)) ? 1 : 0;
  std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
  if (length == 1 || text.size() < length)
    return 0;
  char32_t code = byte & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80)
      return 0;
    code = (code << 6) | (next & 0x3F);
  }
  return text::is_white_space(code) ? length : 0;
}

std::vector<std::string_view> words(std::string_view piece) {
  std::vector<std::string_view> out;
  std::size_t start = std::string_view::npos;
  std::size_t i = 0;
  while (i < piece.size()) {
    if (std::size_t space = space_at(piece.substr(i))) {
      if (start != std::string_view::npos)
        out.push_back(piece.substr(start, i - start));
      start = std::string_view::npos;
      i += space;
    } else {
      if (start == std::string_view::npos)
        start = i;
      ++i;
    }
  }
  if (start != std::string_view::npos)
    out.push_back(piece.substr(start));
  return out;
}

// The scheme an answer keyword stands for; empty for DIRECT, none for a
// keyword that is not known.
std::optional<std::string_view> scheme_of(std::string_view keyword) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> table{{
      {"DIRECT", ""},
      {"PROXY", "http"},
      {"HTTP", "http"},
      {"HTTPS", "https"},
      {"SOCKS", "socks5"},
      {"SOCKS5", "socks5"},
      {"SOCKS4", "socks4"},
  }};
  for (const auto& [name, scheme] : table)
    if (name == keyword)
      return scheme;
  return std::nullopt;
}

bool is_socks(std::string_view scheme) {
  return scheme == "socks4" || scheme == "socks5" || scheme == "socks4a" || scheme == "socks5h";
}

// Error texts of a script end up in log lines: one line, bounded.
std::string loggable(std::string_view text) {
  std::string out;
  for (char c : text.substr(0, 200))
    out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? ' ' : c;
  return out;
}

std::string resolve_ipv4(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos)
    return {};
  std::string host(name);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
    return {};
  std::string text;
  for (addrinfo* it = found; it != nullptr; it = it->ai_next) {
    if (it->ai_family != AF_INET)
      continue;
    char buffer[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(it->ai_addr);
    if (::inet_ntop(AF_INET, &address->sin_addr, buffer, sizeof buffer) != nullptr) {
      text = buffer;
      break;
    }
  }
  ::freeaddrinfo(found);
  return text;
}

// The first IPv4 address of the first adapter that has one, adapters in the
// order their names first appear, as the adapter list has them: the
// loopback interface, interfaces that are down, and loopback, unspecified
// and link-local addresses left out.
std::optional<boost::asio::ip::address_v4> first_adapter_ipv4() {
  const auto rows = platform::interface_addresses();
  std::vector<std::string> names;
  for (const auto& row : rows)
    if (!row.loopback && std::find(names.begin(), names.end(), row.name) == names.end())
      names.push_back(row.name);
  for (const auto& name : names)
    for (const auto& row : rows) {
      if (row.name != name || !row.up || row.loopback || !row.address || !row.address->is_v4())
        continue;
      const auto v4 = row.address->to_v4();
      const auto first = v4.to_bytes()[0];
      const bool link_local = (v4.to_uint() & 0xFFFF0000u) == 0xA9FE0000u;
      if (first != 127 && !v4.is_unspecified() && !link_local)
        return v4;
    }
  return std::nullopt;
}

std::string my_ip_address(const AddressLookups& lookups) {
  // The address the routes pick for an address out on the internet (one
  // reserved for documentation, so that nothing is ever sent there): the
  // address of the adapter that holds the default route.
  const auto destination = boost::asio::ip::make_address_v4("192.0.2.1");
  auto routed = lookups.source ? lookups.source(destination) : platform::source_address_for(destination);
  if (routed)
    return net::ip_text(*routed);
  if (auto address = lookups.adapter ? lookups.adapter() : first_adapter_ipv4())
    return address->to_string();
  return "127.0.0.1";
}

} // namespace

Answer parse_answer(std::string_view text) {
  Answer answer;
  while (true) {
    auto semicolon = text.find(';');
    auto piece = text.substr(0, semicolon);
    auto parts = words(piece);
    if (!parts.empty()) {
      if (auto scheme = scheme_of(text::ascii_upper(parts[0]))) {
        if (scheme->empty())
          answer.push_back(Entry::direct());
        else if (parts.size() >= 2)
          answer.push_back(Entry::via(std::string(*scheme) + "://" + std::string(parts[1])));
      }
    }
    if (semicolon == std::string_view::npos)
      break;
    text.remove_prefix(semicolon + 1);
  }
  if (answer.empty())
    answer.push_back(Entry::direct());
  return answer;
}

std::expected<url::Url, url::ParseError> parse_proxy_url(std::string_view text) {
  auto first = url::Url::parse(text);
  bool has_host = first && first->host_str() && !first->host_str()->empty();
  if (has_host) {
    if (!first->port() && is_socks(first->scheme()))
      (void)first->set_port(std::optional<std::uint16_t>(1080));
    return std::move(*first);
  }
  // "127.0.0.1:8080" has no scheme and "localhost:3128" reads as the scheme
  // "localhost": both are a host and a port meant for http.
  bool retry = first ? true : first.error().kind() == url::ParseErrorKind::relative_url_without_base;
  if (!retry)
    return std::unexpected(first.error());
  auto second = url::Url::parse("http://" + std::string(text));
  if (second && second->host_str() && !second->host_str()->empty())
    return std::move(*second);
  if (!first)
    return std::unexpected(first.error());
  return std::unexpected(url::ParseError(url::ParseErrorKind::empty_host, "the proxy address has no host"));
}

Host system_host(AddressLookups lookups) {
  return Host{.resolve = resolve_ipv4,
              .my_ip = [lookups = std::move(lookups)] { return my_ip_address(lookups); },
              .now = {}};
}

std::optional<Answer> AnswerCache::find(std::uint64_t script_hash, const std::string& host) const {
  std::lock_guard lock(mutex_);
  auto it = answers_.find({script_hash, host});
  if (it == answers_.end())
    return std::nullopt;
  return it->second;
}

void AnswerCache::store(std::uint64_t script_hash, const std::string& host, Answer answer) {
  std::lock_guard lock(mutex_);
  answers_.insert_or_assign({script_hash, host}, std::move(answer));
}

std::size_t AnswerCache::size() const {
  std::lock_guard lock(mutex_);
  return answers_.size();
}

std::uint64_t script_hash(std::string_view script) {
  // NOTE: a cryptographic digest, so that no script can be written to share
  // another script's cached answers.
  unsigned char digest[EVP_MAX_MD_SIZE] = {};
  unsigned int length = 0;
  EVP_Digest(script.data(), script.size(), digest, &length, EVP_sha256(), nullptr);
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i)
    value = (value << 8) | digest[i];
  return value;
}

std::string ScriptError::message() const {
  if (kind == Kind::no_runner)
    return "the script runner tolvane-pac was not found";
  return detail;
}

std::expected<Answer, ScriptError> find_proxy(std::string_view script, const url::Url& target,
                                              const Options& options) {
  std::string host = text::ascii_lower(target.host_str().value_or(""));
  std::uint64_t key = script_hash(script);
  if (options.cache != nullptr)
    if (auto cached = options.cache->find(key, host))
      return std::move(*cached);

  // The script gets the address without its sign-in: a script can send what
  // it is given out through name lookups.
  const url::Url shown = target.without_credentials();

  auto runner = options.runner.empty() ? default_runner_path() : options.runner;
  std::expected<std::string, ScriptError> text =
      std::unexpected(ScriptError{ScriptError::Kind::no_runner, {}});
  if (!runner.empty()) {
    if (auto ran = run_script(runner, script, shown.serialize(), host, options.host, options.limits); ran)
      text = std::move(*ran);
    else
      text = std::unexpected(ScriptError{ScriptError::Kind::failed, std::move(ran).error()});
  }
  if (!text) {
    log::logger("tov_engine::pac")
        ->warn("the proxy auto-config script failed for {}: {}", loggable(host),
               loggable(text.error().message()));
    return std::unexpected(std::move(text).error());
  }
  Answer answer = parse_answer(*text);
  if (options.cache != nullptr)
    options.cache->store(key, host, answer);
  return answer;
}

std::filesystem::path default_runner_path() {
  auto program = platform::executable_path();
  // Never a bare name: that would run whatever the current folder holds.
  return program ? program->parent_path() / "tolvane-pac" : std::filesystem::path();
}

} // namespace tov::pac
