#pragma once
// Sizes a window is fitted with, in its points.
//
// Threads: any.

namespace tov::main_window {

struct Size {
  float width = 0;
  float height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// Points a scroll bar takes.
inline constexpr float k_scroll_room = 17;

} // namespace tov::main_window
