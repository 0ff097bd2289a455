// The built-in address-to-country table: its packed range tables read and
// searched (a start belongs to the range it begins, checkpoints every 256
// entries, damaged data refused as a whole), and the table the build packs
// from the GeoLite data answering for known addresses.
#include "app/core/whereis/geo_db.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "app/model/parts.hpp"

namespace tov::whereis {
namespace {

struct Entry {
  std::uint64_t start;
  std::uint8_t country;
};

void put_delta(std::vector<std::uint8_t>& out, std::uint64_t delta) {
  do {
    std::uint8_t byte = delta & 0x7F;
    delta >>= 7;
    out.push_back(delta ? byte | 0x80 : byte);
  } while (delta);
}

void put_table(std::vector<std::uint8_t>& out, const std::vector<Entry>& entries) {
  const auto count = std::uint32_t(entries.size());
  for (int i = 0; i < 4; ++i)
    out.push_back(std::uint8_t(count >> (8 * i)));
  std::uint64_t previous = 0;
  for (const Entry& e : entries) {
    put_delta(out, e.start - previous);
    previous = e.start;
    out.push_back(e.country);
  }
}

// Three codes: AA (1), BB (2), CC (3).
std::vector<std::uint8_t> blob(const std::vector<Entry>& v4, const std::vector<Entry>& v6) {
  std::vector<std::uint8_t> out{'T', 'O', 'V', 'G', 'E', 'O', 1, 3, 'A', 'A', 'B', 'B', 'C', 'C'};
  put_table(out, v4);
  put_table(out, v6);
  return out;
}

TEST(GeoDb, RangesAnswerTheirCountry) {
  const std::vector<Entry> v4{{0, 0}, {100, 1}, {200, 2}, {0xFFFFFF00, 3}};
  const std::vector<Entry> v6{{0, 0}, {std::uint64_t(1) << 63, 2}};
  auto db = GeoDb::parse(blob(v4, v6));
  ASSERT_TRUE(db);
  struct Case {
    std::uint64_t key;
    std::uint8_t country;
  } cases[] = {{0, 0},   {99, 0},         {100, 1},        {199, 1},
               {200, 2}, {0xFFFFFEFF, 2}, {0xFFFFFF00, 3}, {0xFFFFFFFF, 3}};
  for (const Case& c : cases)
    EXPECT_EQ(db->lookup_v4(std::uint32_t(c.key)), c.country) << c.key;
  EXPECT_EQ(db->lookup_v6((std::uint64_t(1) << 63) - 1), 0);
  EXPECT_EQ(db->lookup_v6(std::uint64_t(1) << 63), 2);
  EXPECT_EQ(db->code(1), "AA");
  EXPECT_EQ(db->code(3), "CC");
  EXPECT_EQ(db->code(0), std::nullopt);
  EXPECT_EQ(db->code(4), std::nullopt);
}

TEST(GeoDb, CheckpointsEvery256EntriesFindEveryRange) {
  for (std::uint32_t k : {0u, 1u, 3u}) {
    SCOPED_TRACE(k);
    std::vector<Entry> v4;
    for (std::uint32_t i = 0; i < 256 * k + 1; ++i)
      v4.push_back({std::uint64_t(i) * 1000, std::uint8_t(i % 3 + 1)});
    auto db = GeoDb::parse(blob(v4, {}));
    ASSERT_TRUE(db);
    EXPECT_EQ(db->v4().checkpoints(), k + 1);
    for (std::uint32_t i = 0; i < v4.size(); ++i) {
      ASSERT_EQ(db->lookup_v4(i * 1000), i % 3 + 1) << i;
      ASSERT_EQ(db->lookup_v4(i * 1000 + 999), i % 3 + 1) << i;
    }
  }
}

TEST(GeoDb, AnEmptyTableAnswersNothing) {
  auto db = GeoDb::parse(blob({}, {}));
  ASSERT_TRUE(db);
  EXPECT_EQ(db->lookup_v4(12345), 0);
  EXPECT_EQ(db->lookup_v6(12345), 0);
}

TEST(GeoDb, DamagedDataIsRefusedWhole) {
  const std::vector<Entry> v4{{0, 0}, {100, 1}};
  std::vector<std::uint8_t> good = blob(v4, {});
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"version 2",
       [&] {
         auto b = good;
         b[6] = 2;
         return b;
       }()},
      {"another magic",
       [&] {
         auto b = good;
         b[0] = 'X';
         return b;
       }()},
      {"codes past the end", {'T', 'O', 'V', 'G', 'E', 'O', 1, 200, 'A', 'A'}},
      {"too short", {'T', 'O', 'V'}},
      {"no IPv6 table",
       [&] {
         auto b = good;
         b.resize(b.size() - 4);
         return b;
       }()},
      {"a delta that never ends", {'T',  'O',  'V',  'G',  'E',  'O',  1,    0,    1,    0,    0,    0,
                                   0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
      {"a start past 64 bits",
       [] {
         std::vector<std::uint8_t> b{'T', 'O', 'V', 'G', 'E', 'O', 1, 0, 2, 0, 0, 0};
         put_delta(b, 0xFFFFFFFFFFFFFFFF);
         b.push_back(1);
         put_delta(b, 1);
         b.push_back(1);
         b.insert(b.end(), {0, 0, 0, 0});
         return b;
       }()},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(GeoDb::parse(c.bytes)) << c.what;
  EXPECT_TRUE(GeoDb::parse(good));
  EXPECT_FALSE(GeoDb::unpack(good)) << "not XZ";
}

std::optional<std::string> country_of(const char* text) {
  const auto ip = model::IpAddress::parse(text);
  const GeoDb* geo = db();
  if (!ip || !geo)
    return std::nullopt;
  std::uint8_t number = 0;
  if (ip->family == model::IpAddress::Family::v4) {
    number = geo->lookup_v4(std::uint32_t(ip->bytes[0]) << 24 | std::uint32_t(ip->bytes[1]) << 16 |
                            std::uint32_t(ip->bytes[2]) << 8 | ip->bytes[3]);
  } else {
    std::uint64_t high = 0;
    for (int i = 0; i < 8; ++i)
      high = high << 8 | ip->bytes[std::size_t(i)];
    number = geo->lookup_v6(high);
  }
  auto code = geo->code(number);
  return code ? std::optional<std::string>(*code) : std::nullopt;
}

// Addresses whose country the GeoLite data has long agreed on: DNS
// resolvers and the regional registries' own servers.
TEST(GeoDb, TheBuiltInTableKnowsWellKnownAddresses) {
  std::vector<std::thread> loaders;
  for (int i = 0; i < 4; ++i)
    loaders.emplace_back([] { (void)db(); });
  for (auto& t : loaders)
    t.join();
  ASSERT_TRUE(db_ready());
  ASSERT_NE(db(), nullptr) << "the built-in table did not unpack";
  EXPECT_GT(db()->v4().size(), 100'000u);
  EXPECT_GT(db()->v6().size(), 100'000u);
  struct Case {
    const char* address;
    std::optional<std::string> country;
  } cases[] = {
      {"8.8.8.8", "US"},
      {"193.0.6.139", "NL"},                          // RIPE NCC, Amsterdam
      {"2001:4860:4860::8888", "US"},                 // Google's resolver, over IPv6
      {"2001:4860:4860:0:ffff:ffff:ffff:ffff", "US"}, // the last 64 bits play no part
      {"127.0.0.1", std::nullopt},
      {"10.1.2.3", std::nullopt},
      {"192.168.1.1", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(country_of(c.address), c.country) << c.address;
}

} // namespace
} // namespace tov::whereis
