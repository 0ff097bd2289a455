/*
 * Turns form text into decoded pairs and pairs back into form text. Parsing splits the raw bytes
 * first and decodes each piece afterwards, so an escaped `&` or `=` stays inside its name or
 * value.
 */
#include "base/form_urlencoded.hpp"

#include <algorithm>

#include "base/percent_encoding.hpp"
#include "base/url_unicode.hpp"

namespace tov::url::form_urlencoded {

namespace {

std::string decode(std::string_view text) {
  // Pluses turn into spaces before the escapes are decoded, so `%2B` still comes out as a plus.
  std::string plus_free(text);
  std::replace(plus_free.begin(), plus_free.end(), '+', ' ');
  return detail::to_valid_utf8(percent_decode(plus_free));
}

} // namespace

Pairs parse(std::string_view bytes) {
  Pairs pairs;
  std::size_t start = 0;
  while (start <= bytes.size()) {
    std::size_t end = bytes.find('&', start);
    if (end == std::string_view::npos)
      end = bytes.size();
    const std::string_view sequence = bytes.substr(start, end - start);
    if (!sequence.empty()) {
      const std::size_t equals = sequence.find('=');
      const std::string_view name = sequence.substr(0, equals);
      const std::string_view value =
          equals == std::string_view::npos ? std::string_view{} : sequence.substr(equals + 1);
      pairs.emplace_back(decode(name), decode(value));
    }
    // After the last piece this is one past the size, which ends the loop; empty text yields no
    // pairs.
    start = end + 1;
  }
  return pairs;
}

std::string serialize(const Pairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty())
      out += '&';
    append_percent_encoded(out, name, EncodeSet::form_urlencoded, SpaceAsPlus::yes);
    out += '=';
    append_percent_encoded(out, value, EncodeSet::form_urlencoded, SpaceAsPlus::yes);
  }
  return out;
}

} // namespace tov::url::form_urlencoded
