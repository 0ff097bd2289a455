#pragma once
// The desktop's appearance preferences: whether it prefers dark, its accent
// colour and whether it asks for high contrast. On Linux these come from the
// settings portal (org.freedesktop.appearance); callers take the interface so
// that tests can hand in their own answers.

#include <memory>
#include <optional>
#include <string>

namespace tov::platform {

enum class ColorScheme { no_preference = 0, prefer_dark = 1, prefer_light = 2 };

// sRGB channels in 0..1, as the portal gives them.
struct AccentColor {
  double r = 0;
  double g = 0;
  double b = 0;
};

class Appearance {
public:
  virtual ~Appearance() = default;
  // Each is none when the desktop has no answer (no portal, no such key).
  virtual std::optional<ColorScheme> color_scheme() = 0;
  virtual std::optional<AccentColor> accent_color() = 0;
  virtual std::optional<bool> high_contrast() = 0;
};

// Asks the settings portal on the session bus (or the bus at `bus_address`)
// on every call; never blocks for long (a short time-out) and never fails: no
// bus or no portal gives none, and a portal that does not answer in time its
// last answer.
std::unique_ptr<Appearance> desktop_appearance(const std::optional<std::string>& bus_address = std::nullopt);

} // namespace tov::platform
