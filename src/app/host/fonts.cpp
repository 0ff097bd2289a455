/*
 * Keeps one font set per thread and installs it from a request built of the current language, the
 * all-scripts mode and the theme's family.
 */
#include "app/host/fonts.hpp"

#include <memory>

#include "app/theme/theme.hpp"
#include "i18n/i18n.hpp"

namespace tov::winui {
namespace {

thread_local std::unique_ptr<text::Fonts> t_fonts;

text::FontRequest request(bool all_scripts) {
  return {i18n::current_language_code(), all_scripts, theme::is_oressa_family()};
}

} // namespace

Font dialog_font() {
  // The theme's dialog size, as winui::size reads it.
  return {"tahoma", theme::current().sizes[theme::Size::font_dialog]};
}

text::Fonts& fonts() {
  if (!t_fonts) {
    t_fonts = std::make_unique<text::Fonts>();
    text::SystemFonts system;
    t_fonts->install(system, request(false));
  }
  return *t_fonts;
}

bool install_fonts(bool all_scripts) {
  // On a thread without a set, fonts() first builds one without all scripts; the install below
  // then applies the asked mode.
  text::Fonts& in_use = fonts();
  text::SystemFonts system;
  return in_use.install(system, request(all_scripts));
}

bool apply_fonts() {
  return install_fonts(fonts().state().all_scripts);
}

} // namespace tov::winui
