/*
 * Unpacks the built-in XZ blob once per process and finds the country byte for an address in it.
 * `db` and `warm_up` both go through `load`, which runs `GeoDb::unpack`, then `GeoDb::parse`, then
 * `RangeTable::read` for IPv4 and IPv6 in that order, since the second table begins where the
 * first ends. Reading keeps only checkpoints, so a lookup must be given the same bytes the table
 * was read from and decodes forward from the nearest checkpoint.
 */
#include "app/core/whereis/geo_db.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include <lzma.h>

#include "base/saturate.hpp"
#include "base/thread.hpp"
#include "geo_assets.hpp"

namespace tov::whereis {
namespace {

// One unsigned LEB128 number at `at`; none when it runs past the end or
// past ten bytes.
std::optional<std::uint64_t> read_delta(std::span<const std::uint8_t> bytes, std::size_t& at) {
  std::uint64_t value = 0;
  for (int i = 0; i < 10; ++i) {
    if (at >= bytes.size())
      return std::nullopt;
    const std::uint8_t byte = bytes[at++];
    // Low seven bits come first: 0xAC 0x02 gives 0x2C + (2 << 7) = 300.
    value |= std::uint64_t(byte & 0x7F) << (7 * i);
    if (!(byte & 0x80))
      return value;
  }
  return std::nullopt;
}

std::span<const std::uint8_t> built_in_blob() {
  for (const embed::File& file : assets())
    if (file.path == "countries.xz")
      return file.bytes;
  return {};
}

std::once_flag t_once;
std::atomic<bool> t_ready{false};
std::optional<GeoDb> t_db;

void load() {
  std::call_once(t_once, [] {
    t_db = GeoDb::unpack(built_in_blob());
    // Stored after `t_db` is filled, and also when unpacking failed: ready means finished, not
    // usable.
    t_ready.store(true, std::memory_order_release);
  });
}

} // namespace

std::optional<std::pair<RangeTable, std::size_t>> RangeTable::read(std::span<const std::uint8_t> bytes,
                                                                   std::size_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < 4)
    return std::nullopt;
  RangeTable table;
  table.count_ = std::uint32_t(bytes[offset]) | std::uint32_t(bytes[offset + 1]) << 8 |
                 std::uint32_t(bytes[offset + 2]) << 16 | std::uint32_t(bytes[offset + 3]) << 24;
  std::size_t at = offset + 4;
  // The count is unchecked input, so the data's size bounds the reservation too: an entry takes at
  // least two bytes, hence 256 of them at least 512.
  table.checkpoints_.reserve(std::min<std::size_t>(table.count_ / 256 + 1, bytes.size() / 512 + 1));
  std::uint64_t start = 0;
  for (std::uint32_t j = 0; j < table.count_; ++j) {
    const std::size_t first = at;
    const auto delta = read_delta(bytes, at);
    // A sum that would wrap is refused, which keeps the starts in ascending order for the binary
    // search in `lookup`.
    if (!delta || start > std::numeric_limits<std::uint64_t>::max() - *delta)
      return std::nullopt;
    start += *delta;
    if (j % 256 == 0)
      table.checkpoints_.push_back({start, first, j});
    ++at; // the country byte, read at lookup
  }
  return std::pair{std::move(table), at};
}

std::uint8_t RangeTable::lookup(std::span<const std::uint8_t> bytes, std::uint64_t key) const {
  if (count_ == 0 || checkpoints_.empty())
    return 0;
  // Finds the first checkpoint past the key; the one before it covers the key. With starts 0, 400
  // and 900, key 500 begins at 400.
  const auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), key,
                                      [](std::uint64_t k, const Checkpoint& c) { return k < c.start; });
  if (after == checkpoints_.begin())
    return 0;
  const Checkpoint& from = *(after - 1);
  std::size_t at = from.offset;
  // Decoded only to step over it: `from.start` already includes this distance.
  if (!read_delta(bytes, at))
    return 0;
  std::uint8_t answer = at < bytes.size() ? bytes[at] : 0;
  ++at;
  std::uint64_t start = from.start;
  for (std::uint32_t entry = from.entry + 1; entry < count_; ++entry) {
    const auto delta = read_delta(bytes, at);
    if (!delta)
      return answer;
    start = saturated_add(start, *delta);
    // A range has no stored end; it lasts until the next start, and the last one to the top of the
    // key space.
    if (key < start)
      break;
    answer = at < bytes.size() ? bytes[at] : 0;
    ++at;
  }
  return answer;
}

std::optional<GeoDb> GeoDb::parse(std::vector<std::uint8_t> bytes) {
  constexpr std::string_view k_magic = "TOVGEO";
  if (bytes.size() < 8 || !std::equal(k_magic.begin(), k_magic.end(), bytes.begin()) || bytes[6] != 1)
    return std::nullopt;
  GeoDb db;
  db.codes_ = bytes[7];
  // Two letters per code follow the 8-byte header, so 3 codes put the first table at 14.
  const std::size_t tables = 8 + 2 * db.codes_;
  if (tables > bytes.size())
    return std::nullopt;
  // Checkpoints hold offsets, not pointers, so they stay valid when the database is moved.
  db.bytes_ = std::move(bytes);
  auto v4 = RangeTable::read(db.bytes_, tables);
  if (!v4)
    return std::nullopt;
  auto v6 = RangeTable::read(db.bytes_, v4->second);
  if (!v6)
    return std::nullopt;
  db.v4_ = std::move(v4->first);
  db.v6_ = std::move(v6->first);
  return db;
}

std::optional<GeoDb> GeoDb::unpack(std::span<const std::uint8_t> packed) {
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_stream_decoder(&stream, std::numeric_limits<std::uint64_t>::max(), 0) != LZMA_OK)
    return std::nullopt;
  std::vector<std::uint8_t> out(4 * packed.size() + 4096);
  stream.next_in = packed.data();
  stream.avail_in = packed.size();
  lzma_ret ret = LZMA_OK;
  while (ret == LZMA_OK) {
    if (stream.total_out == out.size())
      out.resize(out.size() * 2);
    // Set again on each pass, because growing the vector may have moved its storage.
    stream.next_out = out.data() + stream.total_out;
    stream.avail_out = out.size() - stream.total_out;
    // All input is there from the start, hence LZMA_FINISH; a truncated blob ends the loop with an
    // error instead of waiting for more.
    ret = lzma_code(&stream, LZMA_FINISH);
  }
  const std::size_t size = stream.total_out;
  lzma_end(&stream);
  if (ret != LZMA_STREAM_END)
    return std::nullopt;
  out.resize(size);
  return parse(std::move(out));
}

std::optional<std::string_view> GeoDb::code(std::uint8_t number) const {
  if (number == 0 || number > codes_)
    return std::nullopt;
  // Number 1 is at bytes 8 and 9. The view points into `bytes_` and lasts no longer than the
  // database.
  return std::string_view(reinterpret_cast<const char*>(bytes_.data()) + 8 + 2 * (number - 1), 2);
}

bool db_ready() {
  return t_ready.load(std::memory_order_acquire);
}

void warm_up() {
  if (db_ready())
    return;
  // Calls made before the load is done may each start a thread; `call_once` lets one load while
  // the others wait.
  if (auto loader = start_thread({}, load))
    loader->detach();
  // else no thread to spare: the next `db` call loads it.
}

const GeoDb* db() {
  load();
  return t_db ? &*t_db : nullptr;
}

} // namespace tov::whereis
