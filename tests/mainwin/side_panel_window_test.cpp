// The categories and queues panel drawn in a real native window under
// Xvfb: pictures of it light and dark, mirrored, focused, with a hot close
// button and with a queue's context menu open (kept as test output and
// compared with the references in tests/mainwin/screens), and real pointer
// and key input through xdotool: a click on a row changes what the list
// shows, the expander opens a branch, and a context menu entry runs its
// command.
#include <chrono>
#include <regex>

#include <GLFW/glfw3.h>
#include <fmt/format.h>

#include "app/core/app/commands.hpp"
#include "app/mainwin/popup_menus.hpp"
#include "app/mainwin/rows.hpp"
#include "app/mainwin/side_panel.hpp"
#include "app/model/category_lookup.hpp"
#include "app/winui/access.hpp"
#include "app/winui/scroll_bar.hpp"
#include "panels_fixture.hpp"
#include "support/command_output.hpp"
#include "support/latch.hpp"
#include "support/x_viewport.hpp"

namespace tov::main_window {
namespace {

using namespace std::chrono_literals;
using settings::DownloadsView;

constexpr float k_row0 = 26; // the first row's top: the panel's top + 18

class SidePanelWindow : public test::PanelWindow {
protected:
  int width() const override { return 360; }
  int height() const override { return 300; }

  void SetUp() override {
    test::PanelWindow::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    // All Downloads, Unfinished, Finished, Queues and its three queues.
    app_->settings.branches = {false, false, false, true};
  }

  // One frame of the panel, then the menu it asked for: the panel's command
  // or the menu's choice is carried out as the frame would.
  void panel_frame(bool rtl = false) {
    rtl = rtl || rtl_;
    frame(
        [&] {
          state_.menus_open = menus_.request.kind != MenuKind::none;
          const SidePanelResult result =
              draw_side_panel(*app_, state_, {6, 8, float(width()), float(height()) - 8});
          if (result.menu)
            file_tree_menu(menus_, *result.menu);
          if (auto chosen = show_popup_menu(*app_, menus_, inputs_))
            app::run_command(*app_, chosen->command, chosen->use_clicked, chosen->clicked_id);
          else if (result.command)
            app::run_command(*app_, *result.command);
          // The settings follow at once, as the main window's next pass
          // begins.
          sync_side_panel_settings(*app_, state_);
        },
        rtl);
  }
  text::RgbaImage panel_shot(bool rtl = false) {
    for (int i = 0; i < 4; ++i)
      panel_frame(rtl);
    return last_;
  }
  bool frames_until(const std::function<bool()>& done) {
    return tov::test::frames_until([&] { panel_frame(); }, done, 20s);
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
  // The ids the downloads list shows for the App's view.
  std::vector<std::uint64_t> shown_ids() const {
    list::ColumnState columns;
    const auto query = list::query_of(*app_, columns, list::no_filters(), list::StatusTab::all, "");
    return list::view_rows(list::source_of(*app_), query).ids;
  }

  bool rtl_ = false;
  SidePanelState state_;
  PopupMenus menus_;
  MenuInputs inputs_;
};

TEST_F(SidePanelWindow, Pictures) {
  struct Case {
    const char* name;
    const char* theme;
    bool dark;
    bool rtl;
    DownloadsView view;
    double x, y; // the pointer
    bool focused;
    std::array<bool, 4> branches;
  } cases[] = {
      {"panel_classic_light",
       "classic",
       false,
       false,
       DownloadsView::unfinished(),
       -1,
       -1,
       false,
       {true, false, false, true}},
      {"panel_close_hot",
       "classic",
       false,
       false,
       DownloadsView::all(),
       205,
       17,
       false,
       {false, false, false, true}},
      {"panel_focused_queue",
       "metro",
       false,
       false,
       DownloadsView::queue_at(2),
       -1,
       -1,
       true,
       {false, false, false, true}},
      {"panel_dark",
       "metro",
       true,
       false,
       DownloadsView::finished(),
       -1,
       -1,
       false,
       {false, false, true, true}},
      {"panel_kestrun_dark",
       "kestrun",
       true,
       false,
       DownloadsView::all(),
       -1,
       -1,
       false,
       {true, true, false, true}},
      {"panel_rtl",
       "classic",
       false,
       true,
       DownloadsView::queue_at(0),
       -1,
       -1,
       true,
       {false, true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    look(c.theme, c.dark);
    app_->settings.view = c.view;
    app_->settings.branches = c.branches;
    state_ = {};
    state_.focused = c.focused;
    pointer(c.x, c.y);
    test::check_panel_screen(panel_shot(c.rtl), c.name);
  }
}

TEST_F(SidePanelWindow, QueueMenuPicture) {
  look("classic", false);
  viewport_->capture_popups(true);
  pointer(-1, -1);
  panel_frame();
  ContextMenuRequest request;
  request.kind = MenuKind::tree;
  request.tree = {DownloadsView::queue_at(2)};
  request.x = 80;
  request.y = k_row0 + 16 * 7;
  file_menu(menus_, request);
  for (int i = 0; i < 6; ++i)
    panel_frame();
  ASSERT_FALSE(viewport_->popups().empty());
  const auto& popup = viewport_->popups().front();
  ASSERT_TRUE(popup->captured);
  test::check_panel_screen(*popup->captured, "panel_queue_menu");
  test::check_panel_screen(last_, "panel_queue_menu_owner");
}

TEST_F(SidePanelWindow, ClickingARowChangesWhatTheListShows) {
  look("classic", false);
  ASSERT_TRUE(focus());
  panel_frame();
  ASSERT_EQ(shown_ids().size(), app_->items.size());
  struct Case {
    int row;
    DownloadsView view;
    std::vector<std::uint64_t> shown;
  } cases[] = {
      {2, DownloadsView::finished(), {2, 6}},        {1, DownloadsView::unfinished(), {1, 3, 4, 5}},
      {4, DownloadsView::queue_at(0), {3, 4}},       {6, DownloadsView::queue_at(2), {5}},
      {0, DownloadsView::all(), {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    xdotool(fmt::format("mousemove 90 {} click 1", int(k_row0 + 16 * c.row + 8)));
    ASSERT_TRUE(frames_until([&] { return app_->settings.view == c.view; }));
    std::vector<std::uint64_t> ids = shown_ids();
    std::ranges::sort(ids);
    EXPECT_EQ(ids, c.shown);
    EXPECT_TRUE(state_.focused);
  }
}

TEST_F(SidePanelWindow, ExpanderOpensABranchAndKeysMoveTheSelection) {
  look("classic", false);
  ASSERT_TRUE(focus());
  panel_frame();
  ASSERT_FALSE(app_->unfinished_open);
  // The expander cell of Unfinished (x0 + 11 .. x0 + 26).
  xdotool(fmt::format("mousemove 19 {} click 1", int(k_row0 + 16 + 8)));
  ASSERT_TRUE(frames_until([&] { return app_->unfinished_open; }));
  EXPECT_EQ(app_->settings.view.value_or(DownloadsView::all()), DownloadsView::all());
  // The settings follow, so the branch stays open after a restart.
  EXPECT_TRUE(app_->settings.branches[1]);
  // Down from All Downloads goes to Unfinished, then to its first category.
  xdotool("key Down");
  ASSERT_TRUE(frames_until([&] { return app_->settings.view == DownloadsView::unfinished(); }));
  xdotool("key Down");
  ASSERT_TRUE(frames_until([&] {
    return app_->settings.view && app_->settings.view->kind == DownloadsView::Kind::unfinished &&
           app_->settings.view->category.has_value();
  }));
  // Left on a leaf does nothing; Home goes back to the top.
  xdotool("key Home");
  ASSERT_TRUE(frames_until([&] { return app_->settings.view == DownloadsView::all(); }));
}

TEST_F(SidePanelWindow, ContextMenuEntryRunsItsCommand) {
  look("classic", false);
  ASSERT_TRUE(focus());
  panel_frame();
  // The own queue's row, then Up twice from no entry: the last entry
  // ("Create new queue"), then "Delete".
  xdotool(fmt::format("mousemove 90 {} click 3", int(k_row0 + 16 * 6 + 8)));
  ASSERT_TRUE(frames_until([&] { return !viewport_->popups().empty(); }));
  ASSERT_EQ(menus_.request.kind, MenuKind::tree);
  EXPECT_EQ(menus_.request.tree.view, DownloadsView::queue_at(2));
  for (int i = 0; i < 5; ++i)
    panel_frame();
  xdotool("key Up");
  for (int i = 0; i < 3; ++i)
    panel_frame();
  xdotool("key Up");
  for (int i = 0; i < 3; ++i)
    panel_frame();
  xdotool("key Return");
  ASSERT_TRUE(frames_until([&] { return app::has_ask(*app_, app::AskKind::delete_queue); }));
  EXPECT_EQ(menus_.request.kind, MenuKind::none);
  ASSERT_TRUE(frames_until([&] { return viewport_->popups().empty(); }));
}

TEST_F(SidePanelWindow, MirroredExpanderAndLeafExpanderCell) {
  look("classic", false);
  ASSERT_TRUE(focus());
  rtl_ = true;
  panel_frame();
  // In a right-to-left layout the expander cell is mirrored too.
  xdotool(fmt::format("mousemove {} {} click 1", width() - 19, int(k_row0 + 16 + 8)));
  ASSERT_TRUE(frames_until([&] { return app_->unfinished_open; }));
  rtl_ = false;
  panel_frame();
  // Unfinished's categories now sit between it and Finished; the queues
  // follow. The expander cell of a leaf (the first queue) selects it.
  const std::size_t rows_before_queues = 1 + 1 + model::visible_categories().size() + 1 + 1;
  xdotool(fmt::format("mousemove 19 {} click 1", int(k_row0 + 16 * rows_before_queues + 8)));
  ASSERT_TRUE(frames_until([&] { return app_->settings.view == DownloadsView::queue_at(0); }));
}

TEST_F(SidePanelWindow, SplitterSetsTheWidthAndTheWheelScrolls) {
  look("classic", false);
  ASSERT_TRUE(focus());
  app_->settings.branches = {true, true, true, true};
  panel_frame();
  // The splitter is the 4 points right of the panel (6 + 210).
  xdotool("mousemove 218 120 mousedown 1");
  for (int i = 0; i < 3; ++i)
    panel_frame();
  xdotool("mousemove 200 120");
  ASSERT_TRUE(frames_until([&] { return app_->settings.categories_width == 192; }));
  app_->list_dirty = false;
  xdotool("mouseup 1");
  ASSERT_TRUE(frames_until([&] { return app_->list_dirty; }));
  // Every branch open: more rows than the tree shows, so the wheel scrolls
  // by the desktop's lines per notch.
  xdotool("mousemove 90 150 click 5");
  ASSERT_TRUE(frames_until([&] { return state_.scroll_y > 0; }));
  EXPECT_EQ(state_.scroll_y, winui::wheel_lines_per_notch());
}

TEST_F(SidePanelWindow, ShiftF10OpensTheSelectedRowsMenu) {
  look("classic", false);
  ASSERT_TRUE(focus());
  panel_frame();
  xdotool(fmt::format("mousemove 90 {} click 1", int(k_row0 + 16 * 2 + 8))); // Finished
  ASSERT_TRUE(frames_until([&] { return app_->settings.view == DownloadsView::finished(); }));
  // Shift is held across frames, as a person holds it.
  xdotool("mousemove 300 280 keydown shift");
  for (int i = 0; i < 3; ++i)
    panel_frame();
  xdotool("key F10");
  const bool opened = frames_until([&] { return menus_.request.kind == MenuKind::tree; });
  xdotool("keyup shift");
  ASSERT_TRUE(opened);
  EXPECT_EQ(menus_.request.tree.view, DownloadsView::finished());
  // At the row's left + 24 and its bottom.
  EXPECT_EQ(menus_.request.x, 8 + 24);
  EXPECT_EQ(menus_.request.y, k_row0 + 16 * 3);
  xdotool("key Escape");
  ASSERT_TRUE(frames_until([&] { return menus_.request.kind == MenuKind::none; }));
}

// A screen reader reads each row's depth (the queues under their header
// one deeper), and its request to show a row's context menu opens that
// row's menu where Shift+F10 would.
TEST_F(SidePanelWindow, AScreenReaderReadsRowLevelsAndOpensARowsMenu) {
  look("classic", false);
  viewport_->capture_popups(true);
  pointer(-1, -1);
  panel_frame();
  panel_frame();
  std::vector<std::pair<std::string, std::size_t>> levels;
  ImGuiID own_queue = 0;
  for (const winui::AccessNode& n : winui::access_tree(*window_->context()))
    if (n.role == winui::AccessRole::treeitem) {
      levels.emplace_back(n.label, n.level.value_or(0));
      EXPECT_TRUE(n.context_menu) << n.label;
      if (n.label == app_->queues[2].name)
        own_queue = n.id;
    }
  ASSERT_EQ(levels.size(), 7U);
  for (std::size_t i = 0; i < levels.size(); ++i)
    EXPECT_EQ(levels[i].second, i < 4 ? 1U : 2U) << levels[i].first;
  ASSERT_NE(own_queue, 0U);

  winui::request_access_action(*window_->context(), {winui::AccessAction::show_context_menu, own_queue, {}});
  ASSERT_TRUE(frames_until([&] { return menus_.request.kind == MenuKind::tree; }));
  EXPECT_EQ(menus_.request.tree.view, DownloadsView::queue_at(2));
  EXPECT_EQ(menus_.request.x, 8 + 24);
  EXPECT_EQ(menus_.request.y, k_row0 + 16 * 7);
  ASSERT_TRUE(
      frames_until([&] { return !viewport_->popups().empty() && viewport_->popups().front()->captured; }));
  for (int i = 0; i < 4; ++i)
    panel_frame();
  test::check_panel_screen(*viewport_->popups().front()->captured, "panel_queue_menu_by_reader");
}

TEST_F(SidePanelWindow, TabTogglesThePanelsFocusAndHandsItToTheList) {
  look("classic", false);
  ASSERT_TRUE(focus());
  bool list_asked = false;
  const auto tab_frames = [&] {
    for (int i = 0; i < 3; ++i)
      frame([&] {
        const SidePanelResult result =
            draw_side_panel(*app_, state_, {6, 8, float(width()), float(height()) - 8});
        list_asked = list_asked || result.list_takes_focus;
        if (result.command)
          app::run_command(*app_, *result.command);
      });
  };
  tab_frames();
  ASSERT_FALSE(state_.focused);
  xdotool("key Tab");
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        tab_frames();
        return state_.focused;
      },
      20s));
  EXPECT_FALSE(list_asked);
  // Focused, Down moves the selection; Tab again gives the list the focus.
  xdotool("key Down");
  ASSERT_TRUE(frames_until([&] { return app_->settings.view == DownloadsView::unfinished(); }));
  xdotool("key Tab");
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        tab_frames();
        return !state_.focused;
      },
      20s));
  EXPECT_TRUE(list_asked);
}

TEST_F(SidePanelWindow, CloseButtonHidesThePanel) {
  look("classic", false);
  ASSERT_TRUE(focus());
  panel_frame();
  // The close button: 16 x 15 at (panel right - 19, panel top + 2); the panel is 210 wide.
  xdotool("mousemove 205 17 click 1");
  ASSERT_TRUE(frames_until([&] { return !app_->categories_panel_shown; }));
  EXPECT_FALSE(app_->settings.show_categories);
  EXPECT_TRUE(app_->list_dirty);
}

} // namespace
} // namespace tov::main_window
