// Popup menus as native windows of their own under Xvfb: their window type,
// owner and override-redirect as the X server sees them, their place
// against the screen's edges, submenus as a second window, real pointer
// input through xdotool, and pictures of a menu in its states (kept as
// test output and compared with the references beside this test).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/host/viewport.hpp"
#include "app/text/png.hpp"
#include "app/theme/builtin.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/menu_popup.hpp"
#include "app/winui/menu_window.hpp"
#include "gl_screens.hpp"
#include "support/x_viewport.hpp"
#include "support/xvfb.hpp"

namespace tov::chrome {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = MenuOutcome::Kind;

// Reads the whole number after the first occurrence of `key` in xwininfo's output. `atoi` skips
// the spaces after the key and stops at the first character that is not a digit, so "Width: 120"
// with the key "Width:" gives 120. The match is case-sensitive, which keeps "Border width:" from
// being taken for "Width:". A missing key gives -1.
int field(const std::string& info, std::string_view key) {
  const auto at = info.find(key);
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + key.size());
}

class MenuWindows : public tov::test::GlWindowTest {
protected:
  // The owner sits at the screen's origin, so the tests use one set of numbers both for points in
  // the owner and for absolute screen positions.
  viewport::WindowSpec first_window() const override {
    return {.title = "menus", .width = 400, .height = 300, .position = std::pair{0, 0}};
  }

  // One frame of the owner, the menu's levels nested in it.
  void frame() {
    // Takes in the pending X events first, so that pointer and focus changes made through xdotool
    // are seen by the frame drawn next.
    viewport_->poll();
    viewport_->frame(*window_, [&](viewport::NativeWindow&) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::Begin("body", nullptr, ImGuiWindowFlags_NoDecoration);
      // Runs inside "body", the ImGui window that is also current for `menu_popup`, so the hook's
      // `GetStateStorage()` is that window's storage.
      if (before_menu)
        before_menu();
      // Once the menu reports anything but `Kind::open` it is no longer called, so `last` keeps
      // the outcome that closed it until a test sets `open` again.
      if (open) {
        last = menu_popup("menu-0", at.x, at.y, entries, adapter);
        open = last.kind == Kind::open;
      }
      ImGui::End();
    });
    viewport_->present(*window_);
  }
  // Frames until `done` holds; false after 30 s.
  bool frames_until(const std::function<bool()>& done) {
    return tov::test::frames_until([&] { frame(); }, done, 30s);
  }

  std::string x(const std::string& tool, const std::string& args) const {
    return xvfb_.client_output(tool, args);
  }
  void xdotool(const std::string& args) const { xvfb_.xdotool(args); }
  std::optional<std::string> window_titled(std::string_view title) const {
    return xvfb_.window_titled(title);
  }
  // The level's window once the X server shows it.
  std::optional<std::string> shown_level(unsigned depth) {
    std::optional<std::string> id;
    frames_until([&] {
      id = window_titled(menu_window_title(depth));
      // `id` is looked up afresh in every frame, since the window may not exist yet; the test of
      // `id` must come before it is dereferenced.
      return id && x("xwininfo", "-id " + *id).find("IsViewable") != std::string::npos;
    });
    return id;
  }

  // Finds a level's window by its title and returns a pointer the viewport still owns, or null
  // when that level has no window. Don't keep it across frames in which the popup may close.
  viewport::NativeWindow* level(unsigned depth) const {
    for (const auto& p : viewport_->popups())
      if (p->spec().title == menu_window_title(depth))
        return p.get();
    return nullptr;
  }

  // Called in every frame while set, so a hook that should act once has to remember that itself.
  std::function<void()> before_menu;
  bool open = true;
  ImVec2 at{50, 40};
  MenuOutcome last;
  MenuAdapter adapter;
  // The separator counts as an entry: "Fetch" is index 1 and "More" is index 3, the numbers the
  // picture cases use. Adding or moving a row also changes the heights and pointer positions
  // worked out in the tests.
  std::vector<MenuEntry> entries = {
      MenuEntry::command("&Open", 10),
      MenuEntry::command("&Fetch", 11, false),
      MenuEntry::separator(),
      MenuEntry::submenu("&More", {MenuEntry::command("&Alpha", 20), MenuEntry::radio("&Beta", 21, true)}),
      MenuEntry::command("&Wrap lines", 12, true, true),
  };
};

TEST_F(MenuWindows, OpensAsAnOverrideRedirectPopupOwnedByItsWindow) {
  const auto menu = shown_level(0);
  ASSERT_TRUE(menu);
  const auto owner = window_titled("menus");
  ASSERT_TRUE(owner);
  EXPECT_NE(x("xprop", "-id " + *menu + " _NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_POPUP_MENU"),
            std::string::npos);
  const std::string transient = x("xprop", "-id " + *menu + " WM_TRANSIENT_FOR");
  EXPECT_NE(transient.find(*owner), std::string::npos) << transient;
  EXPECT_NE(x("xprop", "-id " + *menu + " _TOV_POPUP").find("= 1"), std::string::npos);
  const std::string info = x("xwininfo", "-id " + *menu);
  EXPECT_NE(info.find("Override Redirect State: yes"), std::string::npos) << info;
  const ImVec2 size = menu_size(entries, {});
  EXPECT_EQ(field(info, "Absolute upper-left X:"), 50);
  EXPECT_EQ(field(info, "Absolute upper-left Y:"), 40);
  EXPECT_EQ(field(info, "Width:"), static_cast<int>(std::ceil(size.x)));
  // 6 of margin, four rows of 22 and a separator of 9: 103 pixels.
  EXPECT_EQ(field(info, "Height:"), 6 + 4 * 22 + 9);
  // Closed with its menu.
  open = false;
  // With `open` false the frames no longer call `menu_popup`, and that alone must make the window
  // go.
  EXPECT_TRUE(frames_until([&] { return !window_titled(menu_window_title(0)); }));
}

TEST_F(MenuWindows, TwoOwnersEachSetUpTheirOwnMenuWindow) {
  // Both menu windows bear the same title: each is found by its handle.
  auto second =
      viewport_->open({.title = "second", .width = 200, .height = 100, .position = std::pair{500, 0}});
  ASSERT_TRUE(second);
  int ready = 0;
  const auto give_up = std::chrono::steady_clock::now() + 30s;
  // A loop of its own, because `frames_until` draws the first owner only and both menus need their
  // owner's frames to appear.
  while (std::chrono::steady_clock::now() < give_up && viewport_->popups().size() < 2) {
    frame();
    viewport_->frame(**second, [&](viewport::NativeWindow&) {
      ImGui::NewLine();
      (void)menu_popup("menu-0", 10, 10, entries);
    });
    viewport_->present(**second);
  }
  ASSERT_EQ(viewport_->popups().size(), 2U);
  const std::string tree = x("xwininfo", "-root -tree");
  const std::regex title(R"((0x[0-9a-f]+) "tolvane menu 0")");
  // Each match's first group is the window's id; a window counts only if it carries the property
  // itself.
  for (auto it = std::sregex_iterator(tree.begin(), tree.end(), title); it != std::sregex_iterator(); ++it)
    ready += x("xprop", "-id " + (*it)[1].str() + " _TOV_POPUP").find("= 1") != std::string::npos;
  EXPECT_EQ(ready, 2);
}

TEST_F(MenuWindows, PointerChoosesOpensTheSubmenuAndAClickOutsideDismisses) {
  const auto menu = shown_level(0);
  ASSERT_TRUE(menu);
  // Onto "More" (the row after the separator): its submenu opens beside it.
  xdotool(fmt::format("mousemove {} {}", 50 + 40, 40 + 3 + 2 * 22 + 9 + 11));
  // The pointer is at y 107, the middle of the "More" row: 40 + 3 of margin + two rows of 22 + 9
  // for the separator puts its top at 96, and half a row is 11.
  const auto sub = shown_level(1);
  ASSERT_TRUE(sub);
  const std::string info = x("xwininfo", "-id " + *sub);
  const ImVec2 size = menu_size(entries, {});
  EXPECT_EQ(field(info, "Absolute upper-left X:"), 50 + static_cast<int>(std::ceil(size.x)) - 6);
  // The submenu starts its own 3 pixels of margin above the "More" row, at 93, so that its first
  // row is level with it.
  EXPECT_EQ(field(info, "Absolute upper-left Y:"), 40 + 3 + 2 * 22 + 9 - 3);
  EXPECT_NE(x("xprop", "-id " + *sub + " _NET_WM_WINDOW_TYPE").find("POPUP_MENU"), std::string::npos);
  // A click on the submenu's first row chooses it.
  const int sub_x = field(info, "Absolute upper-left X:");
  const int sub_y = field(info, "Absolute upper-left Y:");
  xdotool(fmt::format("mousemove {} {} click 1", sub_x + 40, sub_y + 3 + 11));
  ASSERT_TRUE(frames_until([&] { return !open; }));
  EXPECT_EQ(last, MenuOutcome::chosen(20));

  // Open again; a click in the owner, away from the menu, closes it.
  open = true;
  ASSERT_TRUE(shown_level(0));
  // Inside the 400 by 300 owner but below the menu, which ends at y 40 + 103 = 143.
  xdotool("mousemove 350 250 click 1");
  ASSERT_TRUE(frames_until([&] { return !open; }));
  EXPECT_EQ(last, MenuOutcome::dismissed());
  EXPECT_TRUE(frames_until([&] { return !window_titled(menu_window_title(0)); }));
}

TEST_F(MenuWindows, FocusMovingToAnotherWindowClosesTheMenu) {
  auto other =
      viewport_->open({.title = "elsewhere", .width = 100, .height = 100, .position = std::pair{600, 400}});
  ASSERT_TRUE(other);
  xdotool("windowfocus --sync " + window_titled("menus").value_or("0"));
  ASSERT_TRUE(shown_level(0));
  // The focus change reaches the program as an event, so wait for it before relying on it.
  ASSERT_TRUE(frames_until([&] { return viewport::Viewport::has_focus(*window_); }));
  // One more frame with the focus in the owner shows that the menu stays open by itself, so the
  // closing below comes from the focus moving.
  frame();
  EXPECT_TRUE(open);
  xdotool("windowfocus --sync " + window_titled("elsewhere").value_or("0"));
  ASSERT_TRUE(frames_until([&] { return !open; }));
  EXPECT_EQ(last, MenuOutcome::dismissed());
}

TEST_F(MenuWindows, KeptOnTheScreen) {
  const ImVec2 size = menu_size(entries, {});
  // Xvfb's screen is 1280 by 800.
  at = ImVec2(1250, 780);
  const auto menu = shown_level(0);
  ASSERT_TRUE(menu);
  const std::string info = x("xwininfo", "-id " + *menu);
  // The menu is not just pushed back to the edge at 1280: it opens to the left of the point and
  // above it, with its lower right corner at (1250, 780).
  EXPECT_EQ(field(info, "Absolute upper-left X:"), static_cast<int>(std::lround(1250 - size.x)));
  EXPECT_EQ(field(info, "Absolute upper-left Y:"), static_cast<int>(std::lround(780 - size.y)));
}

// The menu window's picture in each state.
TEST_F(MenuWindows, Pictures) {
  // Needed for `captured`, which the cases below read from each level's window.
  viewport_->capture_popups(true);
  struct Case {
    const char* name;
    const char* look;
    bool dark;
    bool keyboard;
    std::optional<std::size_t> highlight; // the keyboard's row
    bool pointer_on_first_row;
  };
  const Case cases[] = {
      {"menu_normal", "classic", false, false, std::nullopt, false},
      {"menu_hot", "classic", false, false, std::nullopt, true},
      {"menu_keyboard", "classic", false, true, std::nullopt, false},
      {"menu_disabled_highlighted", "classic", false, true, 1, false},
      {"menu_submenu", "classic", false, true, std::nullopt, false},
      {"menu_dark", "classic", true, false, std::nullopt, false},
      {"menu_key_hints", "classic", false, false, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    theme::install_theme(*theme::builtin_theme(c.look));
    theme::set_dark_mode(c.dark);
    theme::apply_to_toolkit(*window_->context());
    const bool submenu = std::string_view(c.name) == "menu_submenu";
    // The window's own shortcuts in a column of their own.
    adapter = std::string_view(c.name) == "menu_key_hints"
                  ? MenuAdapter([](MenuAction a) -> std::optional<std::string> {
                      if (a == 10)
                        return "Ctrl+O";
                      if (a == 12)
                        return "F9";
                      return std::nullopt;
                    })
                  : MenuAdapter{};
    bool armed = false;
    before_menu = [&] {
      // The hook runs every frame, but the starting state is to be set in the first one only.
      if (armed)
        return;
      armed = true;
      if (submenu)
        open_menu_with_submenu(*ImGui::GetCurrentContext(), "menu-0", 3);
      else if (c.keyboard)
        arm_menu_keyboard(*ImGui::GetCurrentContext(), "menu-0");
      if (c.highlight)
        MenuSlots::of(*ImGui::GetStateStorage(), "menu-0")
            .set_keyboard(KeyboardState{c.highlight, std::nullopt});
    };
    // (90, 54) is the middle of the first row, 40 + 3 + 11 down; (700, 700) is outside the owner
    // and its menu. The pointer moves before the menu opens, so no case inherits the last one's
    // hot row.
    xdotool(c.pointer_on_first_row ? "mousemove 90 54" : "mousemove 700 700");
    open = true;
    ASSERT_TRUE(shown_level(0));
    if (submenu) {
      ASSERT_TRUE(shown_level(1));
    }
    // A few more frames so that the picture is settled.
    for (int i = 0; i < 3; ++i)
      frame();
    ASSERT_TRUE(level(0) && level(0)->captured);
    check(*level(0)->captured, c.name);
    if (submenu) {
      ASSERT_TRUE(level(1) && level(1)->captured);
      check(*level(1)->captured, std::string(c.name) + "_level1");
    }
    open = false;
    // Wait until the windows are gone, or `level(0)` in the next case could find this case's
    // window and its old picture.
    ASSERT_TRUE(frames_until([&] { return viewport_->popups().empty(); }));
    // The hook refers to `armed` and `submenu`, which end with this pass of the loop.
    before_menu = nullptr;
  }
}

} // namespace
} // namespace tov::chrome
