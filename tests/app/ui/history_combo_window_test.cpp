// An editable combo box with a history in a native window under Xvfb,
// driven by real pointer and key input through xdotool as the dialogs put
// it together: a click in the edit, F4 opening the list of earlier entries
// as a popup window of its own, a click on a row replacing the text. The
// box and its list are pictured in the classic and design looks, light and
// dark, and right to left (kept as test output, compared with the
// references beside this test).
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "app/host/viewport.hpp"
#include "app/theme/builtin.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/field_frame.hpp"
#include "app/winui/history_combo.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/text_box.hpp"
#include "gl_screens.hpp"
#include "support/x_viewport.hpp"
#include "support/xvfb.hpp"

namespace tov::winui {
namespace {

using namespace std::chrono_literals;

constexpr float k_width = 300;

class HistoryComboWindow : public tov::test::GlWindowTest {
protected:
  viewport::WindowSpec first_window() const override {
    return {.title = "history", .width = 300, .height = 120, .position = std::pair{0, 0}};
  }

  // The box's rect in the window (mirrored round the window's middle when
  // the case reads right to left).
  Rect box() const {
    const Rect designed{20, 20, 260, 43};
    return rtl ? Rect{k_width - designed.right, designed.top, k_width - designed.left, designed.bottom}
               : designed;
  }

  // One frame of the window with the combo drawn as a dialog draws it; the
  // window's picture is kept of the frame.
  void frame() {
    viewport_->poll();
    viewport_->frame(*window_, [&](viewport::NativeWindow&) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      const tov::test::WindowFill fill;
      ImGui::Begin("body", nullptr, ImGuiWindowFlags_NoDecoration);
      ImGui::GetIO().ConfigInputTextCursorBlink = false;
      auto mirror = push_mirror(rtl, 0, k_width);
      const Rect rect = box();
      // A case starts with no control being edited, as a window just opened.
      if (std::exchange(reset_text, false))
        ImGui::ClearActiveID();
      edit = combo_edit(rect, text);
      const Response arrow = combo_arrow_button(rect, "add-url", open);
      if (arrow.clicked || open_key_pressed(edit))
        open = !open;
      keep_keys(*ImGui::GetCurrentContext(), edit, false, true, open);
      if (open) {
        if (auto chosen = history_combo("add-url-history", rect, history, "No addresses yet", open)) {
          text = history[*chosen];
          set_editor_text(edit.id, text);
          focus_editor(edit.id);
        }
      }
      ImGui::End();
    });
    picture = viewport_->read_pixels(*window_);
    viewport_->present(*window_);
  }
  bool frames_until(const std::function<bool()>& done) {
    return tov::test::frames_until([&] { frame(); }, done, 30s);
  }
  void xdotool(const std::string& args) const { xvfb_.xdotool(args); }
  std::optional<std::string> window_titled(std::string_view title) const {
    return xvfb_.window_titled(title);
  }
  // The top-left corner of the list's window on the screen.
  std::optional<std::pair<int, int>> list_place() const {
    const auto id = window_titled("tolvane menu 0");
    if (!id)
      return std::nullopt;
    const std::string info = xvfb_.client_output("xwininfo", "-id " + *id);
    const auto number = [&](std::string_view key) {
      const auto at = info.find(key);
      return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + key.size());
    };
    return std::pair{number("Absolute upper-left X:"), number("Absolute upper-left Y:")};
  }
  // The list's window once it has been drawn into.
  viewport::NativeWindow* list() const {
    for (const auto& p : viewport_->popups())
      if (p->captured)
        return p.get();
    return nullptr;
  }

  bool rtl = false;
  bool open = false;
  bool reset_text = false; // the next frame starts with no editor active
  std::string text;
  std::vector<std::string> history = {
      "https://example.org/files/first.zip",
      "https://example.org/tools & parts/second.iso",
      "https://downloads.example.com/a/very/long/path/that/goes/on/and/on/to/the/file-at-its-end.tar.gz",
  };
  EditResponse edit;
  text::RgbaImage picture;
};

// The pointer focuses the edit, F4 opens the list, the pictures are taken,
// a click on the second row puts that entry in the edit and closes the list.
TEST_F(HistoryComboWindow, F4OpensTheListAndAClickedRowReplacesTheText) {
  viewport_->capture_popups(true);
  struct Case {
    const char* name;
    const char* look;
    bool dark;
    bool rtl;
  };
  const Case cases[] = {
      {"history_combo_classic", "classic", false, false},
      {"history_combo_classic_dark", "classic", true, false},
      {"history_combo_oressa", "oressa", false, false},
      {"history_combo_oressa_dark", "oressa", true, false},
      {"history_combo_rtl", "classic", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    theme::install_theme(*theme::builtin_theme(c.look));
    theme::set_dark_mode(c.dark);
    theme::apply_to_toolkit(*window_->context());
    rtl = c.rtl;
    text = "https://example.org/typed";
    reset_text = true;
    open = false;
    frame();
    const auto own = window_titled("history");
    ASSERT_TRUE(own);
    xdotool("windowfocus --sync " + *own);
    const Rect rect = box();
    // In the text part of the box, away from the arrow.
    const float edit_x = rtl ? rect.right - 60 : rect.left + 60;
    xdotool(fmt::format("mousemove {} {} click 1", edit_x, rect.top + 11));
    ASSERT_TRUE(frames_until([&] { return edit.has_focus; }));
    xdotool("key F4");
    ASSERT_TRUE(frames_until([&] { return open && list() != nullptr; }));
    // The pointer rests over the arrow, so that it shows itself pressed
    // while its list is open; a few frames more for a settled picture.
    const float arrow_x = rtl ? rect.left + 10 : rect.right - 10;
    xdotool(fmt::format("mousemove {} {}", arrow_x, rect.top + 11));
    for (int i = 0; i < 4; ++i)
      frame();
    check(picture, c.name);
    ASSERT_TRUE(list());
    check(*list()->captured, std::string(c.name) + "_list");

    // The list opens under the box at its start edge (the left edge, or
    // the right edge right to left, where a list too wide for the screen's
    // room on the left opens to the right of it instead).
    const auto placed = list_place();
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->second, int(rect.bottom));
    if (!rtl)
      EXPECT_EQ(placed->first, int(rect.left));
    else
      EXPECT_EQ(placed->first, int(rect.right)) << "the list is wider than the room left of the box";
    xdotool(fmt::format("mousemove {} {} click 1", placed->first + 40, rect.bottom + 3 + 22 + 11));
    ASSERT_TRUE(frames_until([&] { return !open; }));
    EXPECT_EQ(text, history[1]);
    ASSERT_TRUE(frames_until([&] { return viewport_->popups().empty(); }));
  }
}

// The arrow button opens the list by the pointer; a second click on it
// closes the list and does not open it again.
TEST_F(HistoryComboWindow, TheArrowOpensAndClosesTheList) {
  frame();
  const Rect rect = box();
  xdotool(fmt::format("mousemove {} {} click 1", rect.right - 10, rect.top + 11));
  ASSERT_TRUE(frames_until([&] { return open && !viewport_->popups().empty(); }));
  xdotool(fmt::format("mousemove {} {} click 1", rect.right - 10, rect.top + 11));
  ASSERT_TRUE(frames_until([&] { return !open && viewport_->popups().empty(); }));
  for (int i = 0; i < 3; ++i)
    frame();
  EXPECT_FALSE(open) << "the click that closed the list opened it again";
  EXPECT_EQ(text, "");
}

} // namespace
} // namespace tov::winui
