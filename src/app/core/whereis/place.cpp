/*
 * Turns a server's address into a place, and places and round-trip times into translated text.
 * `find_place` first sorts addresses by their leading bits, and only those that no special range
 * claims reach the database. `place_text` words the result, while `server_hover_text` builds its
 * explanation straight from what was seen of the server. The functions keep no state of their own.
 */
#include "app/core/whereis/place.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "app/core/whereis/countries.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::whereis {
namespace {

// An IPv4 address, also when carried as ::ffff:a.b.c.d.
std::optional<std::uint32_t> v4_of(const model::IpAddress& ip) {
  const auto& b = ip.bytes;
  if (ip.family == model::IpAddress::Family::v4)
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
  // Ten zero bytes and two of 0xFF mark the mapped form; such an address then follows the IPv4
  // rules and table, not the IPv6 ones.
  const bool mapped = std::all_of(b.begin(), b.begin() + 10, [](std::uint8_t x) { return x == 0; }) &&
                      b[10] == 0xFF && b[11] == 0xFF;
  if (!mapped)
    return std::nullopt;
  return std::uint32_t(b[12]) << 24 | std::uint32_t(b[13]) << 16 | std::uint32_t(b[14]) << 8 | b[15];
}

PlaceKind v4_kind(std::uint32_t a) {
  const std::uint32_t first = a >> 24;
  if (first == 127)
    return PlaceKind::this_computer;
  if (first == 10 || (a >> 20) == 0xAC1 || (a >> 16) == 0xC0A8 || (a >> 16) == 0xA9FE)
    return PlaceKind::local_network;
  // The unspecified address, the broadcast address and multicast (224 to 239) belong to no single
  // host.
  if (a == 0 || a == 0xFFFFFFFF || (first >= 224 && first <= 239))
    return PlaceKind::unknown;
  return PlaceKind::country; // to be looked up
}

PlaceKind v6_kind(const std::array<std::uint8_t, 16>& b) {
  // The last byte is left out so that it can tell ::1 (loopback) from :: (unspecified).
  const bool zero_head = std::all_of(b.begin(), b.begin() + 15, [](std::uint8_t x) { return x == 0; });
  if (zero_head && b[15] == 1)
    return PlaceKind::this_computer;
  if (zero_head && b[15] == 0)
    return PlaceKind::unknown;
  // The masks keep the top 7 and top 10 bits: unique local fc00::/7 and link-local fe80::/10, so
  // fe80 to febf match and fec0 does not.
  if ((b[0] & 0xFE) == 0xFC || (b[0] == 0xFE && (b[1] & 0xC0) == 0x80))
    return PlaceKind::local_network;
  // Multicast, ff00::/8.
  if (b[0] == 0xFF)
    return PlaceKind::unknown;
  return PlaceKind::country;
}

} // namespace

Place find_place(const std::optional<model::IpAddress>& ip, const GeoDb* db) {
  if (!ip)
    return {};
  const std::optional<std::uint32_t> v4 = v4_of(*ip);
  const PlaceKind kind = v4 ? v4_kind(*v4) : v6_kind(ip->bytes);
  if (kind != PlaceKind::country)
    return {kind, 0, {}};
  std::uint8_t number = 0;
  if (db && v4) {
    number = db->lookup_v4(*v4);
  } else if (db) {
    // The table is keyed by the upper half of the address, first byte highest: 2001:db8::1 becomes
    // 0x20010DB800000000.
    std::uint64_t high = 0;
    for (int i = 0; i < 8; ++i)
      high = high << 8 | ip->bytes[std::size_t(i)];
    number = db->lookup_v6(high);
  }
  // Number 0, the answer for a range without a country, has no code, so it ends as unknown just
  // like a missing database.
  const std::optional<std::string_view> code = db ? db->code(number) : std::nullopt;
  if (!code)
    return {PlaceKind::unknown, 0, {}};
  return {PlaceKind::country, number, std::string(*code)};
}

std::optional<std::string> country_name(std::string_view code) {
  if (code.size() != 2)
    return std::nullopt;
  for (const CountryRow& row : k_countries)
    if (row.code == code)
      return std::string(i18n::tr(row.name));
  return std::nullopt;
}

std::string place_text(const Place& place, bool proxied) {
  switch (place.kind) {
  case PlaceKind::country: {
    // A code without a row in `k_countries` is shown as its bare letters.
    std::string name = country_name(place.code).value_or(place.code);
    if (!proxied)
      return name;
    return i18n::format_named(i18n::tr("through a proxy in {country}"), {{"country", name}});
  }
  case PlaceKind::this_computer:
    // Through a proxy the address is the proxy's, so a local one says nothing about where the
    // server stands.
    return std::string(i18n::tr(proxied ? "through a proxy" : "this computer"));
  case PlaceKind::local_network:
    return std::string(i18n::tr(proxied ? "through a proxy" : "the local network"));
  case PlaceKind::unknown:
    return std::string(i18n::tr(proxied ? "through a proxy" : "unknown"));
  // Without an address the text is "unknown" even when proxied.
  case PlaceKind::no_address:
    break;
  }
  return std::string(i18n::tr("unknown"));
}

Reach reach_of(std::uint32_t rtt_ms) {
  // Limits belong to the farther class: 59 is near, 60 medium, 149 medium, 150 far.
  if (rtt_ms < 60)
    return Reach::near;
  return rtt_ms < 150 ? Reach::medium : Reach::far;
}

std::string round_trip_text(std::uint32_t rtt_ms) {
  // Indexed by the value of `Reach`, so the words must keep the order of its enumerators.
  static constexpr std::string_view k_words[] = {"near", "medium", "far"};
  const std::string ms = std::to_string(std::max<std::uint32_t>(rtt_ms, 1));
  return i18n::format_named(i18n::tr("about {ms} ms ({reach})"),
                            {{"ms", ms}, {"reach", i18n::tr(k_words[std::size_t(reach_of(rtt_ms))])}});
}

std::string server_hover_text(const model::Seen& seen) {
  std::vector<std::string> lines;
  if (seen.ip)
    // Left-to-right isolate: the address reads the same in right-to-left languages.
    lines.push_back(i18n::format_named(i18n::tr("Address: {address}"),
                                       {{"address", i18n::isolate_bidi(U'\u2066', seen.ip->to_string())}}));
  if (seen.cdn)
    lines.push_back(i18n::format_named(
        i18n::tr("{cdn} serves this file: the place is its server's, often near you, not the site owner's."),
        {{"cdn", *seen.cdn}}));
  if (seen.proxied)
    lines.emplace_back(
        i18n::tr("A proxy carries this download: the place and the time are the proxy's, not the server's."));
  if (seen.rtt_ms)
    lines.emplace_back(
        i18n::tr("The time is a round trip, measured as this download's own connections opened."));
  std::string_view site = k_attribution_site;
  for (std::string_view scheme : {"https://", "http://"})
    if (site.starts_with(scheme))
      site.remove_prefix(scheme.size());
  // Added whatever is known of the server, so the hover text is never empty.
  lines.push_back(fmt::format("{} ({})", k_attribution, site));
  std::string out;
  for (const std::string& line : lines)
    out += (out.empty() ? "" : "\n") + line;
  return out;
}

} // namespace tov::whereis
