// The main window driven through XTEST on a private X server, in the
// program's own frame step: the keys keep reaching the list after the look
// changed and came back (Down moves the selection, Tab goes to the panel,
// Shift+F10 opens the list's menu), not after a press elsewhere in the
// window, which keeps the selection for the toolbar's buttons, and
// "Reset columns" from the header's
// menu shows the list from its first column again. The window's pictures
// are kept as test output.
#include <fmt/format.h>

#include "app/app_support.hpp"
#include "app/chrome/title_bar.hpp"
#include "app/core/actions/find.hpp"
#include "app/dialogs/confirm_delete/confirm_delete.hpp"
#include "app/dialogs/routine/frame/window.hpp"
#include "mainwin/dialog_driver.hpp"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include "support/window_picture.hpp"

namespace tov::app {
namespace {

class MainWindowKeys : public tov::test::DialogDriver {
protected:
  void SetUp() override {
    tov::test::DialogDriver::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    start({});
    for (std::uint64_t id = 1; id <= 6; ++id) {
      model::Item item = test::plain_item(id);
      item.file_name = fmt::format("file-{}.bin", id);
      app_->items.push_back(item);
    }
    // The design look brings the downloads workspace, whose list is another.
    app_->settings.kestrun_workspace = true;
    install(k_looks[0]);
    glfwFocusWindow(window_->glfw());
    ASSERT_TRUE(steps_until([&] { return glfwGetWindowAttrib(window_->glfw(), GLFW_FOCUSED) == GLFW_TRUE; }));
  }
  main_window::MainWindow& main() { return windows_->main_window; }
  // A click at the window's point (x, y).
  void click_main(float x, float y, int button = 1) {
    int left = 0, top = 0;
    glfwGetWindowPos(window_->glfw(), &left, &top);
    xvfb_.xdotool(fmt::format("mousemove {} {} click {}", left + int(x), top + int(y), button));
    for (int i = 0; i < 3; ++i)
      step();
  }
  // The window as the screen shows it, kept as test output.
  void keep_main(const std::string& file) {
    for (int i = 0; i < 3; ++i)
      step();
    const auto picture = tov::test::window_picture(*xvfb_.display(), glfwGetX11Window(window_->glfw()));
    ASSERT_TRUE(picture);
    (void)tov::test::keep_picture(*picture, file);
  }
  // A point on the first row, and on the header, of the list shown now.
  ImVec2 first_row() const {
    const winui::Rect list = windows_->main_window.layout.list;
    return {list.left + 60, list.top + 32};
  }
  ImVec2 header() const {
    const winui::Rect list = windows_->main_window.layout.list;
    return {list.left + 60, list.top + 10};
  }
};

TEST_F(MainWindowKeys, TheKeysReachTheListAfterTheLookChangedAndCameBack) {
  const ImVec2 row = first_row();
  click_main(row.x, row.y);
  ASSERT_TRUE(app_->selection.focus) << "the click selected no row";
  // Tab to the panel and back to the list.
  if (app_->categories_panel_shown) {
    keys("Tab");
    keys("Tab");
  }
  const std::uint64_t clicked = *app_->selection.focus;
  install(k_looks[2]); // the design look, as the View menu puts it in
  ASSERT_TRUE(app_->workspace);
  keep_main("main_window_keys_design");
  install(k_looks[0]);
  ASSERT_FALSE(app_->workspace);
  // A look that draws its own title bar, and back.
  install({"luna", "luna", false});
  keep_main("main_window_keys_luna");
  install(k_looks[0]);
  // The zoom up and back, and a window opened and closed.
  keys("ctrl+plus");
  keys("ctrl+0");
  open(command::About{}, "about");
  keys("Escape");
  ASSERT_TRUE(closed("about"));
  glfwFocusWindow(window_->glfw());
  ASSERT_TRUE(steps_until([&] { return glfwGetWindowAttrib(window_->glfw(), GLFW_FOCUSED) == GLFW_TRUE; }));
  keep_main("main_window_keys_classic_again");
  keys("Down");
  EXPECT_TRUE(steps_until([&] { return app_->selection.focus && *app_->selection.focus != clicked; }))
      << "Down reached nothing";
  keys("shift+F10");
  EXPECT_TRUE(steps_until([&] { return main().menu_open(); })) << "Shift+F10 opened no menu";
  keep_main("main_window_keys_menu");
  keys("Escape");
  EXPECT_TRUE(steps_until([&] { return !main().menu_open(); }));
  if (app_->categories_panel_shown) {
    keys("Tab");
    EXPECT_TRUE(steps_until([&] { return main().side_panel.focused; })) << "Tab reached nothing";
  }
}

// A click in the pane beside the list (the workspace's details pane) takes
// the keys from the list: Down then moves
// nothing behind the pane, until a click on a row gives them back.
TEST_F(MainWindowKeys, AClickInThePaneBesideTheListTakesItsKeys) {
  for (const Look& look :
       {Look{"workspace_light", "kestrun", false}, Look{"workspace_dark", "kestrun", true}}) {
    SCOPED_TRACE(look.name);
    install(look);
    for (int i = 0; i < 3; ++i)
      step();
    const main_window::FrameLayout& layout = main().layout;
    ASSERT_TRUE(layout.details) << "no pane beside the list";
    const ImVec2 row = first_row();
    click_main(row.x, row.y);
    ASSERT_TRUE(app_->selection.focus) << "the click selected no row";
    keys("Down");
    const std::uint64_t moved = *app_->selection.focus;
    // The pane's lower corner, away from its button and texts.
    click_main(layout.details->left + 6, layout.details->bottom - 6);
    EXPECT_TRUE(steps_until([&] { return !main().list_view.active; })) << "the press left the list its keys";
    keys("Down");
    for (int i = 0; i < 5; ++i)
      step();
    EXPECT_EQ(app_->selection.focus, std::optional<std::uint64_t>(moved))
        << "Down moved the list behind the pane";
    keep_main(fmt::format("main_window_keys_after_pane_{}", look.name));
    // Another row: a second click on the first would be a double click.
    click_main(row.x, row.y + 3 * winui::size(theme::Size::list_row));
    ASSERT_TRUE(steps_until([&] { return main().list_view.active && app_->selection.focus != moved; }));
    const std::uint64_t first = *app_->selection.focus;
    keys("Down");
    EXPECT_TRUE(steps_until([&] { return app_->selection.focus && *app_->selection.focus != first; }))
        << "a click on a row gave the list no keys back";
  }
}

// A press anywhere in the window outside the list (a disabled toolbar
// button, a menu title whose menu Escape then closes, the status strip)
// takes the keys from the list: Down after each moves nothing, and Shift+F10
// opens no menu of the list's. The selection stays, and a toolbar button
// acts on it (Delete asks about the selected download); a click on a row
// gives the keys back.
TEST_F(MainWindowKeys, APressOutsideTheListTakesItsKeysAndKeepsItsSelection) {
  const ImVec2 row = first_row();
  click_main(row.x, row.y);
  ASSERT_TRUE(app_->selection.focus) << "the click selected no row";
  const std::vector<std::uint64_t> chosen = app_->selection.ids;
  const std::uint64_t focus = *app_->selection.focus;
  const main_window::FrameLayout& layout = main().layout;
  struct Elsewhere {
    const char* what;
    ImVec2 at;
    bool opens_menu;
  };
  const float toolbar_middle = (layout.upper.top + layout.upper.bottom) / 2;
  std::vector<Elsewhere> places = {
      // Stop, disabled while nothing runs.
      {"toolbar_stop", {layout.upper.left + 245, toolbar_middle}, false},
      {"menu_file", {layout.menu_row.left + 14, (layout.menu_row.top + layout.menu_row.bottom) / 2}, true},
  };
  if (layout.status_strip)
    places.push_back(
        {"status_strip",
         {layout.status_strip->right - 40, (layout.status_strip->top + layout.status_strip->bottom) / 2},
         false});
  for (const Elsewhere& place : places) {
    SCOPED_TRACE(place.what);
    click_main(place.at.x, place.at.y);
    if (place.opens_menu) {
      ASSERT_TRUE(steps_until([&] { return main().menu.keyboard_menu || main().menu_open(); }))
          << "the click opened no menu";
      keep_main(fmt::format("main_window_keys_{}_open", place.what));
      keys("Escape");
      ASSERT_TRUE(steps_until([&] { return !main().menu.keyboard_menu && !main().menu_open(); }));
    }
    EXPECT_TRUE(steps_until([&] { return !main().list_view.active; })) << "the press left the list its keys";
    keys("Down");
    for (int i = 0; i < 5; ++i)
      step();
    keep_main(fmt::format("main_window_keys_after_{}", place.what));
    EXPECT_EQ(app_->selection.focus, std::optional<std::uint64_t>(focus)) << "Down moved the list";
    EXPECT_EQ(app_->selection.ids, chosen) << "the press changed the selection";
  }
  keys("shift+F10");
  for (int i = 0; i < 5; ++i)
    step();
  EXPECT_FALSE(main().menu_open()) << "Shift+F10 opened the list's menu";
  // The toolbar's Delete acts on the selected download.
  std::optional<winui::AccessNode> remove;
  for (const winui::AccessNode& node : winui::access_tree(*window_->context()))
    if (node.role == winui::AccessRole::button && node.label == "Delete")
      remove = node;
  ASSERT_TRUE(remove) << "no Delete button on the toolbar";
  dialogs::reset_window_state(dialogs::k_confirm_delete_name);
  click_main((remove->rect.left + remove->rect.right) / 2, (remove->rect.top + remove->rect.bottom) / 2);
  shown(dialogs::k_confirm_delete_name);
  DialogDriver::keep(dialogs::k_confirm_delete_name, "main_window_keys_toolbar_delete_asks");
  keys("Escape");
  EXPECT_TRUE(closed(dialogs::k_confirm_delete_name));
  EXPECT_EQ(app_->items.size(), 6u);
  EXPECT_EQ(app_->selection.ids, chosen);
  // A click on a row gives the keys back.
  glfwFocusWindow(window_->glfw());
  ASSERT_TRUE(steps_until([&] { return glfwGetWindowAttrib(window_->glfw(), GLFW_FOCUSED) == GLFW_TRUE; }));
  click_main(row.x, row.y + winui::size(theme::Size::list_row));
  ASSERT_TRUE(steps_until([&] { return main().list_view.active; }));
  const std::uint64_t clicked = *app_->selection.focus;
  keys("Down");
  EXPECT_TRUE(steps_until([&] { return app_->selection.focus && *app_->selection.focus != clicked; }))
      << "a click on a row gave the list no keys back";
}

TEST_F(MainWindowKeys, ResetColumnsShowsTheListFromItsFirstColumn) {
  const ImVec2 row = first_row();
  click_main(row.x, row.y);
  keep_main("main_window_columns_start");
  // The wheel's sideways turns (buttons 6 and 7) scroll the list right.
  int left = 0, top = 0;
  glfwGetWindowPos(window_->glfw(), &left, &top);
  xvfb_.xdotool(fmt::format("mousemove {} {} click --repeat 8 7", left + int(row.x), top + int(row.y)));
  ASSERT_TRUE(steps_until([&] { return main().list_view.current().columns.horizontal_offset > 0; }))
      << "the list did not scroll sideways";
  keep_main("main_window_columns_scrolled");
  const ImVec2 head = header();
  click_main(head.x, head.y, 3);
  ASSERT_TRUE(steps_until([&] { return main().menu_open(); })) << "the header's menu did not open";
  keys("r"); // Reset columns
  EXPECT_TRUE(steps_until([&] { return !main().menu_open(); }));
  EXPECT_TRUE(steps_until([&] { return main().list_view.current().columns.horizontal_offset == 0; }))
      << "still scrolled by " << main().list_view.current().columns.horizontal_offset;
  keep_main("main_window_columns_reset");
}

// F3 with no search yet opens Find as Ctrl+F does: a Find window already
// open, behind the main window the user went back to, comes to the front
// with the keyboard, so that what the user types next goes into it.
TEST_F(MainWindowKeys, FindNextWithNoSearchBringsTheOpenFindWindowForward) {
  dialogs::reset_window_state("find");
  open(command::Find{}, "find");
  // The user went back to the main window.
  glfwFocusWindow(window_->glfw());
  ASSERT_TRUE(steps_until([&] { return glfwGetWindowAttrib(window_->glfw(), GLFW_FOCUSED) == GLFW_TRUE; }));
  ASSERT_FALSE(app_->last_find);
  keys("F3");
  EXPECT_TRUE(steps_until([&] {
    return glfwGetWindowAttrib(window("find")->glfw(), GLFW_FOCUSED) == GLFW_TRUE;
  })) << "the Find window stayed behind";
  keep_main("main_window_find_next_behind");
  DialogDriver::keep("find", "main_window_find_next_raised");
  type("report");
  auto* state = windows_->dialog_states.find<list::FindState>("find");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->query.text, "report") << "the typed text went elsewhere";
  keys("Escape");
  EXPECT_TRUE(closed("find"));
}

// Delete on a download that is not complete asks with the sentence that it
// is not complete standing on its own first line, the question wrapped
// below it: the first line's ink ends well before the column's right end.
TEST_F(MainWindowKeys, TheNotCompleteQuestionKeepsItsFirstSentenceOnALineOfItsOwn) {
  dialogs::reset_window_state(dialogs::k_confirm_delete_name);
  const ImVec2 row = first_row();
  click_main(row.x, row.y);
  ASSERT_TRUE(app_->selection.focus);
  keys("Delete");
  shown(dialogs::k_confirm_delete_name);
  const text::RgbaImage picture =
      DialogDriver::keep(dialogs::k_confirm_delete_name, "confirm_delete_not_complete");
  ASSERT_GT(picture.height, 30);
  const int bar = chrome::own_title_bar() ? 32 : 0;
  // The rows of the first line (its baseline 21 points down), and the
  // rightmost pixel there that is not the window's fill.
  const theme::Color fill = picture.at(4, bar + 16);
  int right = 0;
  for (int y = bar + 10; y < bar + 24; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const theme::Color c = picture.at(x, y);
      if (std::abs(int(c.r) - int(fill.r)) + std::abs(int(c.g) - int(fill.g)) +
              std::abs(int(c.b) - int(fill.b)) >
          90)
        right = std::max(right, x);
    }
  EXPECT_GT(right, 100) << "no first line";
  EXPECT_LT(right, 260) << "the first line runs on past its sentence";
  keys("Escape");
  EXPECT_TRUE(closed(dialogs::k_confirm_delete_name));
  EXPECT_EQ(app_->items.size(), 6u);
}

} // namespace
} // namespace tov::app
