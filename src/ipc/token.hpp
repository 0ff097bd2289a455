#pragma once
// The channel's secret for one run of the program.

#include <string>
#include <string_view>

namespace tov::ipc {

// 64 lower-case hexadecimal characters: 256 bits from the system's random
// source. Any thread.
std::string new_token();

// Equal length and equal bytes, compared in a time that does not depend on
// where the first difference lies.
bool token_matches(std::string_view given, std::string_view expected);

} // namespace tov::ipc
