#include "base/url_unicode.hpp"

#include <cstdint>

#include "base/utf8.hpp"

namespace tov::url::detail {

namespace {

// Decodes one code point at `i` and advances past it; an ill-formed sequence
// yields U+FFFD and advances past its maximal subpart only.
char32_t next_code_point(std::string_view bytes, std::size_t& i) {
  const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
  const std::uint8_t lead = byte(i++);
  if (lead < 0x80)
    return lead;

  int needed = 0;
  char32_t value = 0;
  std::uint8_t lower = 0x80;
  std::uint8_t upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    value = lead & 0x0F;
    if (lead == 0xE0)
      lower = 0xA0;
    else if (lead == 0xED)
      upper = 0x9F; // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    value = lead & 0x07;
    if (lead == 0xF0)
      lower = 0x90;
    else if (lead == 0xF4)
      upper = 0x8F;
  } else {
    return k_replacement;
  }

  for (int k = 0; k < needed; ++k) {
    if (i >= bytes.size())
      return k_replacement;
    const std::uint8_t b = byte(i);
    if (b < lower || b > upper)
      return k_replacement; // the offending byte starts the next sequence
    lower = 0x80;
    upper = 0xBF;
    value = (value << 6) | (b & 0x3F);
    ++i;
  }
  return value;
}

} // namespace

std::u32string decode_utf8(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size())
    out.push_back(next_code_point(bytes, i));
  return out;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t start = i;
    const char32_t c = next_code_point(bytes, i);
    if (c == k_replacement && !(i - start == 3 && bytes.substr(start, 3) == "\xEF\xBF\xBD"))
      utf8::append(out, k_replacement);
    else
      out.append(bytes.substr(start, i - start));
  }
  return out;
}

std::string encode_utf8(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (char32_t c : code_points)
    utf8::append(out, c);
  return out;
}

} // namespace tov::url::detail
