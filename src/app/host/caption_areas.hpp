#pragma once
// Where a window's own title bar lies, in physical pixels from the window's
// top-left corner, as the window's last frame drew it: the native side reads
// it to decide what a pointer press on the window means.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tov::viewport {

struct CaptionAreas {
  using PixelRect = std::array<std::int32_t, 4>; // left, top, right, bottom
  std::int32_t height = 0;                       // of the bar
  std::vector<PixelRect> hit_rects;              // client area: the caption buttons
  PixelRect icon_area{};                         // the window menu's spot
  bool resizable = false;                        // the edges resize the window
  // The window's menu is the program's own: a press that asks for it is
  // kept (`CaptionDrag::menu_asked`) instead of going to the window manager.
  bool own_menu = false;
};

// What a press at (x, y) means. Nothing: it goes to the window's widgets.
enum class CaptionHit : std::uint8_t {
  client,
  caption,
  window_menu,
  top_left,
  top,
  top_right,
  right,
  bottom_right,
  bottom,
  bottom_left,
  left,
};

// A left press on the caption or an edge, until it becomes a drag (the
// window manager's) or a click; and the last caption click, for the double
// click.
struct CaptionDrag {
  bool pending = false;
  CaptionHit hit = CaptionHit::client;
  int root_x = 0, root_y = 0; // where the press was, on the screen
  double last_click = -1;     // time of the last caption click
  int last_x = 0, last_y = 0;
  // With an own menu: a press asked for it since the window's last frame.
  bool menu_asked = false;
  // Where that menu opens, in the window system's units from the window's
  // corner: below the icon when the icon was clicked; none: at the pointer.
  std::optional<std::pair<float, float>> menu_at;
  // The last left press on the icon, for the double click that closes the
  // window.
  double last_icon_press = -1;
  int icon_x = 0, icon_y = 0;
};

// The pixels along each edge that resize a resizable window.
inline constexpr std::int32_t k_resize_border = 4;

// For a window of width × height pixels: the edges first (when resizable and
// not maximized), then the buttons, the icon, and the rest of the bar.
CaptionHit caption_hit(const CaptionAreas& areas, std::int32_t x, std::int32_t y, std::int32_t width,
                       std::int32_t height, bool maximized);

} // namespace tov::viewport

namespace tov::chrome {

// The caption buttons, numbered as the title bar answers with the one
// clicked (chrome/title_bar.hpp) and the window acts on it
// (viewport::act_on_caption_button).
enum class CaptionButton : std::uint8_t { close = 0, maximize = 1, minimize = 2, to_tray = 3 };
// `TitleBarLayout::clicked` when no button was clicked.
inline constexpr std::uint8_t k_no_button = 4;

} // namespace tov::chrome
