#pragma once
// The interface zoom: five sizes (100 to 200 per cent in steps of 25), the
// Ctrl+plus, Ctrl+minus and Ctrl+0 steps, the fixed scale a run may be given
// through TOV_ZOOM, and how far a scroll pane moves to show a rectangle.
//
// Pure functions, except interface_scale, which reads TOV_ZOOM once per
// process (thread-safe).

#include <cstdint>
#include <optional>
#include <string_view>

namespace tov::main_window {

inline constexpr std::uint16_t k_zoom_sizes[] = {100, 125, 150, 175, 200};

// The factor times 100, rounded half away from zero, held to 0..1000, then
// the nearest of the five sizes (the smaller on a tie).
std::uint16_t snap_zoom_percent(float factor);
// The nearest of the five sizes to a percentage.
std::uint16_t snap_percent(std::uint32_t percent);

// A decimal number from 0.5 to 4.0 inclusive; anything else is no override.
std::optional<float> parse_zoom_override(std::optional<std::string_view> value);
// This run's TOV_ZOOM read once (thread-safe): the fixed scale, if any.
std::optional<float> zoom_override();
// The scale of the whole run: TOV_ZOOM when it holds an override, else the
// snapped percentage / 100.
float interface_scale(std::uint16_t percent);
// As interface_scale, with the override given (for tests).
float interface_scale_with(std::optional<float> override_scale, std::uint16_t percent);

enum class ZoomKey : std::uint8_t { reset, in, out };
// The size after a zoom key from the current factor: Ctrl+0 100, Ctrl+plus
// the next size (staying at 200), Ctrl+minus the previous (staying at 100).
std::uint16_t zoom_step(float current_factor, ZoomKey key);

struct Span {
  float start = 0;
  float end = 0;
};
struct Rect {
  Span x;
  Span y;
};
struct Delta {
  float dx = 0;
  float dy = 0;
  friend bool operator==(const Delta&, const Delta&) = default;
};
// How far a view must scroll to show the target, with a 4-point margin; a
// target larger than the view shows its start. Mirrored: the horizontal
// delta changes sign.
Delta scroll_delta_to_show(const Rect& target, const Rect& view, bool mirrored);

} // namespace tov::main_window
