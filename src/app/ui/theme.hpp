#pragma once
// The theme in effect and the dark-mode flag that picks which of its two
// palettes draws. Only what the windows read so far is here: each palette's
// dark flag and panel colour. Any thread may read.

#include <cstdint>
#include <string_view>

namespace tov::theme {

// 8-bit RGBA with premultiplied alpha.
struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;
  friend constexpr bool operator==(const Color&, const Color&) = default;
};

struct Palette {
  bool dark = false; // a dark palette: dark window frames and the toolkit's dark style
  Color panel;       // the toolkit's panel fill ("basis.panel")
  friend constexpr bool operator==(const Palette&, const Palette&) = default;
};

struct Theme {
  std::string_view id;
  std::string_view name;
  Palette light; // drawn while dark mode is off
  Palette dark;  // drawn while dark mode is on
};

// The theme in effect: the classic theme, the look before any other is
// installed. The reference stays valid for the whole run.
const Theme& current();

// The process-wide dark-mode flag, off at start.
bool dark_mode();
void set_dark_mode(bool on);

// The current theme's dark palette while dark mode is on, else its light one.
const Palette& palette_in_effect();

} // namespace tov::theme
