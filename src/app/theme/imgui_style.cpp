#include "app/theme/imgui_style.hpp"

#include <array>
#include <utility>

namespace tov::theme {
namespace {

// Which colour role fills each of the toolkit's colour slots.
constexpr std::array<std::pair<ImGuiCol, Role>, ImGuiCol_COUNT> k_color_roles{{
    {ImGuiCol_Text, Role::text},
    {ImGuiCol_TextDisabled, Role::text_disabled},
    {ImGuiCol_WindowBg, Role::window},
    {ImGuiCol_ChildBg, Role::plane},
    {ImGuiCol_PopupBg, Role::menu},
    {ImGuiCol_Border, Role::field_border},
    {ImGuiCol_BorderShadow, Role::etch_shadow},
    {ImGuiCol_FrameBg, Role::field},
    {ImGuiCol_FrameBgHovered, Role::highlight_hot},
    {ImGuiCol_FrameBgActive, Role::highlight_pressed},
    {ImGuiCol_TitleBg, Role::caption_inactive},
    {ImGuiCol_TitleBgActive, Role::caption},
    {ImGuiCol_TitleBgCollapsed, Role::caption_inactive},
    {ImGuiCol_MenuBarBg, Role::menubar},
    {ImGuiCol_ScrollbarBg, Role::scroll_track},
    {ImGuiCol_ScrollbarGrab, Role::scroll_thumb},
    {ImGuiCol_ScrollbarGrabHovered, Role::scroll_thumb_hot},
    {ImGuiCol_ScrollbarGrabActive, Role::scroll_thumb_pressed},
    {ImGuiCol_CheckMark, Role::check_mark},
    {ImGuiCol_SliderGrab, Role::accent},
    {ImGuiCol_SliderGrabActive, Role::button_accent_pressed},
    {ImGuiCol_Button, Role::button},
    {ImGuiCol_ButtonHovered, Role::button_hot},
    {ImGuiCol_ButtonActive, Role::button_pressed},
    {ImGuiCol_Header, Role::selection_muted},
    {ImGuiCol_HeaderHovered, Role::menu_hot},
    {ImGuiCol_HeaderActive, Role::selection},
    {ImGuiCol_Separator, Role::menu_sep},
    {ImGuiCol_SeparatorHovered, Role::focus_ring},
    {ImGuiCol_SeparatorActive, Role::accent},
    {ImGuiCol_ResizeGrip, Role::group_line},
    {ImGuiCol_ResizeGripHovered, Role::focus_ring},
    {ImGuiCol_ResizeGripActive, Role::accent},
    {ImGuiCol_Tab, Role::tab},
    {ImGuiCol_TabHovered, Role::tab_hot},
    {ImGuiCol_TabActive, Role::tab_page},
    {ImGuiCol_TabUnfocused, Role::tab},
    {ImGuiCol_TabUnfocusedActive, Role::tab_page},
    {ImGuiCol_PlotLines, Role::meter_fill},
    {ImGuiCol_PlotLinesHovered, Role::accent},
    {ImGuiCol_PlotHistogram, Role::progress_bar},
    {ImGuiCol_PlotHistogramHovered, Role::accent},
    {ImGuiCol_TableHeaderBg, Role::header},
    {ImGuiCol_TableBorderStrong, Role::header_line},
    {ImGuiCol_TableBorderLight, Role::table_line},
    {ImGuiCol_TableRowBg, Role::list},
    {ImGuiCol_TableRowBgAlt, Role::list},
    {ImGuiCol_TextSelectedBg, Role::selection},
    {ImGuiCol_DragDropTarget, Role::drop_target_edge},
    {ImGuiCol_NavHighlight, Role::focus_ring},
    {ImGuiCol_NavWindowingHighlight, Role::focus_ring},
    {ImGuiCol_NavWindowingDimBg, Role::list_drag_ghost},
    {ImGuiCol_ModalWindowDimBg, Role::list_drag_ghost},
}};

constexpr bool slots_in_order() {
  for (std::size_t i = 0; i < k_color_roles.size(); ++i)
    if (k_color_roles[i].first != ImGuiCol(i))
      return false;
  return true;
}
static_assert(slots_in_order(), "one role per toolkit colour slot, in slot order");

} // namespace

ImVec4 imgui_color(Color color) {
  if (color.a == 0)
    return {0, 0, 0, 0};
  const float a = float(color.a) / 255.0f;
  const auto channel = [a](std::uint8_t v) { return float(v) / 255.0f / a; };
  return {channel(color.r), channel(color.g), channel(color.b), a};
}

ImGuiStyle imgui_style(const Theme& theme, const Palette& palette) {
  ImGuiStyle style;
  if (palette.dark)
    ImGui::StyleColorsDark(&style);
  else
    ImGui::StyleColorsLight(&style);
  const ThemeSizes& sizes = theme.sizes;
  style.WindowRounding = sizes[Size::radius_popup];
  style.ChildRounding = sizes[Size::radius];
  style.PopupRounding = sizes[Size::radius_flyout];
  style.FrameRounding = sizes[Size::radius_button];
  style.GrabRounding = sizes[Size::radius_part];
  style.ScrollbarRounding = sizes[Size::radius_part];
  style.TabRounding = sizes[Size::radius_part];
  style.WindowBorderSize = sizes[Size::border];
  style.ChildBorderSize = sizes[Size::border];
  style.PopupBorderSize = sizes[Size::border];
  style.FrameBorderSize = sizes[Size::border];
  style.TabBorderSize = sizes[Size::border];
  for (const auto& [slot, role] : k_color_roles)
    style.Colors[slot] = imgui_color(palette[role]);
  return style;
}

} // namespace tov::theme
