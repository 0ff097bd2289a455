#pragma once
// A download's progress bar, as the list, the details pane and the shell's
// chosen-download card draw it: a track, filled from its start by the
// fraction done in the colour of the download's status.
//
// Threads: the UI thread.

#include <optional>
#include <string_view>

#include <imgui.h>

#include "app/theme/record.hpp"
#include "app/winui/paint.hpp"

namespace tov::list {

// Both shapes' corner radius.
inline constexpr float k_status_badge_radius = 3;

// The fill's colour by status name: "Error" the error colour, "Complete"
// success, "Waiting" muted text, "Stopped" the warning colour under the
// design-system theme (paused) and muted text otherwise, any other the
// progress bar's.
theme::Color status_badge_colour(std::string_view status);

// Where the two shapes go in the window's points: the track over the whole
// rectangle, and the fill over the fraction (held to 0..1) from the start,
// none for a fraction of 0 or less. Inside a right-to-left region
// (`mirror_axis`) both are mirrored, so the bar grows from the right.
struct StatusBadgeShape {
  winui::Rect track;
  std::optional<winui::Rect> fill;
};
StatusBadgeShape status_badge_shape(winui::Rect rect, float fraction, std::optional<float> mirror_axis);

// Paints the bar in the current mirror region.
void paint_status_badge(ImDrawList& painter, winui::Rect rect, float fraction, std::string_view status);

} // namespace tov::list
