// The workspace's details pane and the design-system shell's cards drawn in
// a real native window under Xvfb: pictures light and dark, mirrored, wide
// and narrow, with a hot chip, low disk space and each details layout (kept
// as test output and compared with the references in tests/mainwin/screens),
// and real clicks through xdotool on a status tab, a chip, a side card's
// button and the details pane's button.
#include <chrono>
#include <functional>
#include <mutex>

#include <GLFW/glfw3.h>
#include <fmt/format.h>

#include "app/icons/iconset.hpp"
#include "app/icons/registry.hpp"
#include "app/icons/themeicons.hpp"
#include "app/mainwin/details_pane.hpp"
#include "app/mainwin/shell_cards.hpp"
#include "app/mainwin/shell_header.hpp"
#include "app/mainwin/shell_widgets.hpp"
#include "app/mainwin/workspace_header.hpp"
#include "app/winui/access.hpp"
#include "app/winui/image_painter.hpp"
#include "app/winui/text.hpp"
#include "panels_fixture.hpp"
#include "support/command_output.hpp"
#include "support/latch.hpp"
#include "support/x_viewport.hpp"

namespace tov::main_window {
namespace {

using namespace std::chrono_literals;

class ShellWindow : public test::PanelWindow {
protected:
  int width() const override { return 1100; }
  int height() const override { return 720; }

  void shell_frame(float right, bool rtl = false, std::optional<float> bottom = std::nullopt) {
    frame(
        [&] {
          ShellCardsResult result =
              draw_shell_cards(*app_, state_, {0, 0, right, bottom.value_or(float(height()))});
          for (const auto& a : result.actions)
            actions_.push_back(a);
          reset_scroll_ = reset_scroll_ || result.reset_scroll;
          list_ = result.list;
        },
        rtl);
  }
  void details_frame(const winui::Rect& pane, bool rtl = false) {
    frame(
        [&] {
          DetailsPaneResult result = draw_details_pane(*app_, details_, pane);
          if (result.command)
            chosen_ = result.command;
        },
        rtl);
  }
  bool until(const std::function<void()>& one, const std::function<bool()>& done) {
    return tov::test::frames_until(one, done, 20s);
  }
  void xdotool(const std::string& args) const { xvfb_.xdotool(args); }
  bool focus() {
    glfwFocusWindow(window_->glfw());
    return tov::test::wait_until(
        [&] {
          viewport_->poll();
          return glfwGetWindowAttrib(window_->glfw(), GLFW_FOCUSED) == GLFW_TRUE;
        },
        5s);
  }
  void free_space(std::optional<std::uint64_t> bytes) {
    std::lock_guard lock(app_->free_space->mutex);
    app_->free_space->bytes = bytes;
  }

  ShellCardsState state_;
  DetailsPaneState details_;
  std::vector<ShellCardAction> actions_;
  bool reset_scroll_ = false;
  winui::Rect list_;
  std::optional<ChosenCommand> chosen_;
};

TEST_F(ShellWindow, ShellPictures) {
  struct Case {
    const char* name;
    bool dark;
    bool rtl;
    float right;
    std::vector<std::uint64_t> selected;
    std::optional<std::uint64_t> free;
    double x, y;
  } cases[] = {
      {"shell_light", false, false, 1100, {1}, 80'000'000'000ULL, -1, -1},
      {"shell_dark", true, false, 1100, {2}, 80'000'000'000ULL, -1, -1},
      {"shell_low_disk_dark", true, false, 1100, {3}, 5'368'709'119ULL, -1, -1},
      {"shell_chip_hot", false, false, 1100, {}, std::nullopt, 90, 178},
      {"shell_narrow", false, false, 859, {1}, std::nullopt, -1, -1},
      {"shell_rtl", false, true, 1100, {5}, 80'000'000'000ULL, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    look("oressa", c.dark);
    app_->selection.ids = c.selected;
    free_space(c.free);
    state_.counts = {6, 1, 2, 2};
    state_.status_filter = 0;
    pointer(c.x, c.y);
    for (int i = 0; i < 4; ++i)
      shell_frame(c.right, c.rtl);
    test::check_panel_screen(last_, c.name);
  }
}

TEST_F(ShellWindow, DetailsPictures) {
  struct Case {
    const char* name;
    const char* theme;
    bool dark;
    bool rtl;
    winui::Rect pane;
    std::vector<std::uint64_t> selected;
  } cases[] = {
      {"details_wide_light", "kestrun", false, false, {12, 12, 612, 102}, {1}},
      {"details_wide_exact_401", "kestrun", false, false, {12, 12, 413, 102}, {3}},
      {"details_stacked_400", "kestrun", false, false, {12, 12, 412, 260}, {3}},
      {"details_stacked_short_dark", "kestrun", true, false, {12, 12, 262, 177}, {1}},
      {"details_stacked_dark", "kestrun", true, false, {12, 12, 262, 300}, {2}},
      {"details_empty_dark", "kestrun", true, false, {12, 12, 262, 120}, {}},
      {"details_rtl", "classic", false, true, {12, 12, 612, 102}, {6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    look(c.theme, c.dark);
    app_->selection.ids = c.selected;
    pointer(-1, -1);
    for (int i = 0; i < 4; ++i)
      details_frame(c.pane, c.rtl);
    // Only the pane's corner of the window: right to left, its right corner.
    text::RgbaImage crop(640, 320, theme::k_black);
    const std::ptrdiff_t from = c.rtl ? last_.width - 640 : 0;
    for (int y = 0; y < 320; ++y)
      std::copy_n(last_.pixels.begin() + std::ptrdiff_t(y) * last_.width + from, 640,
                  crop.pixels.begin() + std::ptrdiff_t(y) * 640);
    test::check_panel_screen(crop, c.name);
  }
}

// The building blocks: every icon (and an unknown name, which paints the
// "file" icon), buttons 39 and 40 high, the status pills and a statistics
// row, light, dark and mirrored.
TEST_F(ShellWindow, WidgetPictures) {
  const char* icons[] = {"sun",      "moon",      "plus",         "gear",     "play",
                         "stop",     "pause",     "info",         "trash",    "phone",
                         "clock",    "folder",    "search",       "magnet",   "layers",
                         "monitor",  "warning",   "refresh",      "download", "calendar",
                         "external", "chev-down", "check-circle", "file",     "no-such-icon"};
  struct Case {
    const char* name;
    bool dark;
    bool rtl;
  } cases[] = {{"widgets_light", false, false}, {"widgets_dark", true, false}, {"widgets_rtl", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    look("oressa", c.dark);
    pointer(-1, -1);
    for (int i = 0; i < 4; ++i)
      frame(
          [&] {
            ImDrawList& painter = *ImGui::GetWindowDrawList();
            oressa::card(painter, {16, 16, 620, 300});
            oressa::card_title(painter, 16, 16, "Widgets", 604);
            for (std::size_t k = 0; k < std::size(icons); ++k) {
              const float x = 32 + 34 * float(k % 13), y = 60 + 34 * float(k / 13);
              oressa::icon(painter, icons[k], {x, y, x + 24, y + 24}, oressa::colors().text);
            }
            (void)oressa::button({32, 140, 182, 179}, "Thirty-nine", true, "plus", "w", "39p");
            (void)oressa::button({196, 140, 346, 180}, "Forty", true, "plus", "w", "40p");
            (void)oressa::button({360, 140, 480, 179}, "Secondary", false, "folder", "w", "39s");
            (void)oressa::button({490, 140, 600, 180}, "Other", false, std::nullopt, "w", "40s");
            float right = 600;
            for (const char* status : {"Downloading", "Complete", "Stopped", "Error", "Waiting"})
              right -= oressa::status_pill(painter, right, 200, status, status) + 8;
            oressa::stat_row(painter, 16, 620, 260, oressa::colors().accent, "Total speed", "3.099 MB/sec");
          },
          c.rtl);
    // Mirrored, the widgets sit at the window's other end.
    const std::ptrdiff_t from = c.rtl ? width() - 640 : 0;
    text::RgbaImage crop(640, 320, theme::k_black);
    for (int y = 0; y < 320; ++y)
      std::copy_n(last_.pixels.begin() + std::ptrdiff_t(y) * last_.width + from, 640,
                  crop.pixels.begin() + std::ptrdiff_t(y) * 640);
    test::check_panel_screen(crop, c.name);
  }
}

TEST_F(ShellWindow, ClicksOnTabsChipsAndButtons) {
  look("oressa", false);
  ASSERT_TRUE(focus());
  app_->selection.ids = {1};
  state_.counts = {6, 1, 2, 2};
  shell_frame(1100);
  // The second status tab ("Downloading  1"): the tabs start after the
  // card's title, the first is its label's width + 22 wide, 4 apart.
  const float title = winui::layout_text({"tahoma-bold", 14.5F}, "My downloads");
  const float first = winui::layout_text({"tahoma-bold", 12}, "All  6") + 22;
  xdotool(fmt::format("mousemove {} 257 click 1", int(34 + title + 18 + first + 4 + 12)));
  ASSERT_TRUE(until([&] { shell_frame(1100); }, [&] { return state_.status_filter == 1; }));
  EXPECT_TRUE(reset_scroll_);

  // The first chip, "Add torrent".
  actions_.clear();
  xdotool("mousemove 60 178 click 1");
  ASSERT_TRUE(until([&] { shell_frame(1100); }, [&] { return !actions_.empty(); }));
  EXPECT_EQ(actions_.front().kind, 1);

  // The chosen-download card's left button: the running download stops.
  actions_.clear();
  xdotool("mousemove 900 316 click 1"); // column top 76 + 210 .. 246
  ASSERT_TRUE(until([&] { shell_frame(1100); }, [&] { return !actions_.empty(); }));
  EXPECT_EQ(actions_.front(), (ShellCardAction{11, 0, 0, 1}));

  // The first queue card's Start Queue (the queue is stopped).
  // Its top: 76 + 262 + 12 + 152 + 12 = 514; the buttons 590 .. 622.
  actions_.clear();
  xdotool("mousemove 900 605 click 1");
  ASSERT_TRUE(until([&] { shell_frame(1100); }, [&] { return !actions_.empty(); }));
  EXPECT_EQ(actions_.front().kind, 3);
}

class WideShellWindow : public ShellWindow {
protected:
  int width() const override { return 1240; }
};

// Every chip that fits is drawn, whether or not the rest of the row does:
// from 1083 to 1130 points "Delete Completed" fits and "Scheduler" does
// not; the "»" chip follows only where it has room itself, and a click on
// the last chip drawn files its action.
TEST_F(WideShellWindow, EveryChipThatFitsIsDrawnAndTakesItsClick) {
  look("oressa", false);
  ASSERT_TRUE(focus());
  state_.counts = {6, 1, 2, 2};
  const auto chip = [&](std::string_view label) -> std::optional<winui::Rect> {
    for (const winui::AccessNode& n : winui::access_tree(*window_->context()))
      if (n.role == winui::AccessRole::button && n.label == label && n.rect.top >= 162 &&
          n.rect.bottom <= 194)
        return n.rect;
    return std::nullopt;
  };
  struct Case {
    float right;
    bool deletes, schedules, more;
  } cases[] = {
      {1090, true, false, false},
      {1125, true, false, false},
      {1180, true, false, true},
      {1240, true, true, false},
      {980, false, false, true},
      // "Stop All" ends at 577 and the row's room at 594: no room for the
      // "»" after it, which is left out rather than pushing a chip away.
      {920, false, false, false},
      {900, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.right);
    for (int i = 0; i < 3; ++i)
      shell_frame(c.right);
    test::check_panel_screen(last_, fmt::format("shell_chips_{}", int(c.right)));
    const float BR = c.right - 326;
    EXPECT_EQ(chip("Delete Completed").has_value(), c.deletes);
    EXPECT_EQ(chip("Scheduler").has_value(), c.schedules);
    EXPECT_EQ(chip("More buttons").has_value(), c.more);
    for (const char* label : {"Add torrent", "Delete Completed", "Scheduler", "More buttons"})
      if (const auto rect = chip(label)) {
        EXPECT_LE(rect->right, BR) << label;
      }
  }
  shell_frame(1090);
  const winui::Rect target = *chip("Delete Completed");
  actions_.clear();
  xdotool(fmt::format("mousemove {} {} click 1", int((target.left + target.right) / 2),
                      int((target.top + target.bottom) / 2)));
  ASSERT_TRUE(until([&] { shell_frame(1090); }, [&] { return !actions_.empty(); }));
  EXPECT_EQ(actions_.front().kind, 6);
}

// The side column draws each card whole or not at all: a card that does
// not fit is left out with every card after it, never drawn cut, and the
// wheel moves nothing. As the column grows the cards come one by one.
TEST_F(ShellWindow, ASideColumnLeavesOutTheCardsThatDoNotFit) {
  look("oressa", false);
  ASSERT_TRUE(focus());
  app_->selection.ids = {1};
  state_.counts = {6, 1, 2, 2};
  // The column's buttons as drawn: the chosen card's two, the queue card's two.
  const auto column_buttons = [&] {
    std::vector<winui::Rect> out;
    for (const winui::AccessNode& n : winui::access_tree(*window_->context()))
      if (n.role == winui::AccessRole::button && n.rect.left > 800 && n.rect.top >= 76)
        out.push_back(n.rect);
    return out;
  };
  struct Case {
    const char* name;
    float bottom; // the window's: the column ends 16 above it
    std::size_t buttons;
  } cases[] = {
      // 76 + 262 = 338 fits by 484; "Transfers" (to 500) does not.
      {"shell_side_column_top", 500, 2},
      // The queue card would end at 76 + 262 + 12 + 152 + 12 + 122 = 636.
      {"shell_side_column_640", 640, 2},
      {"shell_side_column_652", 652, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto short_frame = [&] { shell_frame(1100, false, c.bottom); };
    for (int i = 0; i < 3; ++i)
      short_frame();
    test::check_panel_screen(last_, c.name);
    const auto buttons = column_buttons();
    EXPECT_EQ(buttons.size(), c.buttons);
    for (const winui::Rect& b : buttons)
      EXPECT_LE(b.bottom, c.bottom - 16) << "a button below the column's end";
    // The wheel over the column changes nothing.
    xdotool("mousemove 940 300");
    xdotool("click --repeat 4 --delay 30 5");
    for (int i = 0; i < 6; ++i)
      short_frame();
    EXPECT_EQ(column_buttons(), buttons);
  }
}

// An icon whose SVG document is broken shows nothing in a real window: no
// stand-in picture takes its place, and the icons beside it still paint.
TEST_F(ShellWindow, ABrokenIconShowsNothing) {
  themeicons::IconSet set;
  const std::string broken = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\"><path d=\"M0 0";
  const std::string fine = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                           "<rect width=\"16\" height=\"16\" fill=\"#2e3436\"/></svg>";
  themeicons::add_icon_file(set, "tb-stop-symbolic.svg", 16,
                            std::make_shared<const std::vector<std::uint8_t>>(broken.begin(), broken.end()),
                            false);
  themeicons::add_icon_file(set, "tb-resume-symbolic.svg", 16,
                            std::make_shared<const std::vector<std::uint8_t>>(fine.begin(), fine.end()),
                            false);
  themeicons::icon_cache_lock()->store("broken-window",
                                       std::make_shared<const themeicons::IconSet>(std::move(set)));
  theme::Theme t = theme::classic_theme();
  t.id = "broken-window-test";
  t.icon_set = "broken-window";
  theme::install_theme(t);
  theme::apply_to_toolkit(*window_->context());
  pointer(-1, -1);
  bool painted_broken = false, painted_fine = false;
  const text::RgbaImage shot = shoot([&] {
    winui::DrawListPainter painter(*ImGui::GetWindowDrawList());
    painted_broken = themeicons::paint_icon(painter, "tb-stop", {20, 20, 36, 36});
    painted_fine = themeicons::paint_icon(painter, "tb-resume", {60, 20, 76, 36});
  });
  text::RgbaImage crop(100, 56, theme::k_black);
  for (int y = 0; y < 56; ++y)
    std::copy_n(shot.pixels.begin() + std::ptrdiff_t(y) * shot.width, 100,
                crop.pixels.begin() + std::ptrdiff_t(y) * 100);
  test::check_panel_screen(crop, "broken_icon_shows_nothing");
  EXPECT_TRUE(painted_broken) << "the set has the picture, though it cannot be read";
  EXPECT_TRUE(painted_fine);
  const theme::Color fill = shot.pixels[std::size_t(10) * std::size_t(shot.width) + 10];
  std::size_t broken_ink = 0, fine_ink = 0;
  for (int y = 20; y < 36; ++y)
    for (int x = 0; x < 16; ++x) {
      broken_ink += shot.pixels[std::size_t(y) * std::size_t(shot.width) + std::size_t(20 + x)] != fill;
      fine_ink += shot.pixels[std::size_t(y) * std::size_t(shot.width) + std::size_t(60 + x)] != fill;
    }
  EXPECT_EQ(broken_ink, 0u) << "something stood in for the broken picture";
  EXPECT_GT(fine_ink, 100u);
}

TEST_F(ShellWindow, DetailsButtonFilesItsCommandForTheDownload) {
  look("kestrun", false);
  ASSERT_TRUE(focus());
  app_->selection.ids = {3}; // stopped: Resume
  const winui::Rect pane{12, 12, 612, 102};
  details_frame(pane);
  xdotool("mousemove 560 40 click 1"); // the button: IR - BW .. IR, PT + 12 .. PT + 42
  ASSERT_TRUE(until([&] { details_frame(pane); }, [&] { return chosen_.has_value(); }));
  EXPECT_EQ(chosen_->command, app::UiCommand(app::command::Resume{}));
  EXPECT_TRUE(chosen_->use_clicked);
  EXPECT_EQ(chosen_->clicked_id, 3U);
}

TEST(ShellHeader, TheSearchBoxTakesTheRoomLeftOfTheIconButtonsOrNone) {
  struct Case {
    const char* name;
    float menu_right, right;
    std::optional<std::pair<float, float>> want;
  } cases[] = {
      {"wide: at most 260", 500, 1100, std::pair{702.0F, 962.0F}},
      {"exactly 150 of room", 500, 804, std::pair{516.0F, 666.0F}},
      {"149 of room: no box", 500, 803, std::nullopt},
      {"the menu row reaches the buttons", 900, 1000, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shell_search_span(c.menu_right, c.right), c.want) << c.name;
}

class ShellHeaderWindow : public ShellWindow {
protected:
  void header_frame(float right) {
    frame([&] { header(right); });
  }
  void header(float right) {
    {
      // A blinking caret would make the pictures differ.
      ImGui::GetIO().ConfigInputTextCursorBlink = false;
      const float row_left = 62 + shell_wordmark_width() + 22;
      ShellHeaderResult result =
          draw_shell_header(search_, {0, 0, right, float(height())}, {row_left, 20, row_left + 260, 40});
      for (const auto& a : result.actions)
        actions_.push_back(a);
      changed_ = changed_ || result.search_changed;
      shown_ = result.search_shown;
    }
  }
  const winui::AccessNode* node(winui::AccessRole role, std::string_view label) const {
    const auto tree = winui::access_tree(*window_->context());
    const auto it = std::ranges::find_if(
        tree, [&](const winui::AccessNode& n) { return n.role == role && n.label == label; });
    return it == tree.end() ? nullptr : &*it;
  }
  // The downloads workspace's header across the same width.
  void workspace_header(float right) {
    ImGui::GetIO().ConfigInputTextCursorBlink = false;
    (void)draw_workspace_header(*app_, workspace_, {0, 0, right, float(height())});
  }
  std::string search_;
  bool changed_ = false;
  bool shown_ = false;
  WorkspaceHeaderState workspace_;
};

TEST_F(ShellHeaderWindow, IconButtonsNameThePaletteAndFileTheirActions) {
  using winui::AccessRole;
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    look("oressa", dark);
    pointer(-1, -1);
    header_frame(1100);
    header_frame(1100);
    // The dark palette offers the light one, and the light the dark.
    EXPECT_NE(node(AccessRole::button, dark ? "Light mode" : "Dark mode"), nullptr);
    EXPECT_EQ(node(AccessRole::button, dark ? "Dark mode" : "Light mode"), nullptr);
    EXPECT_NE(node(AccessRole::button, "Options"), nullptr);
    EXPECT_NE(node(AccessRole::button, "Scheduler"), nullptr);
    EXPECT_NE(node(AccessRole::textbox, "Search file names"), nullptr);
  }
  ASSERT_TRUE(focus());
  struct Click {
    int x;
    std::int32_t kind;
  } clicks[] = {{1100 - 33, 8}, {1100 - 71, 9}, {1100 - 109, 7}};
  for (const Click& c : clicks) {
    actions_.clear();
    xdotool(fmt::format("mousemove {} 30 click 1", c.x));
    ASSERT_TRUE(until([&] { header_frame(1100); }, [&] { return !actions_.empty(); })) << c.kind;
    EXPECT_EQ(actions_.front().kind, c.kind);
  }
}

TEST_F(ShellHeaderWindow, TypedSearchChangesTheTextAndANarrowHeaderKeepsIt) {
  look("oressa", false);
  ASSERT_TRUE(focus());
  header_frame(1100);
  ASSERT_TRUE(shown_);
  // The box spans 702 .. 962, 12 .. 48.
  xdotool("mousemove 800 30 click 1");
  ASSERT_TRUE(until([&] { header_frame(1100); },
                    [&] {
                      const winui::AccessNode* box = node(winui::AccessRole::textbox, "Search file names");
                      return box && box->focused;
                    }));
  xdotool("type --delay 40 iso");
  ASSERT_TRUE(until([&] { header_frame(1100); }, [&] { return search_ == "iso"; })) << search_;
  EXPECT_TRUE(changed_);
  // The focused box: its accent edge and halo, the typed text, no hint.
  const text::RgbaImage shot = shoot([&] { header(1100); });
  text::RgbaImage band(1100, 64, theme::k_black);
  std::copy_n(shot.pixels.begin(), band.pixels.size(), band.pixels.begin());
  test::check_panel_screen(band, "shell_header_search_focused");

  // Too narrow for the box: none is drawn, the text stays in effect.
  header_frame(700);
  EXPECT_FALSE(shown_);
  EXPECT_EQ(node(winui::AccessRole::textbox, "Search file names"), nullptr);
  EXPECT_EQ(search_, "iso");
}

// The columns of `band` (rows `top` to `bottom`, columns `left` to
// `right`) that hold ink: a pixel that differs from the band's first pixel.
std::pair<int, int> inked_columns(const text::RgbaImage& shot, int left, int right, int top, int bottom) {
  const theme::Color fill = shot.pixels[std::size_t(top) * std::size_t(shot.width) + std::size_t(left)];
  int first = -1, last = -1;
  for (int x = left; x < right; ++x)
    for (int y = top; y < bottom; ++y) {
      const theme::Color p = shot.pixels[std::size_t(y) * std::size_t(shot.width) + std::size_t(x)];
      if (std::abs(int(p.r) - int(fill.r)) + std::abs(int(p.g) - int(fill.g)) +
              std::abs(int(p.b) - int(fill.b)) >
          90) {
        first = first < 0 ? x : first;
        last = x;
      }
    }
  return {first, last};
}

// What is typed into a search box is drawn in the face and size of the
// hint it replaces: typed out letter for letter, the hint's own words take
// the room the hint took (the caret a point or two after them). Both boxes
// over the file names: the shell's header and the downloads workspace's.
TEST_F(ShellHeaderWindow, TypedSearchTextIsDrawnInTheHintsFace) {
  struct Box {
    const char* name; // the pictures' names begin with it
    const char* theme;
    std::function<void()> draw;
    std::function<const std::string&()> text;
    // Where the hint's words lie, inside the box's editor as assistive
    // technology places it: its left, right, top and bottom moved in.
    int in_left, in_right, in_top, in_bottom;
  };
  const Box boxes[] = {
      // The editor starts 26 points into the pill, its icon ends at 28.
      {"shell_header", "oressa", [&] { header(1100); }, [&]() -> const std::string& { return search_; }, 6, 4,
       2, 2},
      // The editor is the field inset by 4 points, its hint 2 points in;
      // the field's rounded frame stays out of the rows measured.
      {"workspace_header", "kestrun", [&] { workspace_header(1100); },
       [&]() -> const std::string& { return workspace_.search_text; }, 1, 4, 3, 3},
  };
  ASSERT_TRUE(focus());
  for (const Box& box : boxes) {
    SCOPED_TRACE(box.name);
    look(box.theme, false);
    frame(box.draw);
    frame(box.draw);
    const winui::AccessNode* editor = node(winui::AccessRole::textbox, "Search file names");
    ASSERT_NE(editor, nullptr);
    const winui::Rect at = editor->rect;
    xdotool(fmt::format("mousemove {} {} click 1", int(at.left + at.right) / 2, int(at.top + at.bottom) / 2));
    ASSERT_TRUE(until([&] { frame(box.draw); },
                      [&] {
                        const winui::AccessNode* n = node(winui::AccessRole::textbox, "Search file names");
                        return n && n->focused;
                      }));
    const text::RgbaImage hint = shoot(box.draw);
    test::check_panel_screen(hint, std::string(box.name) + "_search_hint");
    xdotool("type --delay 30 'Search file names'");
    ASSERT_TRUE(until([&] { frame(box.draw); }, [&] { return box.text() == "Search file names"; }))
        << box.text();
    const text::RgbaImage typed = shoot(box.draw);
    test::check_panel_screen(typed, std::string(box.name) + "_search_typed");
    const int left = int(at.left) + box.in_left, right = int(at.right) - box.in_right;
    const int top = int(at.top) + box.in_top, bottom = int(at.bottom) - box.in_bottom;
    const auto [hint_left, hint_right] = inked_columns(hint, left, right, top, bottom);
    const auto [typed_left, typed_right] = inked_columns(typed, left, right, top, bottom);
    ASSERT_GT(hint_right, hint_left);
    EXPECT_NEAR(typed_left, hint_left, 2);
    EXPECT_NEAR(typed_right, hint_right, 3) << "the caret stands a point or two after the text";
    EXPECT_GE(typed_right, hint_right);
    // The next box starts from no focus.
    xdotool("mousemove 1050 700 click 1");
    frame(box.draw);
  }
}

} // namespace
} // namespace tov::main_window
