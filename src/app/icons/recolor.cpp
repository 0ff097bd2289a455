/*
 * Tints SVG text in one scan from left to right, without parsing XML. Text outside the known
 * colour prefixes is copied byte by byte; after a prefix, a helper either writes a colour and
 * reports the bytes it covered, or leaves the value to the scan. A separate step gives the root a
 * fill, which shapes without one inherit.
 */
#include "app/icons/recolor.hpp"

#include <algorithm>

#include "base/ascii.hpp"

namespace tov::themeicons {

namespace {

constexpr std::string_view k_prefixes[] = {
    "fill=\"", "stroke=\"", "fill:", "stroke:", "stop-color=\"", "color=\"", "color:"};
constexpr std::string_view k_neutral_words[] = {"black", "white", "gray", "grey"};

// The value at `value`: writes it (replaced or kept) to `out` and returns how
// many bytes of the text it covered; 0 leaves the value to the ordinary scan.
std::size_t rewrite_value(std::string_view value, std::string_view color_text, std::string& out) {
  if (value.starts_with('#')) {
    std::size_t digits = 0;
    while (1 + digits < value.size() && ascii::hex_value(value[1 + digits]) >= 0)
      ++digits;
    int channel[3];
    if (digits == 3) {
      // One hex digit stands for two equal ones: "a" gives 10 * 17 = 170, the same as "aa".
      for (int i = 0; i < 3; ++i)
        channel[i] = ascii::hex_value(value[1 + i]) * 17;
    } else if (digits == 6 || digits == 8) {
      // Of eight digits the last two take no part in the test, but are covered and replaced with
      // the rest.
      for (int i = 0; i < 3; ++i)
        channel[i] = ascii::hex_value(value[1 + 2 * i]) * 16 + ascii::hex_value(value[2 + 2 * i]);
    } else {
      return 0;
    }
    // #808890 spreads from 128 to 144, which is 16, and is tinted; #9ad9b0 spreads by 63 and
    // stays.
    auto [lo, hi] = std::minmax({channel[0], channel[1], channel[2]});
    if (hi - lo < 25)
      out += color_text;
    else
      out += value.substr(0, 1 + digits);
    return 1 + digits;
  }
  for (std::string_view word : k_neutral_words)
    if (value.starts_with(word)) {
      out += color_text;
      return word.size();
    }
  return 0;
}

} // namespace

std::string recolor_svg(std::string_view text, std::string_view color_text) {
  std::string out;
  out.reserve(text.size() + 64);
  std::size_t i = 0;
  while (i < text.size()) {
    std::string_view rest = text.substr(i);
    // Plain text moves on by one byte, so "stop-color:" is still caught at its "color:" part.
    auto prefix = std::ranges::find_if(k_prefixes, [&](std::string_view p) { return rest.starts_with(p); });
    if (prefix == std::end(k_prefixes)) {
      out += text[i++];
      continue;
    }
    out += *prefix;
    i += prefix->size();
    i += rewrite_value(text.substr(i), color_text, out);
  }
  return out;
}

std::string with_root_fill(std::string text, std::string_view color_text) {
  auto open = text.find("<svg");
  if (open == std::string::npos)
    return text;
  auto close = text.find('>', open);
  if (close == std::string::npos)
    return text;
  if (std::string_view(text).substr(open, close - open).find(" fill=") != std::string_view::npos)
    return text;
  text.insert(open + 4, " fill=\"" + std::string(color_text) + "\"");
  return text;
}

} // namespace tov::themeicons
