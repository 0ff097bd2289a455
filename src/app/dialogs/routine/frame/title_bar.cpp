/*
 * Draws the caption and, for a ready window, passes the very layout just drawn on as its hit
 * areas, so that the picture and the areas agree.
 */
#include "app/dialogs/routine/frame/title_bar.hpp"

#include "app/chrome/window_caption.hpp"

namespace tov::dialogs {

std::uint8_t draw_title_bar(float x, float y, float width, std::string_view title,
                            std::span<const chrome::CaptionButtonSpec> buttons, viewport::NativeWindow* ready,
                            bool own_menu) {
  const chrome::TitleBarLayout layout =
      chrome::title_bar({x, y, x + width, y + k_title_bar_height}, title, buttons);
  if (ready)
    viewport::set_caption_hit_areas(*ready, layout, x, y, own_menu);
  return layout.clicked;
}

} // namespace tov::dialogs
