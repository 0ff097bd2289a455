// The toolkit's style filled from a theme, checked slot by slot.

#include "app/theme/imgui_style.hpp"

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

TEST(ImguiStyle, FollowsTheThemeAndThePaletteDrawn) {
  for (const Theme* theme : builtin_themes()) {
    for (const Palette* palette : {&theme->light, &theme->dark}) {
      SCOPED_TRACE(theme->id + (palette->dark ? " dark" : " light"));
      const ImGuiStyle style = imgui_style(*theme, *palette);
      expect_color(style.Colors[ImGuiCol_Text], (*palette)[Role::text]);
      expect_color(style.Colors[ImGuiCol_TextDisabled], (*palette)[Role::text_disabled]);
      expect_color(style.Colors[ImGuiCol_WindowBg], (*palette)[Role::window]);
      expect_color(style.Colors[ImGuiCol_PopupBg], (*palette)[Role::menu]);
      expect_color(style.Colors[ImGuiCol_Button], (*palette)[Role::button]);
      expect_color(style.Colors[ImGuiCol_ButtonHovered], (*palette)[Role::button_hot]);
      expect_color(style.Colors[ImGuiCol_HeaderActive], (*palette)[Role::selection]);
      expect_color(style.Colors[ImGuiCol_CheckMark], (*palette)[Role::check_mark]);
      expect_color(style.Colors[ImGuiCol_NavHighlight], (*palette)[Role::focus_ring]);
      expect_color(style.Colors[ImGuiCol_ModalWindowDimBg], (*palette)[Role::list_drag_ghost]);
      EXPECT_EQ(style.FrameRounding, theme->sizes[Size::radius_button]);
      EXPECT_EQ(style.WindowRounding, theme->sizes[Size::radius_popup]);
      EXPECT_EQ(style.PopupRounding, theme->sizes[Size::radius_flyout]);
      EXPECT_EQ(style.GrabRounding, theme->sizes[Size::radius_part]);
      EXPECT_EQ(style.FrameBorderSize, theme->sizes[Size::border]);
      EXPECT_EQ(style.WindowBorderSize, theme->sizes[Size::border]);
    }
  }
}

TEST(ImguiStyle, ReadsOnlyWhatItIsGiven) {
  // No toolkit context exists here; a changed role and size show through.
  Theme theme = classic_theme();
  Palette palette = theme.light;
  palette[Role::text] = {10, 20, 30, 255};
  theme.sizes[Size::radius_button] = 7;
  const ImGuiStyle style = imgui_style(theme, palette);
  expect_color(style.Colors[ImGuiCol_Text], {10, 20, 30, 255});
  EXPECT_EQ(style.FrameRounding, 7);
  EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
}

} // namespace
} // namespace tov::theme
