#include "torrent/trackers.hpp"

#include <string>

#include "base/text_case.hpp"
#include "base/url.hpp"
#include "base/white_space.hpp"

namespace tov::torrent {
namespace {

bool public_v4(std::uint32_t a) {
  const auto in = [a](std::uint32_t network, int bits) {
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    return (a & mask) == network;
  };
  return a != 0 && a != 0xFFFFFFFF && !in(0x0A000000, 8) && !in(0x7F000000, 8) && !in(0xA9FE0000, 16) &&
         !in(0xAC100000, 12) && !in(0xC0A80000, 16) && !in(0x64400000, 10) && !in(0xE0000000, 4);
}

bool name_is_local(std::string name) {
  while (!name.empty() && name.back() == '.')
    name.pop_back();
  name = text::ascii_lower(name);
  return name == "localhost" || name.ends_with(".localhost") || name == "local" || name.ends_with(".local");
}

constexpr std::string_view k_not_an_address = "not an http, https or udp address";
constexpr std::string_view k_udp_by_proxy = "a udp tracker cannot be reached through the proxy";
constexpr std::string_view k_local = "its address is on this computer or its local network";

// Whether the address's host is one on the open internet.
bool host_is_public(const url::Url& address) {
  const url::Host& host = address.host();
  if (const auto* v4 = std::get_if<url::Ipv4Address>(&host))
    return public_v4(v4->value);
  if (std::holds_alternative<url::Ipv6Address>(host) || std::holds_alternative<url::Domain>(host) ||
      std::holds_alternative<url::OpaqueHost>(host)) {
    std::string text(address.host_str().value_or(""));
    if (text.size() > 2 && text.front() == '[' && text.back() == ']')
      text = text.substr(1, text.size() - 2);
    boost::system::error_code ec;
    const boost::asio::ip::address ip = boost::asio::ip::make_address(text, ec);
    if (!ec)
      return is_public_address(ip);
    // A UDP tracker's host is opaque text: a dotted number that the strict
    // parser above refuses (say with leading zeros) still names an address.
    if (std::holds_alternative<url::OpaqueHost>(host)) {
      auto as_http = url::Url::parse("http://" + text + "/");
      if (!as_http)
        return false;
      if (const auto* v4 = std::get_if<url::Ipv4Address>(&as_http->host()))
        return public_v4(v4->value);
    }
    return !text.empty() && !name_is_local(text);
  }
  return false;
}

} // namespace

bool is_public_address(const boost::asio::ip::address& address) {
  if (address.is_v4())
    return public_v4(address.to_v4().to_uint());
  const boost::asio::ip::address_v6 v6 = address.to_v6();
  if (v6.is_v4_mapped())
    return public_v4(boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_uint());
  const auto bytes = v6.to_bytes();
  if (v6.is_unspecified() || v6.is_loopback())
    return false;
  if (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80) // fe80::/10
    return false;
  if ((bytes[0] & 0xFE) == 0xFC) // fc00::/7
    return false;
  return bytes[0] != 0xFF;
}

std::optional<TrackerRefusal> tracker_refusal_kind(std::string_view address, bool proxy) {
  auto parsed = url::Url::parse(text::trim(address));
  if (!parsed)
    return TrackerRefusal::not_an_address;
  const std::string_view scheme = parsed->scheme();
  if (scheme == "udp" && proxy)
    return TrackerRefusal::udp_by_proxy;
  if (scheme != "http" && scheme != "https" && scheme != "udp")
    return TrackerRefusal::not_an_address;
  if (!host_is_public(*parsed))
    return TrackerRefusal::local;
  return std::nullopt;
}

std::string_view refusal_text(TrackerRefusal refusal) {
  switch (refusal) {
  case TrackerRefusal::not_an_address:
    return k_not_an_address;
  case TrackerRefusal::udp_by_proxy:
    return k_udp_by_proxy;
  case TrackerRefusal::local:
    break;
  }
  return k_local;
}

std::optional<std::string_view> tracker_refusal(std::string_view address, bool proxy) {
  if (const std::optional<TrackerRefusal> refusal = tracker_refusal_kind(address, proxy))
    return refusal_text(*refusal);
  return std::nullopt;
}

bool is_usable_tracker(std::string_view address, bool proxy) {
  return !tracker_refusal(address, proxy);
}

bool is_usable_web_seed(std::string_view address) {
  auto parsed = url::Url::parse(text::trim(address));
  return parsed && (parsed->scheme() == "http" || parsed->scheme() == "https") && host_is_public(*parsed);
}

} // namespace tov::torrent
