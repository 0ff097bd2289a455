#pragma once
// Trimming as the engine's texts need it: Unicode white space at both ends.

#include <string_view>

namespace tov::text {

// The White_Space property of the Unicode Character Database.
bool is_white_space(char32_t c);

// Bytes that are not UTF-8 are not white space and stay.
std::string_view trim(std::string_view text);
// The same at the end only.
std::string_view trim_end(std::string_view text);

// ASCII white space only (space, \t, \n, \r, \f, \v), as header values use.
std::string_view trim_ascii(std::string_view text);

} // namespace tov::text
