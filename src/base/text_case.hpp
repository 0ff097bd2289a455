#pragma once
// Unicode case mapping for comparisons of names that ignore letter case.

#include <string>
#include <string_view>

namespace tov::text {

// Full Unicode lower-casing (language-neutral); ill-formed UTF-8 reads as
// U+FFFD.
std::string lower(std::string_view text);

// Only ASCII letters made small (capital); every other byte stays, so
// offsets keep.
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

// Equal when ASCII letters are taken without case; other bytes must match.
bool ascii_iequals(std::string_view a, std::string_view b);

} // namespace tov::text
