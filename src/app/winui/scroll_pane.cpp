#include "app/winui/scroll_pane.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <imgui_internal.h>

#include "app/core/app/zoom.hpp"
#include "app/host/frame_request.hpp"
#include "app/winui/scroll_bar.hpp"

namespace tov::winui {
namespace {

constexpr float k_slack = 0.5F;

ImVec2 clamped(ImVec2 offset, ImVec2 limit) {
  return {std::min(limit.x, std::max(0.0F, offset.x)), std::min(limit.y, std::max(0.0F, offset.y))};
}

// The widget holding the keyboard focus in the current native window (its
// toolkit window or one inside it), and where it was drawn last.
struct Focus {
  std::optional<ImGuiID> id;
  std::optional<Rect> rect;
};
Focus window_focus() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImGuiWindow* here = ImGui::GetCurrentWindowRead();
  ImGuiWindow* at = g.NavWindow;
  if (g.NavId == 0 || !at || !here || at->RootWindow != here->RootWindow)
    return {};
  Focus focus{g.NavId, std::nullopt};
  if (const ImRect& rel = at->NavRectRel[g.NavLayer]; rel.Min.x <= rel.Max.x && rel.Min.y <= rel.Max.y) {
    const ImRect r = ImGui::WindowRectRelToAbs(at, rel);
    focus.rect = Rect{r.Min.x, r.Min.y, r.Max.x, r.Max.y};
  }
  return focus;
}

} // namespace

PaneBars pane_bars(float width, float height, ImVec2 body) {
  PaneBars bars;
  bars.vertical = body.y > height + k_slack;
  const float width_limit = width - (bars.vertical ? k_scroll_bar_width : 0) + k_slack;
  if (!bars.vertical && body.x > width_limit)
    bars.vertical = body.y > height - k_scroll_bar_width + k_slack;
  // NOTE: the limit of the first look, also when the horizontal bar's room
  // brought the vertical bar in: such a body gets both.
  bars.horizontal = body.x > width_limit;
  return bars;
}

ScrollPane::ScrollPane(Rect area, ImVec2 body, PaneBars bars, ImGuiID id, PaneMemory memory, bool rtl)
    : area_(area), body_(body), bars_(bars), id_(id), memory_(memory), rtl_(rtl) {
  const float bar = k_scroll_bar_width;
  const float left = rtl && bars.vertical ? bar : 0;
  const float right = bars.vertical && !rtl ? bar : 0;
  const float bottom = bars.horizontal ? bar : 0;
  view_ = {area.left + left, area.top, area.right - right, area.bottom - bottom};
  limit_ = {std::max(body.x - view_.width(), 0.0F), std::max(body.y - view_.height(), 0.0F)};
  offset_ = clamped(memory.offset.value_or(ImVec2(0, 0)), limit_);
  origin_ = origin_for(offset_);
  // The body never paints over the bars, nor takes the pointer there.
  ImGui::PushClipRect(ImVec2(view_.left, view_.top), ImVec2(view_.right, view_.bottom), true);
  clipped_ = true;
}

ImVec2 ScrollPane::origin_for(ImVec2 offset) const {
  const float x = rtl_ ? view_.right - body_.x + offset.x : view_.left - offset.x;
  return {std::round(x), std::round(view_.top - offset.y)};
}

void ScrollPane::finish() {
  if (!clipped_)
    return;
  ImGui::PopClipRect();
  clipped_ = false;
  ImVec2 offset = offset_;

  // The pane follows the focus once, in the frame it moves.
  const Focus focus = window_focus();
  if (focus.id != memory_.focus) {
    memory_.focus = focus.id;
    // A control of the body's, not one beside the pane (a title bar's);
    // and not the record a new window gives its first control, which is no
    // focus the user moved.
    const Rect box{origin_.x, origin_.y, origin_.x + body_.x, origin_.y + body_.y};
    const bool opening_record = focus.id && *focus.id == ImGui::GetCurrentContext()->NavInitResultId;
    if (focus.id && focus.rect && !opening_record && focus.rect->left >= box.left &&
        focus.rect->right <= box.right && focus.rect->top >= box.top && focus.rect->bottom <= box.bottom) {
      const Rect& r = *focus.rect;
      const auto delta =
          main_window::scroll_delta_to_show({{r.left, r.right}, {r.top, r.bottom}},
                                            {{view_.left, view_.right}, {view_.top, view_.bottom}}, rtl_);
      offset.x += delta.dx;
      offset.y += delta.dy;
    }
  }

  // The wheel, unless an area inside the body took it this frame.
  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 pointer = io.MousePos;
  if (bars_.vertical && ImGui::IsMousePosValid(&pointer) && pointer.x >= view_.left &&
      pointer.x <= view_.right && pointer.y >= view_.top && pointer.y <= view_.bottom &&
      !wheel_used_this_pass()) {
    const float page = std::max(std::floor(view_.height() * 0.0625F), 1.0F);
    offset.y += k_pane_line * wheel_scroll(k_pane_line, page);
  }

  {
    auto mirror = push_mirror(rtl_, area_.left, area_.right);
    const float bx = rtl_ ? area_.left : view_.right;
    if (bars_.vertical)
      (void)scrollbar(ImHashStr("pane-v", 0, id_), {bx, view_.top, bx + k_scroll_bar_width, view_.bottom},
                      true, body_.y, view_.height(), k_pane_line, offset.y);
    if (bars_.horizontal) {
      (void)scrollbar(ImHashStr("pane-h", 0, id_), {view_.left, view_.bottom, view_.right, area_.bottom},
                      false, body_.x, view_.width(), k_pane_line, offset.x);
      if (bars_.vertical)
        fill_rect(*ImGui::GetWindowDrawList(), {bx, view_.bottom, bx + k_scroll_bar_width, area_.bottom},
                  colour(theme::Role::scroll_corner));
    }
  }

  offset = clamped(offset, limit_);
  const ImVec2 moved = origin_for(offset);
  if (moved.x != origin_.x || moved.y != origin_.y)
    request_frame_within(std::chrono::milliseconds(0));
  memory_.offset = offset;
}

} // namespace tov::winui
