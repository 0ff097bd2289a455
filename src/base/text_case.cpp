/*
 * Maps letter case two ways: by ICU for whole Unicode text, and byte by byte for ASCII.
 */
#include "base/text_case.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/ascii.hpp"

namespace tov::text {

std::string lower(std::string_view text) {
  auto unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps results the same for every user; Turkish rules would turn "I" into a
  // dotless i.
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = ascii::lower(c);
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = ascii::upper(c);
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  // Folding here maps byte to byte, so unequal lengths already mean unequal texts.
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii::lower(a[i]) != ascii::lower(b[i]))
      return false;
  return true;
}

} // namespace tov::text
