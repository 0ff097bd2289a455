#include "app/dialogs/routine/frame/viewport_fn.hpp"

#include "app/winui/text_box.hpp"

namespace tov::dialogs {

DialogPanel native_panel(ImU32 fill) {
  return DialogPanel{.fill = fill};
}

winui::Rect begin_panel(const DialogPanel& panel, std::uint64_t opening) {
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  // NOTE: a floating panel keeps a one-point edge where a window of its own
  // has the window manager's frame: without it the dialog, filled in the
  // main window's own colour, cannot be told from the window under it.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, panel.floating ? 1.0F : 0.0F);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, panel.fill);
  if (panel.floating) {
    if (panel.move)
      ImGui::SetNextWindowPos(panel.position);
    const float bar = panel.toolkit_title_bar ? ImGui::GetFrameHeight() : 0;
    ImGui::SetNextWindowSize(ImVec2(panel.size.x, panel.size.y + bar));
    // NOTE: no close box and no collapsing: the dialog ends by its answer
    // only, as in a window of its own.
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                             ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                             ImGuiWindowFlags_NoScrollWithMouse;
    if (!panel.toolkit_title_bar)
      flags |= ImGuiWindowFlags_NoTitleBar;
    ImGui::Begin(panel.label.c_str(), nullptr, flags);
  } else {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("dialog", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
  }
  // The widgets mix the opening into their identifiers.
  ImGui::GetStateStorage()->SetInt(winui::dialog_opening_slot(), int(opening));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size = panel.floating ? panel.size : ImGui::GetIO().DisplaySize;
  return winui::Rect{at.x, at.y, at.x + size.x, at.y + size.y};
}

void end_panel() {
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
}

} // namespace tov::dialogs
