/*
 * Paints the background, edge and icon, then lays one invisible button over the whole display and
 * reads the mouse through it. A drag is returned in the body, while double and right clicks are
 * appended to the caller's events.
 */
#include "app/chrome/drop_target.hpp"

#include "app/theme/record.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/paint.hpp"

namespace tov::chrome {

DropTargetBody drop_target_window(bool hovering, std::optional<ImTextureID> image, ImVec2 origin, float zoom,
                                  std::vector<DropTargetEvent>& events) {
  DropTargetBody body;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  const winui::Rect whole{0, 0, size.x, size.y};
  winui::fill_rect(painter, whole,
                   winui::colour(hovering ? theme::Role::highlight_hot : theme::Role::window));
  painter.AddRect(
      {0.5F, 0.5F}, {size.x - 0.5F, size.y - 0.5F},
      winui::to_imgui(winui::colour(hovering ? theme::Role::accent : theme::Role::drop_target_edge)), 0, 0,
      1);
  if (image) {
    constexpr float side = 40;
    const ImVec2 at{(size.x - side) / 2, (size.y - side) / 2};
    painter.AddImage(*image, at, {at.x + side, at.y + side});
  }
  ImGui::SetCursorScreenPos({0, 0});
  (void)ImGui::InvisibleButton("drop-target", size,
                               ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  const bool hovered = ImGui::IsItemHovered();
  winui::hover_text_over(whole, "Drag links here to download them");
  const ImGuiIO& io = ImGui::GetIO();
  // IsMouseDragging waits for ImGui's drag threshold, so a plain click asks for no move. The press
  // point is used, not the current one: origin 100, zoom 2 and a press at 10 give 120.
  if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left))
    body.move_from =
        ImVec2{origin.x + io.MouseClickedPos[0].x * zoom, origin.y + io.MouseClickedPos[0].y * zoom};
  if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
    events.push_back({DropTargetEvent::Kind::open, {}, 0, 0});
  // Without a valid pointer position the menu would open at a meaningless point.
  if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right) && ImGui::IsMousePosValid())
    events.push_back(
        {DropTargetEvent::Kind::menu, {}, origin.x + io.MousePos.x * zoom, origin.y + io.MousePos.y * zoom});
  return body;
}

} // namespace tov::chrome
