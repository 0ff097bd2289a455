#pragma once
// A body drawn at its own size in an area that may be smaller: drawn
// directly when it fits (half a point of slack), else inside a scroll pane
// whose view is the area less 17-point scroll bars along the trailing edge
// (the left one in a right-to-left language) and the bottom. The pane draws
// the body first, at the offset the last frame left, clipped to the view;
// then the keyboard focus (once per change), the wheel (when no inner area
// took it) and the bars move the offset, and a moved body asks for the next
// frame, which shows it at its new place.
//
// What the pane keeps between frames (the offset, the focus it last saw)
// lives in its owner's memory, handed in by reference every frame; it is
// neither read nor written in a frame where the body fits.
//
// Threads: the UI thread, inside a frame of a toolkit context.

#include <optional>
#include <utility>

#include <imgui.h>

#include "app/winui/paint.hpp"

namespace tov::winui {

// Arrow buttons and wheel lines move the body by this many points.
inline constexpr float k_pane_line = 16;

struct PaneBars {
  bool vertical = false;
  bool horizontal = false;
  friend bool operator==(const PaneBars&, const PaneBars&) = default;
};
// Which bars a body of `body` needs in an area `width` x `height`. A
// horizontal bar takes 17 points of height, a vertical one 17 of width.
PaneBars pane_bars(float width, float height, ImVec2 body);

// The owner's record of the pane: the body's offset (points; x towards
// the body's end, mirrored in a right-to-left language) and the keyboard
// focus when the pane last looked. Absent offset: (0, 0).
struct PaneMemory {
  std::optional<ImVec2>& offset;
  std::optional<ImGuiID>& focus;
};

// One frame of the pane around a body drawn between construction and
// `finish`.
class ScrollPane {
public:
  // `id` names the pane's bars (each bar's drag state is kept under it).
  ScrollPane(Rect area, ImVec2 body, PaneBars bars, ImGuiID id, PaneMemory memory, bool rtl);
  ScrollPane(const ScrollPane&) = delete;
  ScrollPane& operator=(const ScrollPane&) = delete;
  // The body's top-left corner this frame.
  float x() const { return origin_.x; }
  float y() const { return origin_.y; }
  // The part of the area the body shows through.
  Rect view() const { return view_; }
  // After the body: focus, wheel, bars, the offset kept.
  void finish();

private:
  ImVec2 origin_for(ImVec2 offset) const;
  Rect area_;
  ImVec2 body_;
  PaneBars bars_;
  ImGuiID id_;
  PaneMemory memory_;
  bool rtl_;
  Rect view_;
  ImVec2 limit_;
  ImVec2 offset_;
  ImVec2 origin_;
  bool clipped_ = false;
};

// Draws `draw(width, x, y)` (its answer given back) in `area` directly or in
// the pane, its box (x, x + width) the innermost mirror region while it
// draws; `rtl`: the language's direction (i18n::is_rtl).
template <class Draw>
auto fit_content(Rect area, ImVec2 body, ImGuiID id, PaneMemory memory, bool rtl, Draw&& draw) {
  const PaneBars bars = pane_bars(area.width(), area.height(), body);
  if (bars == PaneBars{}) {
    auto mirror = push_mirror(rtl, area.left, area.left + body.x);
    return draw(body.x, area.left, area.top);
  }
  ScrollPane pane(area, body, bars, id, memory, rtl);
  auto answer = [&] {
    auto mirror = push_mirror(rtl, pane.x(), pane.x() + body.x);
    return draw(body.x, pane.x(), pane.y());
  }();
  pane.finish();
  return answer;
}

} // namespace tov::winui
