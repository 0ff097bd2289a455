#include "remote/hosts.hpp"

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <boost/asio/ip/address.hpp>

#include "base/ascii.hpp"
#include "base/text_case.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"

namespace tov::remote {
namespace {

constexpr std::array k_local_suffixes{"", ".local", ".lan", ".home", ".home.arpa", ".localdomain"};

std::optional<std::string> read_first(const char* path) {
  std::ifstream in(path);
  if (!in)
    return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

} // namespace

std::string_view host_without_port(std::string_view value) {
  auto text = text::trim(value);
  if (text.empty())
    return text;
  if (text.front() == '[') {
    auto close = text.find(']');
    return close == std::string_view::npos ? text : text.substr(0, close + 1);
  }
  auto colon = text.rfind(':');
  if (colon == std::string_view::npos)
    return text;
  for (char c : text.substr(colon + 1))
    if (!ascii::is_digit(c))
      return text;
  return text.substr(0, colon);
}

bool is_address_literal(std::string_view text) {
  boost::system::error_code ec;
  boost::asio::ip::make_address(std::string(text), ec);
  // Boost reads "fe80::1%eth0" as an address too; a zone is not a literal here.
  return !ec && text.find('%') == std::string_view::npos;
}

bool host_allowed(std::string_view host, const std::vector<std::string>& names,
                  const std::optional<std::string>& computer) {
  while (!host.empty() && host.back() == '.')
    host.remove_suffix(1);
  auto lower = text::ascii_lower(host);
  std::string_view bare = lower;
  while (!bare.empty() && bare.front() == '[')
    bare.remove_prefix(1);
  while (!bare.empty() && bare.back() == ']')
    bare.remove_suffix(1);
  if (!bare.empty() && is_address_literal(bare))
    return true;
  if (lower == "localhost")
    return true;
  for (const auto& name : names)
    if (text::ascii_lower(name) == lower)
      return true;
  if (!computer)
    return false;
  for (const char* suffix : k_local_suffixes)
    if (lower == *computer + suffix)
      return true;
  return false;
}

bool host_allowed(std::string_view host, const std::vector<std::string>& names) {
  return host_allowed(host, names, computer_name());
}

std::optional<std::string> computer_name() {
  std::optional<std::string> raw;
  if (const char* env = std::getenv("COMPUTERNAME"); env && utf8::is_valid(env))
    raw = env;
  if (!raw)
    raw = read_first("/proc/sys/kernel/hostname");
  if (!raw)
    raw = read_first("/etc/hostname");
  if (!raw)
    return std::nullopt;
  auto name = text::ascii_lower(text::trim(*raw));
  if (name.empty() || name.size() >= 64)
    return std::nullopt;
  return name;
}

} // namespace tov::remote
