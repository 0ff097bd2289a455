#pragma once
// The program's own table of IPv4 and IPv6 address ranges and the countries
// they belong to, built into the program as one XZ-compressed blob (made at
// build time from the GeoLite country data). Unpacked once per process, on
// first need, and kept in its compact coded form: each range is its start's
// distance from the one before (LEB128) and a country byte, with every
// 256th entry indexed.
//
// Threads: `db_ready` and `warm_up` from any thread without waiting; `db`
// waits for a load another thread runs. After the load everything is
// read-only and lookups take no lock.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tov::whereis {

class RangeTable {
public:
  struct Checkpoint {
    std::uint64_t start = 0;
    std::size_t offset = 0; // of the entry's first byte
    std::uint32_t entry = 0;
  };
  // Reads the table at `offset`; gives it and the offset after it.
  static std::optional<std::pair<RangeTable, std::size_t>> read(std::span<const std::uint8_t> bytes,
                                                                std::size_t offset);
  // The country byte of the range holding `key`; 0 when none.
  std::uint8_t lookup(std::span<const std::uint8_t> bytes, std::uint64_t key) const;
  std::uint32_t size() const { return count_; }
  std::size_t checkpoints() const { return checkpoints_.size(); }

private:
  std::uint32_t count_ = 0;
  std::vector<Checkpoint> checkpoints_;
};

class GeoDb {
public:
  // From the unpacked bytes; none for data that is not the table.
  static std::optional<GeoDb> parse(std::vector<std::uint8_t> bytes);
  // From the XZ blob.
  static std::optional<GeoDb> unpack(std::span<const std::uint8_t> packed);

  // The two-letter code of number 1 to N; none for 0 and numbers above N.
  std::optional<std::string_view> code(std::uint8_t number) const;
  std::uint8_t lookup_v4(std::uint32_t address) const { return v4_.lookup(bytes_, address); }
  std::uint8_t lookup_v6(std::uint64_t high) const { return v6_.lookup(bytes_, high); }
  const RangeTable& v4() const { return v4_; }
  const RangeTable& v6() const { return v6_; }

private:
  std::vector<std::uint8_t> bytes_;
  std::size_t codes_ = 0;
  RangeTable v4_, v6_;
};

// The one-time load of the built-in blob has finished (either way).
bool db_ready();
// Starts the load on a thread of its own unless it has finished; returns at once.
void warm_up();
// The built-in database; none when it cannot be read. Loads it first (or
// waits for the load) when that has not finished.
const GeoDb* db();

// Where the address data come from, shown with every place it names.
inline constexpr std::string_view k_attribution = "This product includes GeoLite data created by MaxMind";
inline constexpr std::string_view k_attribution_site = "https://www.maxmind.com";

} // namespace tov::whereis
