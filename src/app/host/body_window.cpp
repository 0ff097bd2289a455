#include "app/host/body_window.hpp"

#include "app/theme/imgui_style.hpp"
#include "app/theme/theme.hpp"

namespace tov::viewport {

void body_window(const char* name, ImGuiWindowFlags flags, const std::function<void()>& draw) {
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg,
                        theme::imgui_color(theme::palette_in_effect()[theme::Role::window]));
  ImGui::Begin(name, nullptr, flags);
  // NOTE: the toolkit keeps a window's size in whole points. At an interface
  // size that does not divide the window's pixels (601 pixels at 125 % are
  // 480.8 points) the body would end at 480 points, and the last row of
  // pixels would show the clear colour as a light line along the window's
  // bottom edge: the body's drawing is clipped to the whole client area.
  ImGui::PushClipRect(ImVec2(0, 0), size, false);
  draw();
  ImGui::PopClipRect();
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
}

} // namespace tov::viewport
