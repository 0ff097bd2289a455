#pragma once
// The ten built-in themes: the classic constant and nine read from their
// built-in sources on the first call, once, then shared read-only.

#include <array>
#include <optional>
#include <string_view>

#include "app/theme/record.hpp"

namespace tov::theme {

inline constexpr std::size_t k_builtin_count = 10;

// Always the same ten records in the same order, "classic" first. Safe to call
// from several threads at once: one builds, the others wait.
const std::array<const Theme*, k_builtin_count>& builtin_themes();

// The built-in theme with exactly this id (case matters).
const Theme* builtin_theme(std::string_view id);

} // namespace tov::theme
