/*
 * Draws the busy indicator afresh from the toolkit clock on each call: `busy_spinner` takes the
 * arc's points from `busy_spinner_arc`, strokes them over a full ring and requests another frame.
 */
#include "app/winui/busy_spinner.hpp"

#include <chrono>
#include <cmath>
#include <numbers>

#include "app/host/frame_request.hpp"
#include "app/winui/paint.hpp"

namespace tov::winui {

std::array<SpinnerPoint, k_spinner_points> busy_spinner_arc(float seconds, float cx, float cy, float radius) {
  constexpr float k_span = 1.5F * std::numbers::pi_v<float>;
  const float start = 5 * seconds;
  std::array<SpinnerPoint, k_spinner_points> points;
  // At 0 seconds the first point is (cx + radius, cy), and the last, at 270 degrees, is (cx, cy -
  // radius), the top, since y grows downwards.
  for (std::size_t i = 0; i < k_spinner_points; ++i) {
    // 24 equal steps over 270 degrees; the last point closes the span.
    const float angle = start + static_cast<float>(i) / 24 * k_span;
    points[i] = {cx + radius * std::cos(angle), cy + radius * std::sin(angle)};
  }
  return points;
}

void busy_spinner(ImDrawList& painter, float cx, float cy, float radius) {
  const auto arc = busy_spinner_arc(static_cast<float>(ImGui::GetTime()), cx, cy, radius);
  std::array<ImVec2, k_spinner_points> points;
  for (std::size_t i = 0; i < k_spinner_points; ++i)
    points[i] = ImVec2(arc[i].x, arc[i].y);
  painter.AddCircle(ImVec2(cx, cy), radius, winui::to_imgui(winui::colour(theme::Role::table_line)), 0, 2);
  painter.AddPolyline(points.data(), static_cast<int>(points.size()),
                      winui::to_imgui(winui::colour(theme::Role::accent)), ImDrawFlags_None, 2);
  // Without this request nothing here would make the arc move on.
  winui::request_frame_within(std::chrono::milliseconds(16));
}

} // namespace tov::winui
