#include "app/winui/busy_spinner.hpp"

#include <cmath>
#include <numbers>

namespace tov::torrentdlg {

std::array<SpinnerPoint, k_spinner_points> busy_spinner_arc(float seconds, float cx, float cy, float radius) {
  constexpr float k_span = 1.5F * std::numbers::pi_v<float>;
  const float start = 5 * seconds;
  std::array<SpinnerPoint, k_spinner_points> points;
  for (std::size_t i = 0; i < k_spinner_points; ++i) {
    // 24 equal steps over 270 degrees; the last point closes the span.
    const float angle = start + static_cast<float>(i) / 24 * k_span;
    points[i] = {cx + radius * std::cos(angle), cy + radius * std::sin(angle)};
  }
  return points;
}

} // namespace tov::torrentdlg
