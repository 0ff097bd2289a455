// The toolkit's style written from a theme: the elements a theme decides,
// each checked against its role or size, and the toolkit's own defaults
// everywhere else.

#include "app/theme/imgui_style.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "app/theme/builtin.hpp"

namespace tov::theme {
namespace {

void expect_color(const ImVec4& got, Color want) {
  const ImVec4 w = imgui_color(want);
  EXPECT_FLOAT_EQ(got.x, w.x);
  EXPECT_FLOAT_EQ(got.y, w.y);
  EXPECT_FLOAT_EQ(got.z, w.z);
  EXPECT_FLOAT_EQ(got.w, w.w);
}

void expect_same(const ImVec4& got, const ImVec4& want) {
  EXPECT_FLOAT_EQ(got.x, want.x);
  EXPECT_FLOAT_EQ(got.y, want.y);
  EXPECT_FLOAT_EQ(got.z, want.z);
  EXPECT_FLOAT_EQ(got.w, want.w);
}

TEST(ImguiStyle, ColoursAreUnmultiplied) {
  struct Case {
    Color premultiplied;
    ImVec4 straight;
  };
  const Case cases[] = {
      {{255, 128, 0, 255}, {1.0f, 128 / 255.0f, 0, 1.0f}},
      {{0, 0, 0, 0}, {0, 0, 0, 0}},
      // Half-transparent white is stored as half-grey.
      {{102, 102, 102, 204}, {0.5f, 0.5f, 0.5f, 0.8f}},
  };
  for (const Case& c : cases) {
    const ImVec4 got = imgui_color(c.premultiplied);
    EXPECT_NEAR(got.x, c.straight.x, 1e-6);
    EXPECT_NEAR(got.y, c.straight.y, 1e-6);
    EXPECT_NEAR(got.z, c.straight.z, 1e-6);
    EXPECT_NEAR(got.w, c.straight.w, 1e-6);
  }
}

// Every built-in theme in both modes: the theme's elements from the
// palette of the mode, the rest the toolkit's defaults of that mode.
TEST(ImguiStyle, TheThemesElementsAndTheToolkitsDefaultsElsewhere) {
  for (const Theme* theme : builtin_themes()) {
    for (const bool dark : {false, true}) {
      SCOPED_TRACE(theme->id + (dark ? " dark" : " light"));
      const Palette& p = dark ? theme->dark : theme->light;
      const ImGuiStyle style = imgui_style(*theme, dark);
      ImGuiStyle defaults;
      dark ? ImGui::StyleColorsDark(&defaults) : ImGui::StyleColorsLight(&defaults);

      struct Slot {
        ImGuiCol slot;
        Role role;
      } slots[] = {
          {ImGuiCol_Text, Role::basis_text},          {ImGuiCol_WindowBg, Role::basis_panel},
          {ImGuiCol_PopupBg, Role::basis_window},     {ImGuiCol_Border, Role::basis_window_border},
          {ImGuiCol_FrameBg, Role::basis_extreme},    {ImGuiCol_TableRowBgAlt, Role::basis_faint},
          {ImGuiCol_TextSelectedBg, Role::selection}, {ImGuiCol_Button, Role::basis_widget},
          {ImGuiCol_TitleBg, Role::basis_window},     {ImGuiCol_TitleBgActive, Role::basis_window},
      };
      for (const Slot& s : slots) {
        SCOPED_TRACE(role_key(s.role));
        expect_color(style.Colors[s.slot], p[s.role]);
      }
      for (ImGuiCol kept : {ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive, ImGuiCol_Header,
                            ImGuiCol_ScrollbarBg, ImGuiCol_CheckMark, ImGuiCol_Tab, ImGuiCol_SliderGrab})
        expect_same(style.Colors[kept], defaults.Colors[kept]);

      EXPECT_EQ(style.WindowRounding, 0);
      EXPECT_EQ(style.PopupRounding, std::round(theme->sizes[Size::radius_popup]));
      for (float radius : {style.FrameRounding, style.GrabRounding, style.TabRounding})
        EXPECT_EQ(radius, std::round(theme->sizes[Size::radius_basis]));
      EXPECT_EQ(style.WindowBorderSize, 1);
      EXPECT_EQ(style.PopupBorderSize, 1);
      // A clear widget edge keeps the toolkit's own (none).
      const bool clear_edge = p[Role::basis_widget_border] == Color{0, 0, 0, 0};
      EXPECT_EQ(style.FrameBorderSize, clear_edge ? 0 : 1);
      EXPECT_EQ(style.ChildRounding, defaults.ChildRounding);
      EXPECT_EQ(style.ScrollbarRounding, defaults.ScrollbarRounding);
    }
  }
}

TEST(ImguiStyle, RadiiAndMarginsAreWholePixelsInTheirRanges) {
  struct Case {
    float size;
    float radius;
    float margin;
  } cases[] = {
      {4.5F, 5, 5}, // halves away from zero
      {4.49F, 4, 4},   {0, 0, 0},
      {200, 200, 127}, // margins are signed bytes
      {400, 255, 127}, {std::numeric_limits<float>::quiet_NaN(), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(corner_radius(c.size), c.radius);
    EXPECT_EQ(tooltip_margin(c.size), c.margin);
  }
  Theme theme = classic_theme();
  theme.sizes[Size::radius_popup] = 4.5F;
  theme.sizes[Size::radius_basis] = 2.5F;
  const ImGuiStyle style = imgui_style(theme, false);
  EXPECT_EQ(style.PopupRounding, 5);
  EXPECT_EQ(style.FrameRounding, 3);
}

// Which style draws follows the mode, not the palette's own flag: a light
// palette marked dark still draws on the toolkit's light defaults.
TEST(ImguiStyle, TheModePicksTheToolkitsStyleAndThePalette) {
  Theme theme = classic_theme();
  theme.light.dark = true;
  theme.light[Role::basis_text] = {10, 20, 30, 255};
  theme.dark[Role::basis_text] = {200, 210, 220, 255};
  ImGuiStyle light_defaults;
  ImGui::StyleColorsLight(&light_defaults);
  const ImGuiStyle light = imgui_style(theme, false);
  expect_color(light.Colors[ImGuiCol_Text], {10, 20, 30, 255});
  expect_same(light.Colors[ImGuiCol_ButtonHovered], light_defaults.Colors[ImGuiCol_ButtonHovered]);
  expect_color(imgui_style(theme, true).Colors[ImGuiCol_Text], {200, 210, 220, 255});
  EXPECT_EQ(ImGui::GetCurrentContext(), nullptr) << "no toolkit context is needed";
}

} // namespace
} // namespace tov::theme
