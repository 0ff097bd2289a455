/*
 * Puts the program's title bar on a native window each frame. `window_title_bar` first settles
 * whose frame the window has, then paints the bar, hands its geometry on as pixel hit areas and
 * carries out the clicked button. Layout values stay in points until `caption_areas` scales them.
 */
#include "app/chrome/window_caption.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include <imgui.h>

#include "app/host/caption_frame.hpp"
#include "app/host/viewport.hpp"
#include "i18n/i18n.hpp"

namespace tov::viewport {
namespace {

// NaN is caught first because `std::clamp` would let it through to the cast. The clamp runs in
// double, which holds both 32-bit limits exactly; a float would round 2147483647 up to 2147483648,
// out of the cast's range.
std::int32_t to_pixels(float value) {
  if (std::isnan(value))
    return 0;
  const double rounded = std::round(double(value));
  return static_cast<std::int32_t>(std::clamp(rounded, double(std::numeric_limits<std::int32_t>::min()),
                                              double(std::numeric_limits<std::int32_t>::max())));
}

// The origin is taken off before scaling: a left edge of 110 with origin 10 at scale 1.5 gives
// 150.
CaptionAreas::PixelRect pixel_rect(const winui::Rect& r, float ox, float oy, float scale) {
  return {to_pixels((r.left - ox) * scale), to_pixels((r.top - oy) * scale),
          to_pixels((r.right - ox) * scale), to_pixels((r.bottom - oy) * scale)};
}

} // namespace

CaptionAreas caption_areas(const chrome::TitleBarLayout& layout, float origin_x, float origin_y,
                           float scale) {
  CaptionAreas areas;
  areas.height = to_pixels(32 * scale);
  for (const auto& r : layout.hit_rects)
    areas.hit_rects.push_back(pixel_rect(r, origin_x, origin_y, scale));
  areas.icon_area = pixel_rect(layout.icon_area, origin_x, origin_y, scale);
  return areas;
}

void set_caption_hit_areas(NativeWindow& window, const chrome::TitleBarLayout& layout, float origin_x,
                           float origin_y, bool own_menu) {
  // The layout is in points; the hit test runs in pixels.
  CaptionAreas areas = caption_areas(layout, origin_x, origin_y, caption_scale(window));
  areas.own_menu = own_menu;
  set_caption_areas(window, std::move(areas));
}

float window_title_bar(NativeWindow& window, std::string_view title,
                       std::span<const chrome::CaptionButtonSpec> buttons) {
  const bool own = chrome::own_title_bar();
  // Runs before the early return, so a theme change also gives the window manager's frame back.
  use_own_frame(window, own);
  if (!own)
    return 0;
  const float width = ImGui::GetIO().DisplaySize.x;
  chrome::TitleBarLayout layout;
  {
    // The block ends the mirror's lifetime once the bar is laid out.
    auto mirror = winui::push_mirror(i18n::is_rtl(), 0, width);
    layout = chrome::title_bar({0, 0, width, k_title_bar_height}, title, buttons);
  }
  set_caption_hit_areas(window, layout, 0, 0);
  // The main window may hide instead of minimizing: whether is the tray
  // rules' to say, before the window manager ever sees it minimized.
  if (layout.clicked == static_cast<std::uint8_t>(chrome::CaptionButton::minimize))
    window.input.minimize_requested = true;
  else
    act_on_caption_button(window, layout.clicked);
  return k_title_bar_height;
}

} // namespace tov::viewport
