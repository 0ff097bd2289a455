#include "engine/naming.hpp"

#include <array>
#include <vector>

#include "i18n/utf8.hpp"

namespace tov::naming {
namespace {

namespace utf8 = i18n::utf8;

// The characters of a text; ill-formed bytes read as U+FFFD.
std::vector<char32_t> decode_all(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded d = utf8::decode(text, pos);
    out.push_back(d.code_point);
    pos += d.length;
  }
  return out;
}

std::string encode_all(const std::vector<char32_t>& chars) {
  std::string out;
  for (char32_t c : chars)
    utf8::append(out, c);
  return out;
}

std::size_t units(char32_t c) {
  return c > 0xFFFF ? 2 : 1;
}

std::size_t units(const std::vector<char32_t>& chars) {
  std::size_t n = 0;
  for (char32_t c : chars)
    n += units(c);
  return n;
}

// Unicode White_Space.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// General category Cf: invisible characters that would make two names look
// the same.
bool is_format(char32_t c) {
  struct Range {
    char32_t first, last;
  };
  static constexpr std::array<Range, 21> k_ranges{{
      {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
      {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
      {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
      {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
      {0xE0020, 0xE007F},
  }};
  for (const Range& r : k_ranges)
    if (c >= r.first && c <= r.last)
      return true;
  return false;
}

bool is_reserved(char32_t c) {
  switch (c) {
  case '<':
  case '>':
  case ':':
  case '"':
  case '/':
  case '\\':
  case '|':
  case '?':
  case '*':
    return true;
  default:
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
  }
}

void trim_trailing_dots_and_spaces(std::vector<char32_t>& chars) {
  while (!chars.empty() && (chars.back() == '.' || chars.back() == ' '))
    chars.pop_back();
}

char32_t ascii_upper(char32_t c) {
  return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9 and LPT0-9 (also with the
// superscript digits), compared on the text before the first full stop.
bool is_device_name(const std::vector<char32_t>& name) {
  std::u32string stem;
  for (char32_t c : name) {
    if (c == '.')
      break;
    stem += ascii_upper(c);
  }
  for (std::u32string_view device : {U"CON", U"PRN", U"AUX", U"NUL", U"CONIN$", U"CONOUT$"})
    if (stem == device)
      return true;
  if (stem.size() != 4)
    return false;
  const std::u32string_view prefix = std::u32string_view(stem).substr(0, 3);
  const char32_t last = stem[3];
  const bool digit = (last >= '0' && last <= '9') || last == 0xB9 || last == 0xB2 || last == 0xB3;
  return (prefix == U"COM" || prefix == U"LPT") && digit;
}

std::vector<char32_t> cut_chars(const std::vector<char32_t>& name, std::size_t limit) {
  if (units(name) <= limit)
    return name;
  std::size_t split = name.size();
  for (std::size_t i = name.size(); i-- > 1;) {
    if (name[i] == '.') {
      split = i;
      break;
    }
  }
  std::vector<char32_t> extension(name.begin() + static_cast<std::ptrdiff_t>(split), name.end());
  if (units(extension) > k_max_extension_units) {
    extension.clear();
    split = name.size();
  }
  const std::size_t extension_units = units(extension);
  std::vector<char32_t> stem;
  std::size_t taken = 0;
  for (std::size_t i = 0; i < split; ++i) {
    if (taken + extension_units + units(name[i]) > limit)
      break;
    stem.push_back(name[i]);
    taken += units(name[i]);
  }
  trim_trailing_dots_and_spaces(stem);
  stem.insert(stem.end(), extension.begin(), extension.end());
  return stem;
}

} // namespace

std::size_t utf16_len(std::string_view text) {
  return units(decode_all(text));
}

std::string cut_name(std::string_view name, std::size_t limit) {
  return encode_all(cut_chars(decode_all(name), limit));
}

std::string safe_file_name(std::string_view text) {
  std::vector<char32_t> name;
  for (char32_t c : decode_all(text)) {
    if (is_format(c))
      continue;
    name.push_back(is_reserved(c) ? U'_' : c);
  }
  std::size_t first = 0;
  while (first < name.size() && is_white_space(name[first]))
    ++first;
  std::size_t last = name.size();
  while (last > first && is_white_space(name[last - 1]))
    --last;
  name = std::vector<char32_t>(name.begin() + static_cast<std::ptrdiff_t>(first),
                               name.begin() + static_cast<std::ptrdiff_t>(last));
  trim_trailing_dots_and_spaces(name);
  name = cut_chars(name, k_max_name_units);
  if (name.empty())
    return "download";
  std::string out = is_device_name(name) ? "_" : "";
  return out + encode_all(name);
}

} // namespace tov::naming
