/*
 * Works out how much room a monitor gives a window, and resizes and moves the window to stay
 * within it. fit_window_to_monitor reads the window's geometry, turns it into the window's points
 * and hands it to plan_fit, which only calculates; the plan is then turned back into screen points
 * and sent. The room comes from the test screen when one is set, otherwise from the work area of
 * the monitor under the window's centre. Pixels are divided by the density first and by the zoom
 * second, and mixing up the two units misplaces the window on scaled screens.
 */
#include "app/winui/window_fit.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <GLFW/glfw3.h>

#include "app/core/app/shared_ops.hpp"
#include "app/host/input_glue.hpp"
#include "app/host/viewport.hpp"
#include "app/host/x11_window.hpp"
#include "base/white_space.hpp"

namespace tov::main_window {
namespace {

constexpr float k_margin_across = 16;
constexpr float k_margin_down = 40;
constexpr float k_test_screen_taken = 40;

// The whole trimmed text must be the number: " 1920 " gives 1920, while "1920px", "inf", "0" and
// an empty text give none. A NaN is refused as well.
std::optional<float> positive_number(std::string_view text) {
  text = text::trim(text);
  float value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
      !(value > 0))
    return std::nullopt;
  return value;
}

// Per axis: back from the far edge, then never before the near one.
float keep_inside(float start, float length, float near, float far) {
  // With start 900, length 400 and far 1200 the start becomes 800.
  if (start + length > far)
    start = far - length;
  // Applied last, so a length greater than the area starts at the near edge and runs past the far
  // one.
  return std::max(start, near);
}

float distance(float dx, float dy) {
  return std::hypot(dx, dy);
}

} // namespace

std::optional<Size> parse_test_screen(std::optional<std::string_view> value) {
  if (!value)
    return std::nullopt;
  // The first "x" splits the text; in "1280x800x2" the second half is then "800x2", which is no
  // number, so the whole value is refused.
  const auto x = value->find('x');
  if (x == std::string_view::npos)
    return std::nullopt;
  const auto width = positive_number(value->substr(0, x));
  const auto height = positive_number(value->substr(x + 1));
  if (!width || !height)
    return std::nullopt;
  return Size{*width, *height};
}

std::optional<Size> test_screen_size() {
  // Kept for the life of the process: a change to the variable after the first call has no effect.
  static const std::optional<Size> k_screen = [] {
    const char* value = std::getenv("TOV_TEST_SCREEN");
    return parse_test_screen(value ? std::optional<std::string_view>(value) : std::nullopt);
  }();
  return k_screen;
}

// A test screen wins over the work area. For a work area of 1920 by 1040 pixels at density 2 and
// zoom 1.25 the room is (960 - 16) / 1.25 = 755.2 by (520 - 40) / 1.25 = 384 points. A tiny area
// can give a negative side, which plan_fit raises to its least room.
std::optional<Size> usable_size(std::optional<winui::PixelBox> work_area, std::optional<Size> test_screen,
                                WindowScale scale) {
  // A density or zoom of zero or less counts as 1, which keeps the divisions below defined.
  const float d = scale.density > 0 ? scale.density : 1;
  const float z = scale.zoom > 0 ? scale.zoom : 1;
  float width = 0, height = 0;
  if (test_screen) {
    width = test_screen->width;
    height = test_screen->height - k_test_screen_taken;
  } else if (work_area) {
    width = float(work_area->width());
    height = float(work_area->height());
  } else {
    return std::nullopt;
  }
  // NOTE: the work area is divided by the zoom too, so that the room is in
  // the same points as the window it limits; the margins are the window
  // frame's, 16 and 40 screen points at any zoom.
  return Size{(width / d - k_margin_across) / z, (height / d - k_margin_down) / z};
}

std::optional<Size> usable_monitor_size(float x, float y, WindowScale scale) {
  const std::optional<Size> screen = test_screen_size();
  if (screen)
    return usable_size(std::nullopt, screen, scale);
  const float d = scale.density > 0 ? scale.density : 1;
  // The monitor is looked up in pixels, so the screen points are multiplied by the density first.
  return usable_size(winui::monitor_work_area(int(std::lround(x * d)), int(std::lround(y * d))), std::nullopt,
                     scale);
}

std::optional<winui::Rect> monitor_work_area_points(float x, float y, float density) {
  // usable_monitor_size has no such check, so in these runs a window can still get a new size but
  // no new position.
  if (app::windows_off_the_screen())
    return std::nullopt;
  const float d = density > 0 ? density : 1;
  const auto area = winui::monitor_work_area(int(std::lround(x * d)), int(std::lround(y * d)));
  if (!area)
    return std::nullopt;
  return winui::Rect{float(area->left) / d, float(area->top) / d, float(area->right) / d,
                     float(area->bottom) / d};
}

FitPlan plan_fit(const FitInput& in) {
  FitPlan plan;
  // An empty plan means that nothing is to be changed.
  if (!in.inner || !in.outer || in.maximized || !in.usable)
    return plan;
  const Size room{std::max(in.usable->width, k_least_room), std::max(in.usable->height, k_least_room)};
  const Size current{in.inner->width(), in.inner->height()};
  Size base;
  if (in.content) {
    base = *in.content;
    // A side cut short needs a scroll bar across the other.
    if (in.content->height > room.height)
      base.width += k_scroll_room;
    if (in.content->width > room.width)
      base.height += k_scroll_room;
  } else {
    // Without a content size the window does not shrink, except where it is larger than the room.
    base = current;
  }
  base = {std::min(base.width, room.width), std::min(base.height, room.height)};
  // Both the wanted size and the base are cut to the room before the larger is taken, so the
  // result never exceeds it.
  const Size size{std::max(std::min(in.wanted.width, room.width), base.width),
                  std::max(std::min(in.wanted.height, room.height), base.height)};
  // Width and height count together: 0.4 points on each make about 0.57, which is enough to
  // resize.
  if (distance(size.width - current.width, size.height - current.height) > k_least_move)
    plan.inner_size = size;
  if (!in.work_area)
    return plan;
  const winui::Rect& work = *in.work_area;
  // The frame keeps its thickness when the content is resized, so the old difference between outer
  // and inner is added to the new size. The position is thus checked for the window as it will be.
  const float outer_width = size.width + (in.outer->width() - current.width);
  const float outer_height = size.height + (in.outer->height() - current.height);
  const float x = keep_inside(in.outer->left, outer_width, work.left, work.right);
  const float y = keep_inside(in.outer->top, outer_height, work.top, work.bottom);
  if (distance(x - in.outer->left, y - in.outer->top) > k_least_move)
    plan.outer_position = std::pair{x, y};
  return plan;
}

bool fit_window_to_monitor(viewport::NativeWindow& window, Size wanted, std::optional<Size> content) {
  GLFWwindow* glfw = window.glfw();
  int x = 0, y = 0, width = 0, height = 0, fb_width = 0, fb_height = 0;
  glfwGetWindowPos(glfw, &x, &y);
  glfwGetWindowSize(glfw, &width, &height);
  glfwGetFramebufferSize(glfw, &fb_width, &fb_height);
  // Must come before the density is worked out, which divides by the width.
  if (width <= 0 || height <= 0)
    return false;
  // The window manager's frame; none without one.
  const viewport::FrameExtents frame = viewport::frame_extents(glfw);
  const int frame_left = frame.left, frame_top = frame.top, frame_right = frame.right,
            frame_bottom = frame.bottom;
  const float z = window.zoom > 0 ? window.zoom : 1;
  // Framebuffer pixels over window width: 2560 over 1280 gives a density of 2.
  const WindowScale scale{fb_width > 0 ? float(fb_width) / float(width) : 1, z};
  const winui::Rect outer_screen{float(x - frame_left), float(y - frame_top), float(x + width + frame_right),
                                 float(y + height + frame_bottom)};
  const float cx = (outer_screen.left + outer_screen.right) / 2;
  const float cy = (outer_screen.top + outer_screen.bottom) / 2;
  const auto points = [z](winui::Rect r) {
    return winui::Rect{r.left / z, r.top / z, r.right / z, r.bottom / z};
  };

  FitInput input;
  input.inner = points({float(x), float(y), float(x + width), float(y + height)});
  input.outer = points(outer_screen);
  input.maximized = glfwGetWindowAttrib(glfw, GLFW_MAXIMIZED) == GLFW_TRUE;
  input.usable = usable_monitor_size(cx, cy, scale);
  if (const auto work = monitor_work_area_points(cx, cy, scale.density))
    input.work_area = points(*work);
  input.wanted = wanted;
  input.content = content;
  if (!input.usable)
    return false;
  const FitPlan plan = plan_fit(input);
  if (plan.inner_size)
    glfwSetWindowSize(glfw, int(std::lround(plan.inner_size->width * z)),
                      int(std::lround(plan.inner_size->height * z)));
  // The plan places the outer frame, but GLFW positions the content area, so the left and top
  // frame widths are added back.
  if (plan.outer_position)
    glfwSetWindowPos(glfw, int(std::lround(plan.outer_position->first * z)) + frame_left,
                     int(std::lround(plan.outer_position->second * z)) + frame_top);
  if (plan.inner_size || plan.outer_position) {
    viewport::forget_position(window);
    window.damaged = true;
  }
  // Also true for a maximized window or one that already fits, where nothing was sent.
  return true;
}

} // namespace tov::main_window
