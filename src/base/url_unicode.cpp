/*
 * Converts between UTF-8 bytes and code points by looping over the utf8 helpers, which decide how
 * ill-formed input is handled.
 */
#include "base/url_unicode.hpp"

#include "base/utf8.hpp"

namespace tov::url::detail {

std::u32string decode_utf8(std::string_view bytes) {
  std::u32string out;
  // Decoding consumes at least one byte per code point, so this never needs to grow.
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const utf8::Decoded d = utf8::decode(bytes, i);
    out.push_back(d.code_point);
    i += d.length;
  }
  return out;
}

std::string to_valid_utf8(std::string_view bytes) {
  return utf8::sanitized(bytes);
}

std::string encode_utf8(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (char32_t c : code_points)
    utf8::append(out, c);
  return out;
}

} // namespace tov::url::detail
