// Run by the build: turns the legacy GeoIP country databases (IPv4 and
// IPv6) into the program's packed range tables, XZ-compressed, and the
// 16 x 11 flag pictures into one sheet of 32 x 24 cells in the database's
// country numbering.
//
//   geo_bake GeoIP.dat GeoIPv6.dat FLAG_FOLDER OUT.xz OUT.png
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <GeoIP.h>
#include <lzma.h>
#include <png.h>

#include "app/core/whereis/countries.hpp"

namespace {

// The legacy files' country editions: records of 3 bytes, leaves at and
// above this number.
constexpr std::uint32_t k_country_begin = 16776960;
constexpr std::uint8_t k_edition_v4 = 1;
constexpr std::uint8_t k_edition_v6 = 12;

std::optional<std::vector<std::uint8_t>> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The edition byte after the last three 0xFF bytes near the end.
std::optional<std::uint8_t> edition(const std::vector<std::uint8_t>& data) {
  for (std::size_t back = 3; back < 24 && back <= data.size(); ++back) {
    const std::size_t at = data.size() - back;
    if (data[at] == 0xFF && data[at + 1] == 0xFF && data[at + 2] == 0xFF && at + 3 < data.size())
      return data[at + 3];
  }
  return std::nullopt;
}

struct Range {
  std::uint64_t start;
  std::uint8_t country;
};

// The program's number of a legacy country id; 0 for the non-countries
// ("--", "EU", "AP", "A1", "A2", "O1") and former codes.
std::uint8_t number_of(std::uint32_t legacy) {
  const char* code = GeoIP_code_by_id(int(legacy));
  if (!code)
    return 0;
  for (std::size_t k = 0; k < tov::whereis::k_countries.size(); ++k)
    if (tov::whereis::k_countries[k].code == code)
      return std::uint8_t(k + 1);
  return 0;
}

class Trie {
public:
  Trie(const std::vector<std::uint8_t>& data, int bits) : data_(data), bits_(bits) {}

  // The ranges in order of start, keyed by the address's first 64 bits
  // (IPv4: its 32 bits).
  bool walk(std::vector<Range>& out) { return node(0, bits_ - 1, 0, out); }

private:
  std::optional<std::uint32_t> record(std::uint32_t node, int side) const {
    const std::size_t at = std::size_t(node) * 6 + std::size_t(side) * 3;
    if (at + 3 > data_.size())
      return std::nullopt;
    return std::uint32_t(data_[at]) | std::uint32_t(data_[at + 1]) << 8 | std::uint32_t(data_[at + 2]) << 16;
  }
  void emit(std::uint64_t start, std::uint8_t country, std::vector<Range>& out) {
    if (!out.empty() && out.back().start == start)
      return; // below the key's precision: the first range there stands
    if (!out.empty() && out.back().country == country)
      return;
    out.push_back({start, country});
  }

  // `depth` is the bit this node decides, counted from the lowest of the
  // address; `prefix` the key of the bits above it.
  bool node(std::uint32_t at, int depth, std::uint64_t prefix, std::vector<Range>& out) {
    if (++visited_ > 50'000'000)
      return false;
    for (int side = 0; side < 2; ++side) {
      const auto next = record(at, side);
      if (!next)
        return false;
      std::uint64_t start = prefix;
      // The key holds the top 64 bits of an IPv6 address, all 32 of IPv4.
      const int key_bit = bits_ == 32 ? depth : depth - 64;
      if (side == 1 && key_bit >= 0)
        start |= std::uint64_t(1) << key_bit;
      if (*next >= k_country_begin) {
        emit(start, number_of(*next - k_country_begin), out);
      } else if (depth == 0 || *next == at) {
        return false;
      } else if (!node(*next, depth - 1, start, out)) {
        return false;
      }
    }
    return true;
  }

  const std::vector<std::uint8_t>& data_;
  int bits_;
  std::uint64_t visited_ = 0;
};

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out.push_back(std::uint8_t(value >> (8 * i)));
}

void put_table(std::vector<std::uint8_t>& out, const std::vector<Range>& ranges) {
  put_u32(out, std::uint32_t(ranges.size()));
  std::uint64_t previous = 0;
  for (const Range& range : ranges) {
    std::uint64_t delta = range.start - previous;
    previous = range.start;
    do {
      std::uint8_t byte = delta & 0x7F;
      delta >>= 7;
      if (delta)
        byte |= 0x80;
      out.push_back(byte);
    } while (delta);
    out.push_back(range.country);
  }
}

bool table_of(const char* path, std::uint8_t want, int bits, std::vector<Range>& ranges) {
  const auto data = read_file(path);
  if (!data) {
    std::fprintf(stderr, "geo_bake: cannot read %s\n", path);
    return false;
  }
  if (edition(*data) != want) {
    std::fprintf(stderr, "geo_bake: %s is not the country edition expected\n", path);
    return false;
  }
  Trie trie(*data, bits);
  if (!trie.walk(ranges)) {
    std::fprintf(stderr, "geo_bake: %s: the tree is damaged\n", path);
    return false;
  }
  if (ranges.empty() || ranges.front().start != 0)
    ranges.insert(ranges.begin(), Range{0, 0});
  return true;
}

bool write_xz(const std::vector<std::uint8_t>& raw, const char* path) {
  std::vector<std::uint8_t> packed(lzma_stream_buffer_bound(raw.size()));
  std::size_t size = 0;
  if (lzma_easy_buffer_encode(9 | LZMA_PRESET_EXTREME, LZMA_CHECK_CRC32, nullptr, raw.data(), raw.size(),
                              packed.data(), &size, packed.size()) != LZMA_OK) {
    std::fprintf(stderr, "geo_bake: XZ encoding failed\n");
    return false;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(packed.data()), std::streamsize(size));
  return bool(out);
}

struct Picture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

std::optional<Picture> read_png(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    return std::nullopt;
  image.format = PNG_FORMAT_RGBA;
  Picture picture{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr))
    return std::nullopt;
  return picture;
}

// Each flag drawn twice its size, centred in its cell; a country without a
// picture keeps its cell clear.
bool write_sheet(const std::string& folder, const char* path) {
  constexpr std::uint32_t k_cell_w = 32, k_cell_h = 24, k_columns = 16, k_rows = 16;
  Picture sheet{k_cell_w * k_columns, k_cell_h * k_rows, {}};
  sheet.rgba.assign(std::size_t(sheet.width) * sheet.height * 4, 0);
  int found = 0;
  for (std::size_t k = 0; k < tov::whereis::k_countries.size(); ++k) {
    std::string code(tov::whereis::k_countries[k].code);
    for (char& c : code)
      c = char(c - 'A' + 'a');
    const auto flag = read_png(folder + "/" + code + ".png");
    if (!flag)
      continue;
    ++found;
    const std::uint32_t scale = 2;
    const std::uint32_t w = std::min(flag->width * scale, k_cell_w),
                        h = std::min(flag->height * scale, k_cell_h);
    const std::uint32_t left = std::uint32_t(k % k_columns) * k_cell_w + (k_cell_w - w) / 2;
    const std::uint32_t top = std::uint32_t(k / k_columns) * k_cell_h + (k_cell_h - h) / 2;
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x)
        std::copy_n(&flag->rgba[(std::size_t(y / scale) * flag->width + x / scale) * 4], 4,
                    &sheet.rgba[(std::size_t(top + y) * sheet.width + left + x) * 4]);
  }
  if (found == 0) {
    std::fprintf(stderr, "geo_bake: no flag pictures in %s\n", folder.c_str());
    return false;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = sheet.width;
  image.height = sheet.height;
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, path, 0, sheet.rgba.data(), 0, nullptr)) {
    std::fprintf(stderr, "geo_bake: cannot write %s\n", path);
    return false;
  }
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: geo_bake GeoIP.dat GeoIPv6.dat FLAG_FOLDER OUT.xz OUT.png\n");
    return 2;
  }
  std::vector<Range> v4, v6;
  if (!table_of(argv[1], k_edition_v4, 32, v4) || !table_of(argv[2], k_edition_v6, 128, v6))
    return 1;
  std::vector<std::uint8_t> raw{'T', 'O', 'V', 'G',
                                'E', 'O', 1,   std::uint8_t(tov::whereis::k_countries.size())};
  for (const auto& row : tov::whereis::k_countries)
    raw.insert(raw.end(), row.code.begin(), row.code.end());
  put_table(raw, v4);
  put_table(raw, v6);
  if (!write_xz(raw, argv[4]) || !write_sheet(argv[3], argv[5]))
    return 1;
  std::printf("geo_bake: %zu IPv4 and %zu IPv6 ranges, %zu bytes unpacked\n", v4.size(), v6.size(),
              raw.size());
  return 0;
}
