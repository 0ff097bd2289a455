#include "app/host/caption_frame.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <GLFW/glfw3.h>

#include "app/host/input_glue.hpp"
#include "app/host/viewport.hpp"
#include "app/host/x11_window.hpp"

namespace tov::viewport {
namespace {

// A press that moves further than this is a drag.
constexpr int k_drag_threshold = 4;
// Two caption clicks this close in time and place are a double click.
constexpr double k_double_click_seconds = 0.5;

std::int32_t to_pixels(float value) {
  if (std::isnan(value))
    return 0;
  const double rounded = std::round(double(value));
  return static_cast<std::int32_t>(std::clamp(rounded, double(std::numeric_limits<std::int32_t>::min()),
                                              double(std::numeric_limits<std::int32_t>::max())));
}

bool inside(const CaptionAreas::PixelRect& r, std::int32_t x, std::int32_t y) {
  return x >= r[0] && x < r[2] && y >= r[1] && y < r[3];
}

float scale_of(NativeWindow& window) {
  const auto [width, height, fb_width, fb_height] = window_sizes(window);
  return width > 0 ? float(fb_width) / float(width) : 1.0F;
}

// The pointer on the screen, in the window system's coordinates.
std::pair<int, int> root_pointer(NativeWindow& window) {
  int x = 0, y = 0;
  glfwGetWindowPos(window.glfw(), &x, &y);
  return {x + int(std::lround(window.input.cursor_x)), y + int(std::lround(window.input.cursor_y))};
}

MoveResize drag_of(CaptionHit hit) {
  switch (hit) {
  case CaptionHit::top_left:
    return MoveResize::top_left;
  case CaptionHit::top:
    return MoveResize::top;
  case CaptionHit::top_right:
    return MoveResize::top_right;
  case CaptionHit::right:
    return MoveResize::right;
  case CaptionHit::bottom_right:
    return MoveResize::bottom_right;
  case CaptionHit::bottom:
    return MoveResize::bottom;
  case CaptionHit::bottom_left:
    return MoveResize::bottom_left;
  case CaptionHit::left:
    return MoveResize::left;
  default:
    return MoveResize::move;
  }
}

void toggle_maximized(NativeWindow& window) {
  if (window_maximized(window))
    glfwRestoreWindow(window.glfw());
  else
    glfwMaximizeWindow(window.glfw());
  forget_sizes(window);
  window.damaged = true;
}

void caption_click(NativeWindow& window) {
  CaptionDrag& drag = window.caption_drag;
  const double now = glfwGetTime();
  const bool twice = drag.last_click >= 0 && now - drag.last_click <= k_double_click_seconds &&
                     std::abs(drag.root_x - drag.last_x) <= k_drag_threshold &&
                     std::abs(drag.root_y - drag.last_y) <= k_drag_threshold;
  if (twice) {
    drag.last_click = -1;
    if (window.caption_areas && window.caption_areas->resizable)
      toggle_maximized(window);
    return;
  }
  drag.last_click = now;
  drag.last_x = drag.root_x;
  drag.last_y = drag.root_y;
}

} // namespace

CaptionHit caption_hit(const CaptionAreas& areas, std::int32_t x, std::int32_t y, std::int32_t width,
                       std::int32_t height, bool maximized) {
  if (areas.resizable && !maximized) {
    const bool left = x < k_resize_border, right = x >= width - k_resize_border;
    const bool top = y < k_resize_border, bottom = y >= height - k_resize_border;
    if (top && left)
      return CaptionHit::top_left;
    if (top && right)
      return CaptionHit::top_right;
    if (bottom && left)
      return CaptionHit::bottom_left;
    if (bottom && right)
      return CaptionHit::bottom_right;
    if (top)
      return CaptionHit::top;
    if (bottom)
      return CaptionHit::bottom;
    if (left)
      return CaptionHit::left;
    if (right)
      return CaptionHit::right;
  }
  if (y < 0 || y >= areas.height || x < 0 || x >= width)
    return CaptionHit::client;
  for (const auto& r : areas.hit_rects)
    if (inside(r, x, y))
      return CaptionHit::client;
  if (inside(areas.icon_area, x, y))
    return CaptionHit::window_menu;
  return CaptionHit::caption;
}

float caption_scale(NativeWindow& window) {
  return scale_of(window) * window.zoom;
}

void set_caption_areas(NativeWindow& window, CaptionAreas areas) {
  areas.resizable = glfwGetWindowAttrib(window.glfw(), GLFW_RESIZABLE) == GLFW_TRUE;
  window.caption_areas = std::move(areas);
  if (!window.caption_areas->own_menu)
    window.caption_drag.menu_asked = false;
}

void forget_caption_hit_areas(NativeWindow& window) {
  window.caption_areas.reset();
  window.caption_drag.pending = false;
}

bool caption_button_event(NativeWindow& window, int button, bool press) {
  CaptionDrag& drag = window.caption_drag;
  if (!press) {
    if (button != GLFW_MOUSE_BUTTON_LEFT || !drag.pending)
      return false;
    drag.pending = false;
    // Only the caption's own clicks pair into the double click that
    // maximizes; the icon's pair up at their press.
    if (drag.hit == CaptionHit::caption)
      caption_click(window);
    return true;
  }
  if (!window.caption_areas || !window.input.inside)
    return false;
  const float scale = scale_of(window);
  int width = 0, height = 0;
  glfwGetFramebufferSize(window.glfw(), &width, &height);
  const CaptionHit hit =
      caption_hit(*window.caption_areas, to_pixels(float(window.input.cursor_x) * scale),
                  to_pixels(float(window.input.cursor_y) * scale), width, height, window_maximized(window));
  if (hit == CaptionHit::client)
    return false;
  const auto [root_x, root_y] = root_pointer(window);
  if (button == GLFW_MOUSE_BUTTON_LEFT && hit == CaptionHit::window_menu) {
    // A double click on the icon closes the window, as a system caption's
    // does; the first click alone asks for the window's menu.
    const double now = glfwGetTime();
    const bool twice = drag.last_icon_press >= 0 && now - drag.last_icon_press <= k_double_click_seconds &&
                       std::abs(root_x - drag.icon_x) <= k_drag_threshold &&
                       std::abs(root_y - drag.icon_y) <= k_drag_threshold;
    drag.last_click = -1;
    if (twice) {
      drag.last_icon_press = -1;
      drag.pending = false;
      drag.menu_asked = false;
      window.input.close_requested = true;
      return true;
    }
    drag.last_icon_press = now;
    drag.icon_x = root_x;
    drag.icon_y = root_y;
  } else {
    drag.last_icon_press = -1;
  }
  const bool menu_press = button == GLFW_MOUSE_BUTTON_RIGHT ||
                          (button == GLFW_MOUSE_BUTTON_LEFT && hit == CaptionHit::window_menu);
  // A click on the icon opens the menu below the icon, so that a second click
  // of a double click lands on the icon again; a right click opens it at the
  // pointer.
  std::optional<std::pair<float, float>> below_icon;
  if (button == GLFW_MOUSE_BUTTON_LEFT && hit == CaptionHit::window_menu)
    below_icon = std::pair{float(window.caption_areas->icon_area[0]) / scale,
                           float(window.caption_areas->icon_area[3]) / scale};
  if (menu_press && window.caption_areas->own_menu) {
    drag.menu_asked = true;
    drag.menu_at = below_icon;
    return true;
  }
  const auto [menu_x, menu_y] =
      below_icon
          ? std::pair{root_x - int(std::lround(window.input.cursor_x)) + int(std::lround(below_icon->first)),
                      root_y - int(std::lround(window.input.cursor_y)) + int(std::lround(below_icon->second))}
          : std::pair{root_x, root_y};
  if (menu_press && show_window_menu(window.glfw(), menu_x, menu_y))
    return true;
  if (button != GLFW_MOUSE_BUTTON_LEFT)
    return hit == CaptionHit::caption || hit == CaptionHit::window_menu;
  // The clicks so far (caption and icon) stay for their double clicks.
  drag.pending = true;
  drag.hit = hit;
  drag.root_x = root_x;
  drag.root_y = root_y;
  return true;
}

bool caption_motion(NativeWindow& window) {
  CaptionDrag& drag = window.caption_drag;
  if (!drag.pending)
    return false;
  const auto [x, y] = root_pointer(window);
  if (std::abs(x - drag.root_x) <= k_drag_threshold && std::abs(y - drag.root_y) <= k_drag_threshold)
    return true;
  drag.pending = false;
  drag.last_click = -1;
  begin_move_resize(window.glfw(), drag_of(drag.hit), drag.root_x, drag.root_y);
  return true;
}

bool window_maximized(NativeWindow& window) {
  return glfwGetWindowAttrib(window.glfw(), GLFW_MAXIMIZED) == GLFW_TRUE;
}

bool window_active(NativeWindow& window) {
  return glfwGetWindowAttrib(window.glfw(), GLFW_FOCUSED) == GLFW_TRUE;
}

void use_own_frame(NativeWindow& window, bool own) {
  const int decorated = own ? GLFW_FALSE : GLFW_TRUE;
  if (glfwGetWindowAttrib(window.glfw(), GLFW_DECORATED) != decorated) {
    // A window placed by its outer corner keeps that corner when its frame
    // goes: the content moves up into the frame's place, so that the place
    // saved from it is the place it opened at.
    int left = 0, top = 0, x = 0, y = 0;
    const bool keep_corner = own && window.spec().outer_position;
    if (keep_corner) {
      const FrameExtents frame = frame_extents(window.glfw());
      left = frame.left;
      top = frame.top;
      glfwGetWindowPos(window.glfw(), &x, &y);
    }
    // Going back, the system's frame grows around the content where it is:
    // the content moves down and right by what it moved before.
    const std::optional<std::pair<int, int>> given_back = own ? std::nullopt : window.frame_taken;
    if (given_back)
      glfwGetWindowPos(window.glfw(), &x, &y);
    window.frame_taken.reset();
    glfwSetWindowAttrib(window.glfw(), GLFW_DECORATED, decorated);
    if (keep_corner && (left != 0 || top != 0)) {
      glfwSetWindowPos(window.glfw(), x - left, y - top);
      window.frame_taken = std::pair{left, top};
    }
    if (given_back)
      glfwSetWindowPos(window.glfw(), x + given_back->first, y + given_back->second);
    forget_sizes(window);
  }
  if (!own)
    forget_caption_hit_areas(window);
}

void act_on_caption_button(NativeWindow& window, std::uint8_t clicked) {
  switch (clicked) {
  case static_cast<std::uint8_t>(chrome::CaptionButton::close):
    window.input.close_requested = true;
    break;
  case static_cast<std::uint8_t>(chrome::CaptionButton::maximize):
    toggle_maximized(window);
    break;
  case static_cast<std::uint8_t>(chrome::CaptionButton::minimize):
    glfwIconifyWindow(window.glfw());
    forget_sizes(window);
    break;
  default:
    break;
  }
}

} // namespace tov::viewport
