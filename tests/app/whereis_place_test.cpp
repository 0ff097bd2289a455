// Where a download's server stands, in words: loopback addresses are this
// computer, private ones the local network, the ones that cannot have a
// country unknown, and public ones the country the built-in table gives;
// the round trip's reach, and the hover text's lines.
#include "app/core/whereis/place.hpp"

#include <gtest/gtest.h>

namespace tov::whereis {
namespace {

model::IpAddress ip(const char* text) {
  auto parsed = model::IpAddress::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(model::IpAddress{});
}

TEST(ServerPlace, EachAddressItsPlace) {
  const GeoDb* geo = db();
  ASSERT_NE(geo, nullptr);
  struct Case {
    const char* address;
    PlaceKind kind;
    const char* text;
  } cases[] = {
      {"127.0.0.1", PlaceKind::this_computer, "this computer"},
      {"127.8.9.10", PlaceKind::this_computer, "this computer"},
      {"::1", PlaceKind::this_computer, "this computer"},
      {"::ffff:127.0.0.1", PlaceKind::this_computer, "this computer"},
      {"10.1.2.3", PlaceKind::local_network, "the local network"},
      {"172.31.0.1", PlaceKind::local_network, "the local network"},
      {"192.168.1.1", PlaceKind::local_network, "the local network"},
      {"169.254.1.1", PlaceKind::local_network, "the local network"},
      {"fe80::1", PlaceKind::local_network, "the local network"},
      {"fd00::1", PlaceKind::local_network, "the local network"},
      {"::ffff:192.168.1.1", PlaceKind::local_network, "the local network"},
      {"0.0.0.0", PlaceKind::unknown, "unknown"},
      {"255.255.255.255", PlaceKind::unknown, "unknown"},
      {"224.0.0.1", PlaceKind::unknown, "unknown"},
      {"::", PlaceKind::unknown, "unknown"},
      {"ff02::1", PlaceKind::unknown, "unknown"},
      {"8.8.8.8", PlaceKind::country, "United States"},
      {"::ffff:8.8.8.8", PlaceKind::country, "United States"},
      {"193.0.6.139", PlaceKind::country, "Netherlands"},
      {"2001:4860:4860::8888", PlaceKind::country, "United States"},
  };
  for (const Case& c : cases) {
    const Place place = find_place(ip(c.address), geo);
    EXPECT_EQ(place.kind, c.kind) << c.address;
    EXPECT_EQ(place_text(place, false), c.text) << c.address;
  }
  // 172.32.0.1 is outside 172.16.0.0/12: it is looked up.
  EXPECT_EQ(find_place(ip("172.32.0.1"), geo).kind, PlaceKind::country);
  EXPECT_EQ(find_place(std::nullopt, geo).kind, PlaceKind::no_address);
  // Without the table no country is known.
  EXPECT_EQ(find_place(ip("8.8.8.8"), nullptr).kind, PlaceKind::unknown);
  EXPECT_EQ(find_place(ip("127.0.0.1"), nullptr).kind, PlaceKind::this_computer);
}

TEST(ServerPlace, ThroughAProxy) {
  const GeoDb* geo = db();
  ASSERT_NE(geo, nullptr);
  EXPECT_EQ(place_text(find_place(ip("8.8.8.8"), geo), true), "through a proxy in United States");
  EXPECT_EQ(place_text(find_place(ip("192.168.1.1"), geo), true), "through a proxy");
  EXPECT_EQ(place_text(find_place(std::nullopt, geo), true), "unknown");
  // A code the names table lacks shows as itself.
  EXPECT_EQ(place_text({PlaceKind::country, 0, "ZZ"}, false), "ZZ");
}

TEST(ServerPlace, CountryNames) {
  EXPECT_EQ(country_name("GB"), "United Kingdom");
  EXPECT_EQ(country_name("CI"), "C\u00f4te d'Ivoire");
  EXPECT_EQ(country_name("XK"), "Kosovo");
  EXPECT_EQ(country_name("ZZ"), std::nullopt);
  EXPECT_EQ(country_name("G"), std::nullopt);
  EXPECT_EQ(country_name("GBR"), std::nullopt);
}

TEST(ServerPlace, RoundTripReach) {
  struct Case {
    std::uint32_t ms;
    const char* text;
  } cases[] = {{0, "about 1 ms (near)"},
               {59, "about 59 ms (near)"},
               {60, "about 60 ms (medium)"},
               {149, "about 149 ms (medium)"},
               {150, "about 150 ms (far)"}};
  for (const Case& c : cases)
    EXPECT_EQ(round_trip_text(c.ms), c.text) << c.ms;
}

TEST(ServerPlace, HoverTextLines) {
  model::Seen all{ip("2001:db8::1"), 42, true, "Fastly"};
  const std::string text = server_hover_text(all);
  EXPECT_EQ(text,
            "Address: 2001:db8::1\n"
            "Fastly serves this file: the place is its server's, often near you, not the site owner's.\n"
            "A proxy carries this download: the place and the time are the proxy's, not the server's.\n"
            "The time is a round trip, measured as this download's own connections opened.\n"
            "This product includes GeoLite data created by MaxMind (www.maxmind.com)");
  EXPECT_EQ(server_hover_text(model::Seen{}),
            "This product includes GeoLite data created by MaxMind (www.maxmind.com)");
}

} // namespace
} // namespace tov::whereis
