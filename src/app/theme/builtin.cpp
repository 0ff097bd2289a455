/*
 * Builds the theme table inside a function-local static, so the first caller fills it and later
 * calls, lookups by id included, only read it.
 */
#include "app/theme/builtin.hpp"

#include "app/theme/builtin_sources.hpp"
#include "app/theme/reader.hpp"

namespace tov::theme {

const std::array<const Theme*, k_builtin_count>& builtin_themes() {
  static const std::array<const Theme*, k_builtin_count> themes = [] {
    std::array<const Theme*, k_builtin_count> out{&classic_theme()};
    for (std::size_t i = 0; i < builtin_sources().size(); ++i) {
      // Slot 0 holds the classic theme, so source 0 lands in slot 1 and source 8 in slot 9.
      const BuiltinSource& source = builtin_sources()[i];
      // Kept for the whole run: references to the built-ins are handed out freely.
      out[i + 1] = new Theme(themefile::read_theme(source.id, source.toml));
    }
    return out;
  }();
  return themes;
}

const Theme* builtin_theme(std::string_view id) {
  for (const Theme* theme : builtin_themes())
    if (theme->id == id)
      return theme;
  return nullptr;
}

} // namespace tov::theme
