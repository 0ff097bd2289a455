#pragma once
// Fitting a window to the monitor it is on: the wanted content size, plus
// room for a scroll bar on a side that does not fit, within the monitor's
// work area and never below a least size; then moved back inside the work
// area.
//
// Threads: the UI thread.

#include <array>
#include <cstdint>

#include "app/host/viewport.hpp"

namespace tov::main_window {

struct Size {
  float width = 0;
  float height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Placed {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  friend bool operator==(const Placed&, const Placed&) = default;
};

// Points a scroll bar takes.
inline constexpr float k_scroll_room = 17;

// Where a window at (x, y) goes in the work area (left, top, right, bottom).
Placed fit_to_work_area(std::array<float, 4> work_area, float x, float y, Size minimum, Size wanted);

enum class Placement : std::uint8_t { inside_work_area, keep };

// Resizes (and with `inside_work_area` moves) the window; false when no
// monitor answers, and nothing changes then.
bool fit_window_to_monitor(viewport::Viewport& viewport, viewport::NativeWindow& window, Size minimum,
                           Size wanted, Placement placement = Placement::inside_work_area);

} // namespace tov::main_window
