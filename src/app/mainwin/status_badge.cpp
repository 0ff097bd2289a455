/*
 * Works out the track and fill rectangles of a progress bar first, then paints them as rounded
 * rectangles, fill over track.
 */
#include "app/mainwin/status_badge.hpp"

#include <algorithm>

#include "app/theme/theme.hpp"
#include "app/winui/status_colour.hpp"

namespace tov::list {
namespace {

using theme::Role;

// Each x becomes axis - x, and the edges swap so that left stays below right: 10..60 about an axis
// of 200 becomes 140..190.
winui::Rect mirrored(winui::Rect r, std::optional<float> axis) {
  if (!axis)
    return r;
  return {*axis - r.right, r.top, *axis - r.left, r.bottom};
}

void rounded(ImDrawList& painter, winui::Rect r, theme::Color colour) {
  painter.AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), winui::to_imgui(colour),
                        k_status_badge_radius);
}

} // namespace

theme::Color status_badge_colour(std::string_view status) {
  return winui::status_colour(status);
}

StatusBadgeShape status_badge_shape(winui::Rect rect, float fraction, std::optional<float> mirror_axis) {
  StatusBadgeShape shape;
  shape.track = mirrored(rect, mirror_axis);
  // NaN fails the comparison: no fill.
  const float done = std::clamp(fraction, 0.0F, 1.0F);
  // The fill is measured from the left and mirrored afterwards. A track of 10..110 at 0.25 fills
  // 10..35; with an axis of 200 they become 90..190 and 165..190.
  if (done > 0)
    shape.fill = mirrored({rect.left, rect.top, rect.left + rect.width() * done, rect.bottom}, mirror_axis);
  return shape;
}

void paint_status_badge(ImDrawList& painter, winui::Rect rect, float fraction, std::string_view status) {
  const StatusBadgeShape shape = status_badge_shape(rect, fraction, winui::mirror_axis());
  rounded(painter, shape.track, winui::colour(Role::meter_track));
  if (shape.fill)
    rounded(painter, *shape.fill, status_badge_colour(status));
}

} // namespace tov::list
