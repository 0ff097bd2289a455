#pragma once
// The "native" theme: the classic look in the desktop's accent colour, or the
// high-contrast look when the desktop asks for high contrast.

#include <optional>
#include <string>

#include "app/theme/record.hpp"

namespace tov::platform {
class Appearance;
}

namespace tov::theme {

// One reading of the desktop's colours.
struct SystemAccent {
  bool accent_present = false;
  Color accent = k_black;
  Color light1 = k_black;
  Color light2 = k_black;
  Color light3 = k_black;
  Color dark1 = k_black;
  Color dark2 = k_black;
  Color dark3 = k_black;
  bool high_contrast = false;
  // The system colours of the high-contrast look; valid only while it is on.
  Color window;
  Color window_text;
  Color highlight;
  Color highlight_text;
  Color hot_light;
  Color grey_text;
  bool forced_contrast = false;

  // Equal as readings: fields that are not valid are not compared.
  bool same_as(const SystemAccent& other) const;
};

// TOV_NATIVE_ACCENT and TOV_NATIVE_CONTRAST as the environment has them.
struct NativeOverrides {
  std::optional<std::string> accent;
  std::optional<std::string> contrast;
  static NativeOverrides from_environment();
};

// Never fails: what the desktop cannot tell is absent or off.
SystemAccent read_system_accent(platform::Appearance& desktop, const NativeOverrides& overrides);

Theme native_theme(const SystemAccent& reading);

// Overwrites the accent-derived roles of one palette with `accent`.
void native_accent_roles(Palette& palette, Color accent, bool dark);

} // namespace tov::theme
