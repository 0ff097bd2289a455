#include "app/winui/text_area.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <imgui_internal.h>

#include "app/host/frame_request.hpp"
#include "app/winui/item.hpp"
#include "app/winui/readonly.hpp"
#include "app/winui/scroll_bar.hpp"
#include "app/winui/text.hpp"
#include "app/winui/wrap.hpp"

namespace tov::winui {
namespace {

int wrapped_count(std::string_view text, float x, float right) {
  return static_cast<int>(wrap_words(text, std::max(right - x, 1.0F)).size());
}

// Lines `first` .. `first + count` of the text wrapped between x and right,
// the first of them on baseline y; gives the number of all the lines.
int paint_wrapped_range(ImDrawList& painter, float x, float y, std::string_view text, theme::Color colour,
                        float right, float step, std::size_t first, std::size_t count) {
  const std::vector<std::string> lines = wrap_words(text, std::max(right - x, 1.0F));
  float left = x;
  if (auto a = mirror_axis())
    left = *a - right;
  left = std::round(left);
  const Font font = dialog_font();
  for (std::size_t i = first; i < lines.size() && i - first < count; ++i) {
    const LaidText laid = layout_text_in(font, lines[i], text::Direction::ltr);
    place_text(painter, left, y + static_cast<float>(i - first) * step, laid, colour);
  }
  return static_cast<int>(lines.size());
}

} // namespace

int paint_wrapped_lines(ImDrawList& painter, float x, float y, std::string_view text, theme::Color colour,
                        float right, float step) {
  return paint_wrapped_range(painter, x, y, text, colour, right, step, 0, SIZE_MAX);
}

int text_area_visible_lines(Rect rect, float line_height) {
  return std::max(static_cast<int>(std::floor((rect.height() - 6) / line_height)), 1);
}

float text_area_offset(ImGuiID id) {
  return ImGui::GetStateStorage()->GetFloat(id, 0);
}

void text_area(ImGuiID id, Rect rect, std::string_view text, theme::Color colour, float line_height) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  const float x = rect.left + 6;
  const float right_full = rect.right - 6;
  const float right_bar = rect.right - 21;
  const int visible = text_area_visible_lines(rect, line_height);
  int n = wrapped_count(text, x, right_full);
  float right = right_full;
  if (n > visible) {
    n = wrapped_count(text, x, right_bar);
    right = right_bar;
  }
  // A stored position is never negative: -1 stands for none yet.
  const float stored_at = storage.GetFloat(id, -1);
  const bool stored = stored_at >= 0;
  float offset = stored ? stored_at : 0;
  const float was = offset;

  // Clicks only: the area is never a Tab stop, but a click makes it the
  // one the scrolling keys go to.
  const Rect screen = on_screen(rect);
  const ImGuiID area_id = ImHashStr("area", 0, id);
  const ImRect bb(screen.left, screen.top, screen.right, screen.bottom);
  winui::add_item(bb, area_id);
  bool hovered = false, held = false;
  const bool clicked = ImGui::ButtonBehavior(bb, area_id, &hovered, &held, ImGuiButtonFlags_PressedOnClick);
  if (clicked)
    ImGui::SetFocusID(area_id, window);
  const bool focused = g.NavId == area_id && g.NavWindow == window;

  if (hovered)
    offset += wheel_scroll(line_height, static_cast<float>(visible));
  // The copy menu offers the whole text.
  copy_context_menu(
      Response{.id = area_id, .hovered = hovered, .held = held, .focused = focused, .rect = screen}, text);

  // Keys typed into the area only: a press meant for another control of
  // the dialog never scrolls it.
  if (focused) {
    const ImGuiIO& io = g.IO;
    const float page = static_cast<float>(std::max(visible - 1, 1));
    const std::pair<ImGuiKey, float> steps[] = {
        {ImGuiKey_UpArrow, -1},    {ImGuiKey_DownArrow, 1},    {ImGuiKey_PageUp, -page},
        {ImGuiKey_PageDown, page}, {ImGuiKey_Home, -float(n)}, {ImGuiKey_End, float(n)},
    };
    for (auto [key, step] : steps)
      if (ImGui::IsKeyPressed(io.KeyMap[key], true))
        offset += step;
  }
  offset = std::min(std::max(static_cast<float>(n - visible), 0.0F), std::max(offset, 0.0F));
  if (stored && offset != was)
    request_frame_within(std::chrono::milliseconds(0));

  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const Rect clip = screen.grown(-2);
  painter.PushClipRect(ImVec2(clip.left, clip.top), ImVec2(clip.right, clip.bottom), true);
  // Whole lines: the one the offset rounds to comes first, and no line below
  // the visible ones peeks in at the foot.
  const auto first = static_cast<std::size_t>(std::lround(offset));
  paint_wrapped_range(painter, x, rect.top + 16, text, colour, right, line_height, first,
                      static_cast<std::size_t>(visible));
  painter.PopClipRect();

  if (n > visible) {
    const Rect bar = on_screen({rect.right - 18, rect.top + 1, rect.right - 1, rect.bottom - 1});
    if (scrollbar(ImHashStr("bar", 0, id), bar, true, static_cast<float>(n), static_cast<float>(visible), 1,
                  offset))
      request_frame_within(std::chrono::milliseconds(0));
  }
  storage.SetFloat(id, offset);
}

} // namespace tov::winui
