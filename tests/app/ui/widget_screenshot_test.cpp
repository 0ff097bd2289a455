// Each widget in each of its states drawn in a real native window (Xvfb,
// Mesa's software renderer), read back and compared with the reference
// picture beside this test. Every screenshot is kept as test output.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "app/host/body_window.hpp"
#include "app/host/viewport.hpp"
#include "app/text/png.hpp"
#include "app/theme/builtin.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/combo_box.hpp"
#include "app/winui/edit_menu.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/meter.hpp"
#include "app/winui/multiline_box.hpp"
#include "app/winui/number_field.hpp"
#include "app/winui/readonly.hpp"
#include "app/winui/scroll_bar.hpp"
#include "app/winui/tab_strip.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_area.hpp"
#include "app/winui/text_box.hpp"
#include "app/winui/wrap.hpp"
#include "gl_screens.hpp"
#include "support/xvfb.hpp"

namespace tov::winui {
namespace {

class WidgetScreenshot : public tov::test::GlWindowTest {
protected:
  viewport::WindowSpec first_window() const override {
    return {.title = "widgets", .width = 240, .height = 200, .position = std::pair{0, 0}};
  }

  // Draws the next pictures with a built-in theme, light or dark.
  void look(const char* id, bool dark = false) {
    theme::install_theme(*theme::builtin_theme(id));
    theme::set_dark_mode(dark);
    theme::apply_to_toolkit(*window_->context());
  }

  // Draws `frames` frames (state such as "held" needs a frame before it) and
  // gives the last one's pixels.
  template <class Draw> text::RgbaImage shoot(Draw&& draw, int frames = 3) {
    text::RgbaImage image;
    for (int i = 0; i < frames; ++i) {
      // A button held for the pictures goes down once the first frame has
      // seen the pointer over the window: pressed before that, no widget
      // would take the press and the picture would show it hot.
      if (i == 1 && press_)
        window_->input.down[0] = std::exchange(press_, false);
      viewport_->frame(*window_, [&](viewport::NativeWindow&) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        const tov::test::WindowFill fill;
        ImGui::Begin("body", nullptr, ImGuiWindowFlags_NoDecoration);
        draw();
        ImGui::End();
      });
      if (i + 1 == frames)
        image = viewport_->read_pixels(*window_);
      viewport_->present(*window_);
    }
    return image;
  }

  // A picture in a theme's look, light or dark, on the window colour, with
  // the whole window one mirror region when `rtl` is set.
  struct Look {
    const char* name;
    const char* theme;
    bool dark;
    bool rtl;
  };
  template <class Draw> text::RgbaImage shoot_dialog(const Look& c, Draw&& draw) {
    look(c.theme, c.dark);
    pointer(-1, -1, false, false);
    return shoot([&] {
      ImDrawList& painter = *ImGui::GetWindowDrawList();
      fill_rect(painter, {0, 0, 240, 200}, colour(theme::Role::window));
      auto mirror = push_mirror(c.rtl, 0, 240);
      draw(painter);
    });
  }

  // No control focused or being edited, as in a window just opened.
  void forget_focus() {
    ImGuiContext* was = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(window_->context());
    ImGui::ClearActiveID();
    window_->context()->NavId = 0;
    ImGui::SetCurrentContext(was);
  }

  // Where the pointer is for the next frames, as the window's input sees it.
  void pointer(double x, double y, bool over, bool down) {
    window_->input = {};
    window_->input.inside = over;
    window_->input.cursor_x = x;
    window_->input.cursor_y = y;
    press_ = down;
  }
  bool press_ = false;

  // `frames` frames after a click at (x, y) (the button let go in the third
  // frame), with a steady caret; `draw` is given each frame's number.
  template <class Draw> text::RgbaImage shoot_clicked(double x, double y, Draw&& draw, int frames) {
    pointer(x, y, true, true);
    int frame = 0;
    auto image = shoot(
        [&] {
          ImGui::GetIO().ConfigInputTextCursorBlink = false;
          if (frame == 2)
            window_->input.down[0] = false;
          draw(frame++);
        },
        frames);
    window_->input = {};
    return image;
  }
};

// Every state a push button shows, one picture each.
TEST_F(WidgetScreenshot, PushButtonStates) {
  const Rect rect{20, 20, 120, 43};
  struct Case {
    const char* name;
    ButtonKind kind;
    bool is_default;
    bool pointer_over;
    bool pointer_down;
    bool rtl;
  };
  const Case cases[] = {
      {"button_normal", ButtonKind::normal, false, false, false, false},
      {"button_hot", ButtonKind::normal, false, true, false, false},
      {"button_pressed", ButtonKind::normal, false, true, true, false},
      {"button_disabled", ButtonKind::disabled, false, true, false, false},
      {"button_default", ButtonKind::default_, true, false, false, false},
      {"button_accent", ButtonKind::accent, false, false, false, false},
      {"button_rtl", ButtonKind::normal, false, false, false, true},
  };
  for (const auto& c : cases) {
    pointer(50, 30, c.pointer_over, c.pointer_down);
    auto image = shoot([&] {
      // A right-to-left dialog mirrors the button's rectangle round its body.
      auto mirror = push_mirror(c.rtl, 0, 240);
      Rect at = rect;
      if (auto a = mirror_axis())
        at = {*a - rect.right, rect.top, *a - rect.left, rect.bottom};
      push_button(at, "&Open", c.kind, c.is_default);
      push_button({20, 60, 120, 83}, "Close", ButtonKind::normal, false);
    });
    window_->input = {};
    check(image, c.name);
  }
}

// The focus cue follows the keyboard: shown after Tab, gone after a click.
TEST_F(WidgetScreenshot, PushButtonFocusedByTab) {
  ImGuiIO* io = nullptr;
  int frame = 0;
  auto image = shoot(
      [&] {
        io = &ImGui::GetIO();
        // Tab goes down in the second frame, up in the third.
        io->KeysDown[io->KeyMap[ImGuiKey_Tab]] = frame == 1;
        ++frame;
        push_button({20, 20, 120, 43}, "&Open", ButtonKind::normal, false);
        push_button({20, 60, 120, 83}, "Close", ButtonKind::normal, false);
      },
      5);
  check(image, "button_focused");
}

// Check boxes and radio buttons, on and off, in every state.
TEST_F(WidgetScreenshot, CheckBoxAndRadioStates) {
  struct Case {
    const char* name;
    bool enabled;
    bool pointer_over;
    bool pointer_down;
    bool rtl;
  };
  const Case cases[] = {
      {"check_normal", true, false, false, false}, {"check_hot", true, true, false, false},
      {"check_pressed", true, true, true, false},  {"check_disabled", false, false, false, false},
      {"check_rtl", true, false, false, true},
  };
  for (const auto& c : cases) {
    pointer(26, 26, c.pointer_over, c.pointer_down);
    auto image = shoot([&] {
      auto mirror = push_mirror(c.rtl, 0, 240);
      bool on = true, off = false;
      // Pointer state shows on the first box only; the others are at rest.
      check_box(20, 20, off, "Unchecked", c.enabled);
      check_box(20, 45, on, "Checked", c.enabled);
      radio_button(20, 80, false, "Radio off", c.enabled);
      radio_button(20, 105, true, "Radio on", c.enabled);
    });
    window_->input = {};
    check(image, c.name);
  }
}

// At an interface size whose points do not divide the window's pixels (201
// pixels at 125 %), the body still reaches the window's last row and last
// column: no line of the clear colour runs along the window's edges.
TEST_F(WidgetScreenshot, TheBodyReachesTheLastRowAtAnInterfaceSize) {
  auto odd = viewport_->open({.title = "odd", .width = 241, .height = 201, .position = std::pair{300, 0}});
  ASSERT_TRUE(odd);
  viewport_->set_zoom(1.25F);
  const theme::Color ink{200, 30, 30, 255};
  text::RgbaImage image;
  for (int i = 0; i < 3; ++i) {
    viewport_->frame(**odd, [&](viewport::NativeWindow&) {
      const ImVec2 size = ImGui::GetIO().DisplaySize;
      // The body the program's main window draws in.
      viewport::body_window("body", ImGuiWindowFlags_NoDecoration, [&] {
        fill_rect(*ImGui::GetWindowDrawList(), {0, 0, size.x, size.y}, ink);
      });
    });
    if (i == 2)
      image = viewport_->read_pixels(**odd);
    viewport_->present(**odd);
  }
  viewport_->set_zoom(1);
  check(image, "body_zoom_125_odd_size");
  ASSERT_EQ(image.height, 201);
  ASSERT_EQ(image.width, 241);
  int bare_row = 0, bare_column = 0;
  for (int x = 0; x < image.width; ++x)
    bare_row += image.at(x, image.height - 1) != ink ? 1 : 0;
  for (int y = 0; y < image.height; ++y)
    bare_column += image.at(image.width - 1, y) != ink ? 1 : 0;
  EXPECT_EQ(bare_row, 0) << "pixels of the last row left undrawn";
  EXPECT_EQ(bare_column, 0) << "pixels of the last column left undrawn";
}

// The banner at the top of the helper and extension windows shows the
// program's icon in its 48-point square left of the texts (mirrored to the
// right in a right-to-left window), not an empty field.
TEST_F(WidgetScreenshot, BannerShowsTheProgramIcon) {
  for (const bool rtl : {false, true}) {
    pointer(-1, -1, false, false);
    theme::Color field{};
    auto image = shoot([&] {
      auto mirror = push_mirror(rtl, 0, 240);
      field = colour(theme::Role::field);
      (void)banner(*ImGui::GetWindowDrawList(), 0, 0, "test-banner", "Download videos",
                   "A body of one line.");
    });
    check(image, rtl ? "banner_icon_rtl" : "banner_icon");
    const int left = rtl ? 240 - 66 : 18;
    int painted = 0;
    for (int y = 18; y < 66; ++y)
      for (int x = left; x < left + 48; ++x)
        painted += image.at(x, y) != field ? 1 : 0;
    EXPECT_GT(painted, 48 * 48 / 3) << (rtl ? "right to left" : "left to right")
                                    << ": the icon's square is empty";
  }
}

// An empty check box is a square in every built-in look, never a circle:
// the pixel one in from each of its corners is covered by its frame, while
// the same pixel of an empty radio circle beside it shows the window. One
// row per look, light and dark, in one picture each.
TEST_F(WidgetScreenshot, EmptyCheckBoxesAreSquareInEveryLook) {
  const auto distance = [](theme::Color a, theme::Color b) {
    return std::max(
        {std::abs(int(a.r) - int(b.r)), std::abs(int(a.g) - int(b.g)), std::abs(int(a.b) - int(b.b))});
  };
  for (const bool dark : {false, true}) {
    pointer(-1, -1, false, false);
    std::vector<theme::Color> backs;
    auto image = shoot([&] {
      backs.clear();
      ImDrawList& painter = *ImGui::GetWindowDrawList();
      float y = 4;
      for (const theme::Theme* built_in : theme::builtin_themes()) {
        // Each row in its own look: colours and sizes are read as it paints.
        theme::install_theme(*built_in);
        theme::set_dark_mode(dark);
        backs.push_back(colour(theme::Role::window));
        fill_rect(painter, {0, y - 3, 240, y + 16}, backs.back());
        bool off = false, on = true;
        (void)check_square(10, y, off, "empty", built_in->id, 0);
        (void)check_square(30, y, on, "ticked", built_in->id, 1);
        paint_radio_circle(painter, ImVec2(56.5F, y + 6.5F), false, ButtonState::normal);
        paint_radio_circle(painter, ImVec2(76.5F, y + 6.5F), true, ButtonState::normal);
        (void)paint_text(painter, dialog_font(), 96, y + 10, built_in->id, colour(theme::Role::text));
        y += 19;
      }
    });
    look("classic", false);
    check(image, dark ? "check_looks_dark" : "check_looks_light");
    ASSERT_EQ(backs.size(), theme::builtin_themes().size());
    for (std::size_t row = 0; row < backs.size(); ++row) {
      const int top = 4 + 19 * int(row);
      const std::string id = theme::builtin_themes()[row]->id;
      for (const auto& [dx, dy] : {std::pair{1, 1}, {11, 1}, {1, 11}, {11, 11}}) {
        EXPECT_GT(distance(image.at(10 + dx, top + dy), backs[row]), 12)
            << id << (dark ? " dark" : " light") << ": the check box's corner (" << dx << ", " << dy
            << ") shows the window";
        EXPECT_LE(distance(image.at(50 + dx, top + dy), backs[row]), 4)
            << id << (dark ? " dark" : " light") << ": the radio circle's corner is filled";
      }
    }
  }
}

// The glossy check looks (luna, aero, aqua): boxes and circles, on and off,
// at rest, under the pointer and disabled, and the mixed box.
TEST_F(WidgetScreenshot, GlossyCheckLooks) {
  struct Case {
    const char* name;
    const char* theme;
    bool enabled;
    bool over;
  };
  const Case cases[] = {
      {"check_luna", "luna", true, false}, {"check_luna_hot", "luna", true, true},
      {"check_aero", "aero", true, false}, {"check_aero_disabled", "aero", false, false},
      {"check_aqua", "aqua", true, false}, {"check_aqua_dark", "aqua", true, true},
  };
  for (const auto& c : cases) {
    look(c.theme, std::string_view(c.name).ends_with("dark"));
    pointer(26, 26, c.over, false);
    auto image = shoot([&] {
      bool on = true, off = false;
      check_box(20, 20, off, "Unchecked", c.enabled);
      check_box(20, 45, on, "Checked", c.enabled);
      radio_button(20, 80, false, "Radio off", c.enabled);
      radio_button(20, 105, true, "Radio on", c.enabled);
      draw_mixed_box(*ImGui::GetWindowDrawList(), 20, 140);
    });
    window_->input = {};
    check(image, c.name);
  }
}

// The glossy button looks: a gradient face in each, and in "luna" a glow
// inside the edge (the default button's at rest, the hot one's under the
// pointer). The pointer rests on the lower left button; the lower right
// one is held down.
TEST_F(WidgetScreenshot, GlossyButtonFaces) {
  struct Case {
    const char* name;
    const char* theme;
    bool dark;
  };
  const Case cases[] = {
      {"button_gloss_luna", "luna", false}, {"button_gloss_luna_dark", "luna", true},
      {"button_gloss_aero", "aero", false}, {"button_gloss_aero_dark", "aero", true},
      {"button_gloss_aqua", "aqua", false}, {"button_gloss_aqua_dark", "aqua", true},
  };
  for (const auto& c : cases) {
    for (const bool held : {false, true}) {
      look(c.theme, c.dark);
      forget_focus();
      if (held)
        pointer(170, 56, true, true);
      else
        pointer(60, 56, true, false);
      auto image = shoot([&] {
        ImDrawList& painter = *ImGui::GetWindowDrawList();
        fill_rect(painter, {0, 0, 240, 200}, colour(theme::Role::window));
        (void)push_button({10, 10, 110, 33}, "&Open", ButtonKind::default_, true);
        (void)push_button({120, 10, 220, 33}, "Close", ButtonKind::normal, false);
        (void)push_button({10, 45, 110, 68}, "Hot", ButtonKind::normal, false);
        (void)push_button({120, 45, 220, 68}, "Pressed", ButtonKind::normal, false);
        (void)push_button({10, 80, 110, 103}, "Accent", ButtonKind::accent, false);
        (void)push_button({120, 80, 220, 103}, "Disabled", ButtonKind::disabled, false);
        // The label-less face (a combo box's), at rest and with its list
        // open.
        (void)draw_button_face(painter, {10, 115, 110, 136}, ButtonState::normal);
        (void)draw_button_face(painter, {120, 115, 220, 136}, ButtonState::open);
      });
      window_->input = {};
      check(image, std::string(c.name) + (held ? "_held" : ""));
    }
  }
}

// Group boxes in the line and card looks, with a title in the opening of
// their top edge and without one, left to right, mirrored and dark.
TEST_F(WidgetScreenshot, GroupFrameLooks) {
  const Look cases[] = {
      {"group_line", "classic", false, false},
      {"group_line_rtl", "classic", false, true},
      {"group_card", "oressa", false, false},
      {"group_card_dark", "oressa", true, false},
  };
  for (const auto& c : cases) {
    auto image = shoot_dialog(c, [&](ImDrawList& painter) {
      const auto screen = [&](Rect r) {
        if (auto a = mirror_axis())
          return Rect{*a - r.right, r.top, *a - r.left, r.bottom};
        return r;
      };
      const float title = layout_text(dialog_font(), "Downloads");
      group_frame(painter, screen({10, 20, 230, 100}), std::pair{10 + 18.0F, 10 + 22 + title});
      caption(painter, 10 + 20, 20 + 4, "Downloads", colour(theme::Role::text));
      bool on = true;
      check_box(22, 40, on, "Start at once", true);
      group_frame(painter, screen({10, 115, 230, 185}), std::nullopt);
    });
    check(image, c.name);
  }
}

// A link at rest, under the pointer (underlined), focused by Tab, and
// mirrored.
TEST_F(WidgetScreenshot, LinkStates) {
  struct Case {
    const char* name;
    bool over;
    bool tab;
    bool rtl;
  };
  const Case cases[] = {
      {"link_normal", false, false, false},
      {"link_hot", true, false, false},
      {"link_focused", false, true, false},
      {"link_rtl", false, false, true},
  };
  for (const auto& c : cases) {
    window_->context()->NavId = 0;
    pointer(40, 17, c.over, false);
    int frame = 0;
    auto image = shoot(
        [&] {
          ImGuiIO& io = ImGui::GetIO();
          io.KeysDown[io.KeyMap[ImGuiKey_Tab]] = c.tab && frame == 1;
          ++frame;
          auto mirror = push_mirror(c.rtl, 0, 240);
          (void)link(20, 20, "Open the log folder", "log");
          (void)link(20, 50, "Report a problem", "report");
        },
        5);
    window_->input = {};
    if (c.tab) {
      EXPECT_NE(window_->context()->NavId, 0U) << "Tab focused a link";
    }
    check(image, c.name);
  }
}

// The check squares of list rows, off and on, at rest, under the pointer and
// pressed, with captions that toggle them; a check box whose label does not
// fit is cut before the window's edge.
TEST_F(WidgetScreenshot, CheckSquaresAndCutLabels) {
  struct Case {
    const char* name;
    bool over;
    bool down;
    bool rtl;
  };
  const Case cases[] = {
      {"square_normal", false, false, false},
      {"square_hot", true, false, false},
      {"square_pressed", true, true, false},
      {"square_rtl", false, false, true},
  };
  for (const auto& c : cases) {
    window_->context()->NavId = 0;
    pointer(26, 26, c.over, false);
    auto image = shoot([&] {
      // Pressed from the second frame on, once the pointer is over the window.
      window_->input.down[0] = c.down;
      ImDrawList& painter = *ImGui::GetWindowDrawList();
      auto mirror = push_mirror(c.rtl, 0, 240);
      bool off = false, on = true;
      (void)check_square(20, 20, off, "file-one.zip", "rows", 0);
      (void)check_square(20, 45, on, "file-two.zip", "rows", 1);
      (void)paint_text(painter, dialog_font(), 40, 29, "file-one.zip", colour(theme::Role::text));
      (void)paint_text(painter, dialog_font(), 40, 54, "file-two.zip", colour(theme::Role::text));
      (void)toggle_on_click({40, 20, 140, 33}, "one", off);
      check_box(20, 90, on, "Start each download at once when it is added", true);
    });
    window_->input = {};
    check(image, c.name);
  }
}

// Read-only fields: a text that fits, one cut to fit, one with an icon that
// starts further in, focused by a click (the focus line), mirrored (right
// aligned, the path still left to right), and dark.
TEST_F(WidgetScreenshot, ReadonlyFieldStates) {
  struct Case {
    const char* name;
    bool click;
    bool rtl;
    const char* theme;
    bool dark;
  };
  const Case cases[] = {
      {"readonly_normal", false, false, "classic", false},
      {"readonly_focused", true, false, "classic", false},
      {"readonly_rtl", false, true, "classic", false},
      {"readonly_dark", false, false, "metro", true},
  };
  for (const auto& c : cases) {
    look(c.theme, c.dark);
    // No focus carried over from the case before.
    window_->context()->NavId = 0;
    pointer(60, 31, c.click, false);
    int frame = 0;
    auto image = shoot(
        [&] {
          if (c.click)
            window_->input.down[0] = frame == 1;
          ++frame;
          auto mirror = push_mirror(c.rtl, 0, 240);
          const auto at = [&](Rect r) {
            if (auto a = mirror_axis())
              return Rect{*a - r.right, r.top, *a - r.left, r.bottom};
            return r;
          };
          // The window's first control takes the focus when it opens.
          (void)push_button(at({140, 160, 220, 183}), "OK", ButtonKind::normal, false);
          (void)readonly_field(at({20, 20, 220, 43}), "/home/user/Downloads/a.iso", "complete-saved");
          (void)readonly_field(at({20, 60, 220, 83}),
                               "https://example.org/a/very/long/address/that/cannot/fit/file.iso",
                               "complete-url");
          (void)readonly_box_b(at({20, 100, 220, 123}), "with an icon before it", {"props", 100},
                               [](Rect square) {
                                 fill_rect(*ImGui::GetWindowDrawList(), square, colour(theme::Role::accent));
                               });
        },
        c.click ? 5 : 3);
    window_->input = {};
    check(image, c.name);
  }
}

// One-line text boxes: at rest, under the pointer, pressed (which focuses
// it: caret and focus line), disabled, mirrored, masked, and in a dark theme.
TEST_F(WidgetScreenshot, TextBoxStates) {
  struct Case {
    const char* name;
    bool enabled;
    bool pointer_over;
    bool pointer_down;
    bool rtl;
    bool password;
    const char* theme;
    bool dark;
  };
  const Case cases[] = {
      {"textbox_normal", true, false, false, false, false, "classic", false},
      {"textbox_hot", true, true, false, false, false, "classic", false},
      {"textbox_pressed", true, true, true, false, false, "classic", false},
      {"textbox_disabled", false, true, false, false, false, "classic", false},
      {"textbox_rtl", true, false, false, true, false, "classic", false},
      {"textbox_password", true, false, false, false, true, "classic", false},
      {"textbox_dark", true, true, true, false, false, "metro", true},
  };
  for (const auto& c : cases) {
    look(c.theme, c.dark);
    // Each state on its own: a box the case before focused would hand its
    // focus on once disabled.
    forget_focus();
    pointer(60, 31, c.pointer_over, c.pointer_down);
    std::string address = "https://example.org/a.iso";
    std::string name = "Second box";
    auto image = shoot([&] {
      // The caret must not blink between two runs.
      ImGui::GetIO().ConfigInputTextCursorBlink = false;
      auto mirror = push_mirror(c.rtl, 0, 240);
      Rect at{20, 20, 220, 43};
      if (auto a = mirror_axis())
        at = {*a - at.right, at.top, *a - at.left, at.bottom};
      text_field(at, address, c.enabled, c.password);
      text_field({20, 60, 220, 83}, name, true, false);
    });
    window_->input = {};
    check(image, c.name);
  }
}

// Text typed or set into the boxes shows in the widgets' own face: Latin
// with marks, Cyrillic and Greek typed into a focused box, Hebrew and
// Arabic (shaped, in visual order), CJK, a password's masks and a
// multi-line box with all of it.
TEST_F(WidgetScreenshot, NonAsciiTextInBoxes) {
  const char* const sample = "Grüße Привет Ελλάδα";
  std::string typed;
  std::string right_to_left = "שלום · مرحبا";
  std::string cjk = "中文 日本語 한국어";
  std::string secret = "пароль";
  std::string notes = "Grüße Привет Ελλάδα\nשלום مرحبا\n中文 日本語";
  // A click focuses the first box.
  auto image = shoot_clicked(
      60, 19,
      [&](int frame) {
        if (frame == 3)
          ImGui::GetIO().AddInputCharactersUTF8(sample);
        text_field({10, 8, 230, 31}, typed, true, false);
        text_field({10, 36, 230, 59}, right_to_left, true, false);
        text_field({10, 64, 230, 87}, cjk, true, false);
        text_field({10, 92, 230, 115}, secret, true, true);
        multiline_text_box({10, 122, 230, 192}, notes, "notes", true);
      },
      6);
  EXPECT_EQ(typed, sample);
  check(image, "textbox_non_ascii");
}

// One-line boxes with Hebrew, Arabic and a file name of both directions,
// shaped and in visual order: at rest, with the caret at the start, in the
// middle and at the end of each box, and with a selection from the Latin
// into the Hebrew, in a left-to-right and a right-to-left dialog.
TEST_F(WidgetScreenshot, ShapedTextInBoxes) {
  struct Case {
    const char* name;
    int box;           // the focused box; -1: none
    int anchor, caret; // in characters
  };
  const Case cases[] = {
      {"shaped_unfocused", -1, 0, 0},      {"shaped_hebrew_start", 0, 0, 0},
      {"shaped_hebrew_middle", 0, 3, 3},   {"shaped_hebrew_end", 0, 9, 9},
      {"shaped_arabic_start", 1, 0, 0},    {"shaped_arabic_middle", 1, 4, 4},
      {"shaped_arabic_end", 1, 13, 13},    {"shaped_mixed_start", 2, 0, 0},
      {"shaped_mixed_middle", 2, 9, 9},    {"shaped_mixed_end", 2, 15, 15},
      {"shaped_mixed_selection", 2, 4, 9},
  };
  const Rect boxes[] = {{10, 20, 230, 43}, {10, 60, 230, 83}, {10, 100, 230, 123}};
  for (const bool rtl : {false, true}) {
    for (const auto& c : cases) {
      forget_focus();
      std::string texts[] = {"שלום עולם", "مرحبا بالعالم", "report שלום.txt"};
      // A click in the padding focuses the box without placing its caret;
      // one below the boxes focuses none.
      auto image = shoot_clicked(
          12, c.box >= 0 ? boxes[c.box].top + 11 : 180,
          [&](int) {
            auto mirror = push_mirror(rtl, 0, 240);
            for (int i = 0; i < 3; ++i) {
              const EditResponse box = text_field(boxes[i], texts[i], true, false);
              if (i != c.box)
                continue;
              if (ImGuiInputTextState* state = ImGui::GetInputTextState(box.id)) {
                state->Stb.select_start = c.anchor;
                state->Stb.cursor = state->Stb.select_end = c.caret;
              }
            }
          },
          7);
      check(image, std::string(c.name) + (rtl ? "_rtl" : "_ltr"));
    }
  }
}

// A multi-line box the same, line by line: each line in its own direction,
// and a selection from a Hebrew line over an Arabic one into a mixed one,
// in a left-to-right and a right-to-left dialog.
TEST_F(WidgetScreenshot, ShapedLinesInAMultiLineBox) {
  for (const bool rtl : {false, true}) {
    forget_focus();
    std::string notes = "שלום עולם\nمرحبا بالعالم\nreport שלום.txt";
    auto image = shoot_clicked(
        120, 30,
        [&](int frame) {
          auto mirror = push_mirror(rtl, 0, 240);
          const EditResponse box = multiline_text_box({10, 20, 230, 110}, notes, "shaped-notes", true);
          if (frame >= 3)
            if (ImGuiInputTextState* state = ImGui::GetInputTextState(box.id)) {
              state->Stb.select_start = 3;
              state->Stb.cursor = state->Stb.select_end = 28;
            }
        },
        7);
    check(image, std::string("shaped_multiline_") + (rtl ? "rtl" : "ltr"));
  }
}

// Under a zoom the typed text is drawn at the pixels it takes, as the
// window's other text, with the caret after its last character.
TEST_F(WidgetScreenshot, NonAsciiTextInBoxesZoomed) {
  viewport_->set_zoom(1.5F);
  std::string line = "Grüße Привет 中文";
  std::string notes = "Ελλάδα\nשלום";
  auto image = shoot_clicked(
      30, 19,
      [&](int frame) {
        if (frame == 3)
          ImGui::GetIO().KeysDown[ImGui::GetIO().KeyMap[ImGuiKey_End]] = true;
        text_field({8, 8, 150, 31}, line, true, false);
        multiline_text_box({8, 40, 150, 120}, notes, "notes", true);
      },
      6);
  viewport_->set_zoom(1);
  check(image, "textbox_non_ascii_zoom");
}

// Tab into a box selects its whole text, the caret at its end, and shows
// the focus line.
TEST_F(WidgetScreenshot, TextBoxFocusedByTab) {
  std::string first = "Tabbed into";
  std::string second = "Second";
  int frame = 0;
  auto image = shoot(
      [&] {
        ImGuiIO& io = ImGui::GetIO();
        io.ConfigInputTextCursorBlink = false;
        io.KeysDown[io.KeyMap[ImGuiKey_Tab]] = frame == 1;
        ++frame;
        text_field({20, 20, 220, 43}, first, true, false);
        text_field({20, 60, 220, 83}, second, true, false);
      },
      5);
  check(image, "textbox_focused");
}

// The context menu opened by a right click: greyed commands for an empty
// selection and clipboard, Select all enabled.
TEST_F(WidgetScreenshot, TextBoxContextMenu) {
  viewport_->capture_popups(true);
  std::string text = "Some text";
  pointer(60, 31, true, false);
  bool open = false;
  int frame = 0;
  auto image = shoot(
      [&] {
        open = edit_menu_open(text_field({20, 20, 220, 43}, text, true, false).id);
        // The right button goes down once the window is there to be hovered.
        window_->input.down[1] = ++frame >= 2;
      },
      4);
  window_->input = {};
  EXPECT_TRUE(open);
  check(image, "textbox_menu");
  // The menu is a window of its own.
  ASSERT_EQ(viewport_->popups().size(), 1U);
  ASSERT_TRUE(viewport_->popups().front()->captured);
  check(*viewport_->popups().front()->captured, "textbox_menu_window");
}

// Drop-down list boxes: at rest, under the pointer, pressed, disabled, with
// a text too long for them, mirrored, dark, and open with the current item
// marked.
TEST_F(WidgetScreenshot, ComboBoxStates) {
  viewport_->capture_popups(true);
  struct Case {
    const char* name;
    bool enabled;
    bool over, down;
    bool rtl;
    std::size_t current;
    const char* theme;
    bool dark;
    bool open;
  };
  const Case cases[] = {
      {"combo_normal", true, false, false, false, 1, "classic", false, false},
      {"combo_hot", true, true, false, false, 1, "classic", false, false},
      {"combo_pressed", true, true, true, false, 1, "classic", false, false},
      {"combo_disabled", false, true, false, false, 1, "classic", false, false},
      {"combo_cut", true, false, false, false, 1, "classic", false, false},
      {"combo_rtl", true, false, false, true, 1, "classic", false, false},
      {"combo_dark", true, true, false, false, 1, "metro", true, false},
      {"combo_open", true, true, false, false, 1, "classic", false, true},
      {"combo_open_rtl", true, true, false, true, 1, "classic", false, true},
  };
  const std::string_view items[] = {"Apple", "Banana & cream", "Blue", "Cherry"};
  const std::string_view long_items[] = {"Apple", "A text far too long for the box it is shown in"};
  for (const auto& c : cases) {
    look(c.theme, c.dark);
    const Rect rect{20, 20, 160, 43};
    const float x = c.rtl ? 240 - 60 : 60;
    pointer(x, 31, c.over, c.down);
    int frame = 0;
    auto image = shoot(
        [&] {
          // An open case clicks the box in its second and third frames.
          if (c.open)
            window_->input.down[0] = frame == 1;
          ++frame;
          auto mirror = push_mirror(c.rtl, 0, 240);
          Rect at = rect;
          if (auto a = mirror_axis())
            at = {*a - rect.right, rect.top, *a - rect.left, rect.bottom};
          // Each case a box of its own: no list stays open from the case before.
          const bool cut = std::string_view(c.name) == "combo_cut";
          (void)combo_box(at, cut ? std::span<const std::string_view>(long_items) : items, c.current,
                          c.enabled, c.name);
        },
        c.open ? 5 : 3);
    window_->input = {};
    check(image, c.name);
    // The open list is a window of its own.
    if (c.open) {
      ASSERT_EQ(viewport_->popups().size(), 1U) << c.name;
      ASSERT_TRUE(viewport_->popups().front()->captured) << c.name;
      check(*viewport_->popups().front()->captured, std::string(c.name) + "_list");
    }
  }
}

// Scroll bars, classic and overlay, vertical and horizontal: at rest, the
// thumb under the pointer, an arrow pressed, and mirrored.
TEST_F(WidgetScreenshot, ScrollBarStates) {
  struct Case {
    const char* name;
    const char* theme;
    float x, y;
    bool over, down, rtl;
  };
  const Case cases[] = {
      {"scroll_normal", "classic", -1, -1, false, false, false},
      {"scroll_hot", "classic", 28, 60, true, false, false},
      {"scroll_pressed", "classic", 28, 25, true, true, false},
      {"scroll_rtl", "classic", -1, -1, false, false, true},
      {"scroll_overlay", "kestrun", -1, -1, false, false, false},
      {"scroll_overlay_hot", "kestrun", 28, 60, true, false, false},
  };
  for (const auto& c : cases) {
    look(c.theme);
    pointer(c.x, c.y, c.over, c.down);
    // At the start, so that a held arrow's repeats change nothing.
    float vertical = 0, horizontal = 20;
    auto image = shoot([&] {
      auto mirror = push_mirror(c.rtl, 0, 240);
      scrollbar(ImGui::GetID("v"), {20, 20, 37, 180}, true, 300, 100, 10, vertical);
      scrollbar(ImGui::GetID("h"), {60, 160, 220, 177}, false, 300, 100, 10, horizontal);
    });
    window_->input = {};
    check(image, c.name);
  }
}

// The scrolling text area with its bar, and multi-line boxes at rest,
// focused and disabled.
TEST_F(WidgetScreenshot, TextAreaAndMultilineBox) {
  struct Case {
    const char* name;
    bool focused;
    bool enabled;
    bool rtl;
  };
  const Case cases[] = {
      {"textarea_normal", false, true, false},
      {"textarea_focused", true, true, false},
      {"textarea_disabled", false, false, false},
      {"textarea_rtl", false, true, true},
  };
  for (const auto& c : cases) {
    pointer(60, 140, c.focused, c.focused);
    std::string notes = "First line\nSecond line\nThird line\nFourth line\nFifth line";
    auto image = shoot([&] {
      ImGui::GetIO().ConfigInputTextCursorBlink = false;
      auto mirror = push_mirror(c.rtl, 0, 240);
      text_area(ImGui::GetID("area"), {10, 10, 230, 90},
                "Downloads that stop are tried again after the time set below, up to the number of tries "
                "set beside it. A download that fails every try is marked failed and stays in the list.",
                colour(theme::Role::text), 14);
      Rect box{10, 110, 230, 190};
      if (auto a = mirror_axis())
        box = {*a - box.right, box.top, *a - box.left, box.bottom};
      multiline_text_box(box, notes, "notes", c.enabled);
    });
    window_->input = {};
    check(image, c.name);
  }
}

// A tab strip: the current tab over the page, another under the pointer,
// pressed, focused by its click, mirrored, and in the design-system look.
TEST_F(WidgetScreenshot, TabStripStates) {
  struct Case {
    const char* name;
    const char* theme;
    float x;
    bool over, down, rtl;
  };
  const Case cases[] = {
      {"tabs_normal", "classic", -1, false, false, false}, {"tabs_hot", "classic", 95, true, false, false},
      {"tabs_pressed", "classic", 95, true, true, false},  {"tabs_rtl", "classic", -1, false, false, true},
      {"tabs_kestrun", "kestrun", 95, true, false, false},
  };
  const TabSpec tabs[] = {
      {"General", 2, 62, 4, 60},
      {"Files", 61, 111, 63, 109},
      {"Peers", 110, 160, 112, 158},
  };
  for (const auto& c : cases) {
    look(c.theme);
    pointer(c.x, 20, c.over, c.down);
    auto image = shoot([&] {
      auto mirror = push_mirror(c.rtl, 0, 240);
      (void)tab_strip(0, {10, 10, 230, 150}, tabs, 0);
    });
    window_->input = {};
    check(image, c.name);
  }
}

// Etched separators of several lengths, light and dark and mirrored: a
// shadow row with its light end cell, over a light row. The light end cell
// stays at the right end also in a mirrored dialog.
TEST_F(WidgetScreenshot, EtchedLines) {
  const Look cases[] = {
      {"etched_classic", "classic", false, false},
      {"etched_classic_rtl", "classic", false, true},
      {"etched_luna_dark", "luna", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = shoot_dialog(c, [&](ImDrawList& painter) {
      caption(painter, 10, 20, "General", colour(theme::Role::text));
      etched_line(painter, 10, 30, 220);
      caption(painter, 10, 60, "Connection", colour(theme::Role::text));
      etched_line(painter, 80, 56, 150);
      etched_line(painter, 10, 100, 60);
      etched_line(painter, 10, 120, 2);
    });
    check(image, c.name);
    // The 220-point line at logical x 10 covers screen x 10..229 either way
    // (the dialog is 240 wide); the 60-point one 10..69, or 170..229
    // mirrored. Cells read back as painted.
    const theme::Color shadow = colour(theme::Role::etch_shadow);
    const theme::Color light = colour(theme::Role::etch_light);
    EXPECT_EQ(image.at(10, 30), shadow);
    EXPECT_EQ(image.at(228, 30), shadow);
    EXPECT_EQ(image.at(229, 30), light) << "the light end cell";
    EXPECT_EQ(image.at(10, 31), light);
    EXPECT_EQ(image.at(229, 31), light);
    const int short_left = c.rtl ? 170 : 10;
    EXPECT_EQ(image.at(short_left, 100), shadow);
    EXPECT_EQ(image.at(short_left + 58, 100), shadow);
    EXPECT_EQ(image.at(short_left + 59, 100), light) << "at the right end, mirrored or not";
    EXPECT_NE(image.at(short_left + 60, 100), shadow);
  }
}

// Meters at nothing, half and full, in the plain and the glossy progress
// looks, with chevrons open and closed, and mirrored.
TEST_F(WidgetScreenshot, MetersAndChevrons) {
  struct Case {
    const char* name;
    const char* theme;
    bool rtl;
  };
  const Case cases[] = {
      {"meter_classic", "classic", false},
      {"meter_luna", "luna", false},
      {"meter_aqua", "aqua", false},
      {"meter_rtl", "classic", true},
  };
  for (const auto& c : cases) {
    look(c.theme);
    pointer(-1, -1, false, false);
    auto image = shoot([&] {
      auto mirror = push_mirror(c.rtl, 0, 240);
      ImDrawList& painter = *ImGui::GetWindowDrawList();
      meter(painter, {20, 20, 220, 34}, 0);
      meter(painter, {20, 50, 220, 64}, 0.5F);
      meter(painter, {20, 80, 220, 94}, 1);
      draw_chevron(painter, 20, 120, true);
      draw_chevron(painter, 40, 120, false);
    });
    check(image, c.name);
  }
}

// Number fields and spin boxes: a valid value, an empty box's error edge,
// the spin arrow under the pointer and pressed, disabled, and mirrored.
TEST_F(WidgetScreenshot, NumberFieldStates) {
  struct Case {
    const char* name;
    float x, y;
    bool over, down, enabled, rtl;
  };
  const Case cases[] = {
      {"number_normal", -1, -1, false, false, true, false},
      {"number_hot", 111, 60, true, false, true, false},
      // At the maximum, so that the held arrow's repeats change nothing.
      {"number_pressed", 111, 60, true, true, true, false},
      {"number_disabled", -1, -1, false, false, false, false},
      {"number_rtl", -1, -1, false, false, true, true},
  };
  for (const auto& c : cases) {
    pointer(c.x, c.y, c.over, c.down);
    std::string port = "8080", empty, limit = "1000";
    auto image = shoot([&] {
      auto mirror = push_mirror(c.rtl, 0, 240);
      const auto at = [](Rect r) {
        if (auto a = mirror_axis())
          return Rect{*a - r.right, r.top, *a - r.left, r.bottom};
        return r;
      };
      (void)number_field(at({20, 20, 120, 43}), port, 1, 65535, c.enabled);
      (void)spin_box(at({20, 55, 120, 78}), limit, 0, 1000, c.enabled, "limit");
      (void)number_field(at({20, 90, 120, 113}), empty, 1, 65535, c.enabled);
    });
    window_->input = {};
    check(image, c.name);
  }
}

// The digits of a 21-point number field sit in the middle of the field in
// every built-in look: with a face taller than the classic one the "8" of
// a connections box must not touch the field's bottom edge.
TEST_F(WidgetScreenshot, DigitsSitInsideTheirFieldInEveryLook) {
  for (const theme::Theme* built_in : theme::builtin_themes()) {
    look(built_in->id.c_str(), false);
    forget_focus();
    pointer(-1, -1, false, false);
    std::string eight = "8";
    theme::Color ink{};
    auto image = shoot([&] {
      ImDrawList& painter = *ImGui::GetWindowDrawList();
      fill_rect(painter, {0, 0, 240, 200}, colour(theme::Role::window));
      ink = colour(theme::Role::text);
      (void)number_field({20, 20, 120, 41}, eight, 1, 99, true);
    });
    check(image, "number_21_" + built_in->id);
    const auto near_ink = [&](theme::Color c) {
      return std::abs(int(c.r) - int(ink.r)) + std::abs(int(c.g) - int(ink.g)) +
                 std::abs(int(c.b) - int(ink.b)) <
             90;
    };
    int top = -1, bottom = -1;
    for (int y = 21; y < 40; ++y)
      for (int x = 24; x < 60; ++x)
        if (near_ink(image.at(x, y))) {
          top = top < 0 ? y : top;
          bottom = y;
        }
    ASSERT_GE(top, 0) << built_in->id << ": no digit drawn";
    // Rows 20 and 40 are the field's edges.
    EXPECT_LE(bottom, 37) << built_in->id << ": the digit's foot is on the bottom edge";
    EXPECT_LE(std::abs((top - 20) - (40 - bottom)), 3)
        << built_in->id << ": the digit sits off the middle (rows " << top << " to " << bottom << ")";
  }
}

// Labels in right-to-left scripts: Arabic joined and Hebrew, ordered right to
// left in a mirrored dialog body, drawn with the script's fallback face.
TEST_F(WidgetScreenshot, RightToLeftLabels) {
  struct Case {
    const char* name;
    const char* button;
    const char* check;
    const char* radio;
  };
  const Case cases[] = {
      {"rtl_arabic", "&فتح الملف", "تنزيل تلقائي", "حفظ في المجلد"},
      {"rtl_hebrew", "&פתח קובץ", "הורדה אוטומטית", "שמור בתיקייה"},
  };
  for (const auto& c : cases) {
    pointer(-1, -1, false, false);
    auto image = shoot([&] {
      auto mirror = push_mirror(true, 0, 240);
      const Rect rect{20, 20, 120, 43};
      const float a = *mirror_axis();
      push_button({a - rect.right, rect.top, a - rect.left, rect.bottom}, c.button, ButtonKind::normal,
                  false);
      bool on = true;
      check_box(20, 60, on, c.check, true);
      radio_button(20, 85, true, c.radio, true);
    });
    check(image, c.name);
  }
}

// One sheet of widgets (buttons, check and radio boxes, a text box, a
// drop-down box, a meter, a scroll bar and a tab strip) in every built-in
// theme, light and dark, and with right-to-left texts in a mirrored body.
TEST_F(WidgetScreenshot, EveryBuiltInThemeLightDarkAndRightToLeft) {
  struct Texts {
    const char* button;
    const char* other;
    const char* check;
    const char* radio;
    const char* field;
    std::string_view items[2];
    TabSpec tabs[2];
  };
  const Texts english{"&Open",
                      "Close",
                      "Checked",
                      "Radio on",
                      "ubuntu.iso",
                      {"Apple", "Banana"},
                      {{"General", 2, 62, 4, 60}, {"Files", 61, 111, 63, 109}}};
  // The text box keeps a Latin file name, as a downloaded file's name often
  // is in any language (boxes with Arabic text have pictures of their own).
  const Texts arabic{"&فتح",
                     "إغلاق",
                     "تنزيل تلقائي",
                     "حفظ",
                     "ubuntu.iso",
                     {"تفاح", "موز"},
                     {{"عام", 2, 62, 4, 60}, {"ملفات", 61, 111, 63, 109}}};
  struct Variant {
    const char* suffix;
    bool dark;
    bool rtl;
  };
  const Variant variants[] = {{"light", false, false}, {"dark", true, false}, {"rtl", false, true}};
  for (const theme::Theme* built_in : theme::builtin_themes()) {
    for (const Variant& v : variants) {
      const std::string name = "themes_" + built_in->id + "_" + v.suffix;
      look(built_in->id.c_str(), v.dark);
      window_->context()->NavId = 0;
      pointer(-1, -1, false, false);
      const Texts& t = v.rtl ? arabic : english;
      std::string field = t.field;
      std::size_t current = 0;
      float offset = 0;
      auto image = shoot([&] {
        auto mirror = push_mirror(v.rtl, 0, 240);
        const auto at = [&](Rect r) {
          if (auto a = mirror_axis())
            return Rect{*a - r.right, r.top, *a - r.left, r.bottom};
          return r;
        };
        ImDrawList& painter = *ImGui::GetWindowDrawList();
        fill_rect(painter, {0, 0, 240, 200}, colour(theme::Role::window));
        (void)push_button(at({10, 10, 85, 33}), t.button, ButtonKind::default_, true);
        (void)push_button(at({95, 10, 170, 33}), t.other, ButtonKind::normal, false);
        bool on = true;
        check_box(10, 45, on, t.check, true);
        radio_button(120, 45, true, t.radio, true);
        (void)text_field(at({10, 68, 110, 89}), field, true, false);
        (void)combo_box(at({120, 68, 215, 89}), t.items, current, true, name);
        meter(painter, at({10, 100, 215, 114}), 0.6F);
        scrollbar(ImGui::GetID("sheet-bar"), at({220, 10, 237, 114}), true, 300, 100, 10, offset);
        // Mirrored round the middle, so the strip keeps its place.
        (void)tab_strip(0, {10, 122, 230, 190}, t.tabs, 0);
      });
      check(image, name);
    }
  }
}

// Labels cut to their room with the whole text as a tooltip under the
// pointer, a label set against its right edge, and a wrapped paragraph.
TEST_F(WidgetScreenshot, FittedLabelsAndParagraph) {
  pointer(40, 116, true, false);
  LabelRect cut;
  int lines = 0;
  auto image = shoot([&] {
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const theme::Color ink = colour(theme::Role::text);
    lines =
        paragraph(painter, 10, 20,
                  "Downloads that stop are tried again after the time set below, up to the number of tries.",
                  ink, 200, 14);
    label_right(painter, 229, 80, "Right-aligned", ink, 10);
    cut =
        label_fit_tip(painter, 10, 120, "/home/user/Downloads/a-rather-long-file-name.iso", ink, 150, "path");
  });
  EXPECT_TRUE(cut.cut);
  EXPECT_EQ(lines, 3);
  check(image, "fitted_labels");
}

// Glyphs first drawn in a frame reach their page's texture before the frame
// renders; a frame of text already sent uploads nothing.
TEST_F(WidgetScreenshot, GlyphsAreUploadedOnce) {
  const auto draw = [] {
    caption(*ImGui::GetWindowDrawList(), 10, 30, "Uploaded once: 8675309", {0, 0, 0, 255});
  };
  const std::size_t before = viewport_->glyph_pages().uploaded_texels();
  auto first = shoot(draw, 1);
  const std::size_t after_first = viewport_->glyph_pages().uploaded_texels();
  auto second = shoot(draw, 1);
  EXPECT_GT(after_first, before);
  EXPECT_EQ(viewport_->glyph_pages().uploaded_texels(), after_first);
  const theme::Color background = second.at(second.width - 1, second.height - 1);
  int ink = 0;
  for (int y = 15; y < 35; ++y)
    for (int x = 0; x < 200; ++x)
      ink += second.at(x, y) == background ? 0 : 1;
  EXPECT_GT(ink, 100) << "the text did not reach the window";
}

// An idle loop's frame that paints what the window shows already is not
// rendered and swapped again; a change, an expose or a resize is.
TEST_F(WidgetScreenshot, UnchangedFramesAreNotShownAgain) {
  viewport_->skip_unchanged_frames(true);
  std::string label = "Same";
  const auto run = [&] {
    viewport_->frame(*window_, [&](viewport::NativeWindow&) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      const tov::test::WindowFill fill;
      ImGui::Begin("body", nullptr, ImGuiWindowFlags_NoDecoration);
      caption(*ImGui::GetWindowDrawList(), 10, 30, label, {0, 0, 0, 255});
      ImGui::End();
    });
    viewport_->present(*window_);
    return window_->presented;
  };
  // The first frames settle the toolkit's own layout.
  for (int i = 0; i < 3; ++i)
    run();
  const std::uint64_t shown = run();
  EXPECT_EQ(run(), shown);
  EXPECT_EQ(run(), shown);
  label = "Changed";
  EXPECT_EQ(run(), shown + 1);
  EXPECT_EQ(run(), shown + 1);
  window_->damaged = true;
  EXPECT_EQ(run(), shown + 2);
  EXPECT_EQ(window_->frames, 9U);
}

// All windows draw from one font texture: closing a dialog, whose context
// uploaded the atlas as well, must not take the main window's text away.
TEST_F(WidgetScreenshot, TextStaysAfterADialogCloses) {
  auto dialog = viewport_->open({.title = "dialog",
                                 .width = 120,
                                 .height = 80,
                                 .role = viewport::WindowRole::dialog,
                                 .owner = window_});
  ASSERT_TRUE(dialog);
  auto text = [] { ImGui::TextUnformatted("Text drawn from the shared atlas"); };
  viewport_->frame(**dialog, [&](viewport::NativeWindow&) { text(); });
  viewport_->present(**dialog);
  viewport_->close(*dialog);
  auto image = shoot(text);
  const theme::Color background = image.at(image.width - 1, image.height - 1);
  int ink = 0;
  for (const auto& pixel : image.pixels)
    ink += pixel == background ? 0 : 1;
  EXPECT_GT(ink, 200) << "the window's text vanished with the dialog";
  check(image, "text_after_dialog");
}

} // namespace
} // namespace tov::winui
