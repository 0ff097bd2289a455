#pragma once
// Where a download's server stands, in words: a country from the built-in
// address table, this computer, the local network or unknown, through a
// proxy or not; how far away it answers; and the explanation its hover
// text gives.
//
// Threads: pure functions; any thread (the texts read the catalog).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/whereis/geo_db.hpp"
#include "app/model/parts.hpp"

namespace tov::whereis {

enum class PlaceKind : std::uint8_t { country, this_computer, local_network, unknown, no_address };

struct Place {
  PlaceKind kind = PlaceKind::no_address;
  std::uint8_t number = 0; // the country's number in the table, for a country
  std::string code;        // its two letters
  friend bool operator==(const Place&, const Place&) = default;
};

// The address's place; `db` none: no country is known.
Place find_place(const std::optional<model::IpAddress>& ip, const GeoDb* db);

// The translated country name of a code; none for a text that is not two
// bytes or not in the table.
std::optional<std::string> country_name(std::string_view code);

// The line's text for the place ("Germany", "through a proxy in Germany",
// "this computer", "through a proxy", "unknown"), translated.
std::string place_text(const Place& place, bool proxied);

enum class Reach : std::uint8_t { near, medium, far };
Reach reach_of(std::uint32_t rtt_ms);
// "about {ms} ms ({reach})", at least 1 ms.
std::string round_trip_text(std::uint32_t rtt_ms);

// The hover text: the address, the delivery network, the proxy, the round
// trip (each when known) and the data's attribution, one a line.
std::string server_hover_text(const model::Seen& seen);

} // namespace tov::whereis
