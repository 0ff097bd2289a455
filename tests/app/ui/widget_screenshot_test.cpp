// Each widget in each of its states drawn in a real native window (Xvfb,
// Mesa's software renderer), read back and compared with the reference
// picture beside this test. Every screenshot is kept as test output.
#include <filesystem>

#include <dlfcn.h>

#include <gtest/gtest.h>

#include "app/text/png.hpp"
#include "app/ui/viewport.hpp"
#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/text.hpp"
#include "app/winui/wrap.hpp"
#include "support/xvfb.hpp"

namespace tov::winui {
namespace {

namespace fs = std::filesystem;

// Mesa's driver libraries stay loaded to the end of the process, so that the
// few blocks they keep are reported under their names, which the test
// program's leak suppressions list, rather than as an unloaded module.
void gl_driver_kept() {
  for (const char* library : {"libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
    (void)::dlopen(library, RTLD_NOW | RTLD_NODELETE);
}

// llvmpipe's rounding may differ by a step or two between versions.
constexpr int k_tolerance = 8;

class WidgetScreenshot : public testing::Test {
protected:
  void SetUp() override {
    if (!xvfb_.display())
      GTEST_SKIP() << "Xvfb did not start";
    ::setenv("DISPLAY", xvfb_.display()->c_str(), 1);
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    gl_driver_kept();
    auto viewport = viewport::Viewport::create();
    ASSERT_TRUE(viewport);
    viewport_ = std::move(*viewport);
    auto window =
        viewport_->open({.title = "widgets", .width = 240, .height = 200, .position = std::pair{0, 0}});
    ASSERT_TRUE(window);
    window_ = *window;
  }
  void TearDown() override { viewport_.reset(); }

  // Draws `frames` frames (state such as "held" needs a frame before it) and
  // gives the last one's pixels.
  template <class Draw> text::RgbaImage shoot(Draw&& draw, int frames = 3) {
    text::RgbaImage image;
    for (int i = 0; i < frames; ++i) {
      viewport_->frame(*window_, [&](viewport::NativeWindow&) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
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

  // Where the pointer is for the next frames, as the window's input sees it.
  void pointer(double x, double y, bool over, bool down) {
    window_->input = {};
    window_->input.inside = over;
    window_->input.cursor_x = x;
    window_->input.cursor_y = y;
    window_->input.down[0] = down;
  }

  // Kept as output; compared with the reference of the same name.
  void check(const text::RgbaImage& image, const std::string& name) {
    const fs::path out = fs::path(TOV_BUILD_DIR) / "test-output" / (name + ".png");
    fs::create_directories(out.parent_path());
    ASSERT_TRUE(text::write_png(out, image));
    const fs::path reference = fs::path(TOV_TESTS_DIR) / "app" / "ui" / "screens" / (name + ".png");
    auto want = text::read_png(reference);
    ASSERT_TRUE(want) << "no reference " << reference << "; the screenshot is " << out;
    auto difference = text::max_channel_difference(image, *want);
    ASSERT_TRUE(difference) << name << ": size differs";
    EXPECT_LE(*difference, k_tolerance) << name << ": see " << out;
  }

  tov::test::Xvfb xvfb_;
  std::unique_ptr<viewport::Viewport> viewport_;
  viewport::NativeWindow* window_ = nullptr;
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
