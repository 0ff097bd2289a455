#pragma once
// Trimming as the engine's texts need it: Unicode white space at both ends.

#include <string_view>

namespace tov::text {

// Bytes that are not UTF-8 are not white space and stay.
std::string_view trim(std::string_view text);

} // namespace tov::text
