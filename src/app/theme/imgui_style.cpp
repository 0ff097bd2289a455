#include "app/theme/imgui_style.hpp"

#include <algorithm>
#include <cmath>

namespace tov::theme {
namespace {

// A theme size as a whole number of pixels in `low`..`high`, halves away
// from zero.
float whole(float size, float low, float high) {
  if (!(size == size)) // NaN
    return low;
  return std::clamp(std::round(size), low, high);
}

} // namespace

ImVec4 imgui_color(Color color) {
  if (color.a == 0)
    return {0, 0, 0, 0};
  const float a = float(color.a) / 255.0f;
  const auto channel = [a](std::uint8_t v) { return float(v) / 255.0f / a; };
  return {channel(color.r), channel(color.g), channel(color.b), a};
}

float corner_radius(float size) {
  return whole(size, 0, 255);
}

float tooltip_margin(float size) {
  // The toolkit this was drawn for kept margins as signed bytes.
  return whole(size, 0, 127);
}

ImGuiStyle imgui_style(const Theme& theme, bool dark) {
  ImGuiStyle style;
  if (dark)
    ImGui::StyleColorsDark(&style);
  else
    ImGui::StyleColorsLight(&style);
  const Palette& p = dark ? theme.dark : theme.light;
  const ThemeSizes& sizes = theme.sizes;
  ImVec4* c = style.Colors;

  c[ImGuiCol_Text] = imgui_color(p[Role::basis_text]);
  // Each native window's body is one of the toolkit's windows without chrome:
  // the toolkit's panels. Its own floating windows (tool-tips, pop-ups) take
  // the window fill and edge.
  c[ImGuiCol_WindowBg] = imgui_color(p[Role::basis_panel]);
  c[ImGuiCol_PopupBg] = imgui_color(p[Role::basis_window]);
  c[ImGuiCol_Border] = imgui_color(p[Role::basis_window_border]);
  // The toolkit these themes were made for draws a floating window's title
  // bar on the window's own fill; this one has slots of its own for it.
  for (ImGuiCol title : {ImGuiCol_TitleBg, ImGuiCol_TitleBgActive, ImGuiCol_TitleBgCollapsed})
    c[title] = imgui_color(p[Role::basis_window]);
  style.WindowBorderSize = 1;
  style.PopupBorderSize = 1;
  style.WindowRounding = 0;
  style.PopupRounding = corner_radius(sizes[Size::radius_popup]);
  // The text editors' ground, and the stripes of striped rows.
  c[ImGuiCol_FrameBg] = imgui_color(p[Role::basis_extreme]);
  c[ImGuiCol_TableRowBgAlt] = imgui_color(p[Role::basis_faint]);
  c[ImGuiCol_TextSelectedBg] = imgui_color(p[Role::selection]);
  // Inactive widgets: their fill and, unless the theme leaves it clear,
  // their edge. The toolkit has one edge colour for windows and widgets, so
  // a widget's edge shows in the window edge's colour.
  c[ImGuiCol_Button] = imgui_color(p[Role::basis_widget]);
  if (p[Role::basis_widget_border] != Color{0, 0, 0, 0})
    style.FrameBorderSize = 1;
  const float widget_radius = corner_radius(sizes[Size::radius_basis]);
  style.FrameRounding = widget_radius;
  style.GrabRounding = widget_radius;
  style.TabRounding = widget_radius;
  return style;
}

} // namespace tov::theme
