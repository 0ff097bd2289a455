#pragma once
// The theme files of the nine built-in themes that are not the classic one,
// carried in the program as TOML text.

#include <array>
#include <string_view>

namespace tov::theme {

struct BuiltinSource {
  std::string_view id;
  std::string_view toml;
};

// In the order of the built-in list, after "classic".
const std::array<BuiltinSource, 9>& builtin_sources();

} // namespace tov::theme
