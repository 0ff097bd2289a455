// Escape and Enter as a window's spec says, through the content host with
// the keys a user presses: Escape closes as Cancel in the frame of its
// press; Enter presses the default button in the next frame, unless a
// focused button took it, the default button is disabled, a multi-line
// field made a line break of it or a control of the body claimed it; a
// window whose Enter closes closes whatever has the focus; a window whose
// keys mean nothing leaves them to the body.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/winui/button.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/multiline_box.hpp"
#include "app/winui/text_box.hpp"
#include "input_frame.hpp"
#include "window_content.hpp"

namespace tov::dialogs {
namespace {

// What the test body answers: which button, or the window's closed answer.
struct Said {
  enum class Kind { none, ok, cancel, closed };
  Kind kind = Kind::none;
  bool is_none() const { return kind == Kind::none; }
  static Said closed(const Said&) { return {Kind::closed}; }
  friend bool operator==(const Said&, const Said&) = default;
};
using Kind = Said::Kind;

// A field, a multi-line box, OK (the default button) and Cancel.
class WindowKeys : public winui::InputFrame {
protected:
  WindowKeys() {
    ImGui::GetIO().DisplaySize = ImVec2(300, 200);
    body = [this] {
      const Said now = through_window(spec, [this](float, float x, float y) {
        (void)winui::text_field({x + 10, y + 10, x + 290, y + 31}, line, true, false);
        (void)winui::multiline_text_box({x + 10, y + 40, x + 290, y + 120}, lines, "lines", true);
        if (claim)
          winui::claim_key(claim);
        const auto ok =
            winui::button({x + 130, y + 160, x + 203, y + 181}, "OK",
                          ok_enabled ? winui::ButtonKind::default_ : winui::ButtonKind::disabled, ok_enabled);
        const auto cancel =
            winui::button({x + 211, y + 160, x + 284, y + 181}, "Cancel", winui::ButtonKind::normal, false);
        if (cancel.clicked)
          return Said{Kind::cancel};
        if (ok.clicked)
          return Said{Kind::ok};
        return Said{};
      });
      if (!now.is_none())
        said.push_back(now.kind);
    };
  }
  DialogWindowSpec spec{.name = "window-keys",
                        .title = "Keys",
                        .size = {300, 200},
                        .escape = EscapeKey::close,
                        .enter = EnterKey::default_button};
  std::string line, lines;
  bool ok_enabled = true;
  int claim = 0;
  std::vector<Kind> said;
};

struct KeyCase {
  const char* what;
  EscapeKey escape;
  EnterKey enter;
  int tabs;  // Tab presses before the key: 1 the field, 2 the box, 3 OK, 4 Cancel
  int claim; // the key a control of the body claims; 0: none
  bool ok_disabled;
  int key;
  std::vector<Kind> want;
  bool line_break;
};
void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << c.what;
}

// A fresh window for each case: the keyboard focus is the window's own.
class WindowKeyCases : public WindowKeys, public testing::WithParamInterface<KeyCase> {};

TEST_P(WindowKeyCases, EscapeAndEnterDoWhatTheSpecSays) {
  const KeyCase& c = GetParam();
  spec.escape = c.escape;
  spec.enter = c.enter;
  claim = c.claim;
  ok_enabled = !c.ok_disabled;
  frames(2);
  for (int i = 0; i < c.tabs; ++i)
    press(winui::tab);
  said.clear();
  press(c.key);
  frames(2);
  EXPECT_EQ(said, c.want);
  EXPECT_EQ(lines.find('\n') != std::string::npos, c.line_break);
}

using E = EscapeKey;
using N = EnterKey;
constexpr int k_esc = winui::escape, k_enter = winui::enter;
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowKeyCases,
    testing::Values(
        KeyCase{"Escape closes as Cancel",
                E::close,
                N::default_button,
                0,
                0,
                false,
                k_esc,
                {Kind::closed},
                false},
        KeyCase{"Escape that means nothing", E::nothing, N::default_button, 0, 0, false, k_esc, {}, false},
        KeyCase{"Escape a control claimed", E::close, N::default_button, 0, k_esc, false, k_esc, {}, false},
        KeyCase{"Enter presses the default button",
                E::close,
                N::default_button,
                0,
                0,
                false,
                k_enter,
                {Kind::ok},
                false},
        KeyCase{"Enter in a one-line field presses it too",
                E::close,
                N::default_button,
                1,
                0,
                false,
                k_enter,
                {Kind::ok},
                false},
        KeyCase{"Enter in a multi-line box is a line break",
                E::close,
                N::default_button,
                2,
                0,
                false,
                k_enter,
                {},
                true},
        KeyCase{"Enter on a focused Cancel is Cancel's",
                E::close,
                N::default_button,
                4,
                0,
                false,
                k_enter,
                {Kind::cancel},
                false},
        KeyCase{"Enter with the default button disabled",
                E::close,
                N::default_button,
                0,
                0,
                true,
                k_enter,
                {},
                false},
        KeyCase{
            "Enter a control claimed", E::close, N::default_button, 0, k_enter, false, k_enter, {}, false},
        KeyCase{"Enter that closes, on a focused Cancel",
                E::close,
                N::close,
                4,
                0,
                false,
                k_enter,
                {Kind::closed},
                false},
        KeyCase{"Enter that means nothing", E::close, N::nothing, 0, 0, false, k_enter, {}, false}));

// The press reaches the default button in the frame after Enter, and only
// then: a button drawn in a later frame is not pressed by it.
TEST_F(WindowKeys, TheDefaultButtonIsPressedInTheNextFrameOnly) {
  frames(2);
  ImGuiIO& io = ImGui::GetIO();
  io.KeysDown[winui::enter] = true;
  frame();
  io.KeysDown[winui::enter] = false;
  EXPECT_TRUE(said.empty()) << "pressed in the frame of the key";
  frame();
  EXPECT_EQ(said, std::vector{Kind::ok});
  frames(3);
  EXPECT_EQ(said, std::vector{Kind::ok}) << "pressed again";
}

} // namespace
} // namespace tov::dialogs
