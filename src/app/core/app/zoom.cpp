/*
 * Maps zoom factors, percentages and the TOV_ZOOM text to a scale, and works out scroll distances.
 * Every size goes through snap_percent, so the zoom keys step from a listed size even when the
 * current factor lies between two. An override skips the snapping and is used exactly as given.
 */
#include "app/core/app/zoom.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace tov::main_window {
namespace {

constexpr float k_margin = 4;

float axis_delta(Span target, Span view) {
  if (target.start < view.start)
    return target.start - view.start - k_margin;
  // The second term stops the scroll once the target's start reaches the view's start. In a view
  // of 50..150, 140..170 moves by min(24, 90) = 24, but 60..300 by min(154, 10) = 10.
  if (target.end > view.end)
    return std::min(target.end - view.end + k_margin, target.start - view.start);
  return 0;
}

} // namespace

std::uint16_t snap_percent(std::uint32_t percent) {
  std::uint16_t best = k_zoom_sizes[0];
  for (auto size : k_zoom_sizes)
    if (std::abs(static_cast<int>(size) - static_cast<int>(percent)) <
        std::abs(static_cast<int>(best) - static_cast<int>(percent)))
      best = size;
  return best;
}

std::uint16_t snap_zoom_percent(float factor) {
  // NaN reads as 0, which snaps to the smallest size.
  double scaled = std::round(static_cast<double>(factor) * 100.0);
  if (!(scaled >= 0))
    scaled = 0;
  // Capped before the cast, because converting a double too large for the integer type is
  // undefined.
  scaled = std::min(scaled, 1000.0);
  return snap_percent(static_cast<std::uint32_t>(scaled));
}

std::optional<float> parse_zoom_override(std::optional<std::string_view> value) {
  if (!value)
    return std::nullopt;
  // Read as written, as the other switches are: " 2" is no override.
  const std::string_view text = *value;
  float scale = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), scale, std::chars_format::fixed);
  // The end check refuses trailing text such as "2x", which from_chars alone would accept as 2.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty())
    return std::nullopt;
  // Written as a negated range so that NaN, which from_chars can parse, fails it too.
  if (!(scale >= 0.5F && scale <= 4.0F))
    return std::nullopt;
  return scale;
}

float interface_scale_with(std::optional<float> override_scale, std::uint16_t percent) {
  if (override_scale)
    return *override_scale;
  return static_cast<float>(snap_percent(percent)) / 100.0F;
}

std::optional<float> zoom_override() {
  static const std::optional<float> k_override = [] {
    const char* value = std::getenv("TOV_ZOOM");
    return parse_zoom_override(value ? std::optional<std::string_view>(value) : std::nullopt);
  }();
  return k_override;
}

float interface_scale(std::uint16_t percent) {
  return interface_scale_with(zoom_override(), percent);
}

std::uint16_t zoom_step(float current_factor, ZoomKey key) {
  auto current = snap_zoom_percent(current_factor);
  const auto* sizes = std::begin(k_zoom_sizes);
  const auto count = std::size(k_zoom_sizes);
  // Always found, since current comes out of k_zoom_sizes. A factor of 1.13 snaps to 125, so
  // zooming in gives 150 and out gives 100.
  auto at = static_cast<std::size_t>(std::find(sizes, sizes + count, current) - sizes);
  switch (key) {
  case ZoomKey::reset:
    return 100;
  case ZoomKey::in:
    return sizes[std::min(at + 1, count - 1)];
  case ZoomKey::out:
    return sizes[at == 0 ? 0 : at - 1];
  }
  return current;
}

Delta scroll_delta_to_show(const Rect& target, const Rect& view, bool mirrored) {
  float dx = axis_delta(target.x, view.x);
  return {mirrored ? -dx : dx, axis_delta(target.y, view.y)};
}

} // namespace tov::main_window
