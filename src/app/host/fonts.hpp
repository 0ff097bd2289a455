#pragma once
// The fonts every widget draws with, one set per UI thread: the font
// definitions of the current language and theme, built on first use and
// again when the language, the theme's typeface or the all-scripts mode of
// the language window asks for other script fonts.
//
// Threads: the UI thread.

#include <string_view>

#include "app/text/fonts.hpp"

namespace tov::winui {

// A family of the font definitions and a size in points.
struct Font {
  std::string_view family;
  float size = 12;
};

// "tahoma" at the theme's dialog size: the font of every dialog text.
Font dialog_font();

// The thread's fonts, set up on first use.
text::Fonts& fonts();

// Rebuilds the font definitions when the script fonts they need changed (the
// language, the design typeface, the all-scripts mode); a language needing
// the same script fonts only is recorded. Tells whether they were rebuilt.
bool install_fonts(bool all_scripts);
// `install_fonts` with the all-scripts mode the fonts were last built with.
bool apply_fonts();

} // namespace tov::winui
