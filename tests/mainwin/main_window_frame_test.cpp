// Whole frames of the main window drawn into a native window by hand: what
// the frame itself decides between its regions (the selection after a change
// of what is shown, where the list then stands, which rows Select All and a
// removal work on, which one command a frame carries out, the window's own
// shortcuts, the toolbar's drop-down arrows and the shell's buttons).

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <iterator>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "app/core/actions/remove.hpp"
#include "app/core/app/commands.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/host/fonts.hpp"
#include "app/mainwin/main_window.hpp"
#include "app/mainwin/overflow_menu.hpp"
#include "app/mainwin/shell_cards.hpp"
#include "app/mainwin/toolbar.hpp"
#include "app/winui/access.hpp"
#include "app/winui/text.hpp"
#include "base/log.hpp"
#include "mainwin/panels_fixture.hpp"

namespace tov::main_window::test {
namespace {

using model::DownloadStatus;
using settings::DownloadsView;

class MainWindowFrame : public PanelWindow {
protected:
  int width() const override { return 720; }
  int height() const override { return 460; }
  void SetUp() override {
    PanelWindow::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    // A list longer than the window: the fixture's, then many waiting ones.
    for (std::uint64_t id = 100; id < 180; ++id) {
      auto item = app::test::plain_item(id);
      item.file_name = fmt::format("waiting-{}.bin", id);
      item.status = DownloadStatus::queued;
      app_->items.push_back(std::move(item));
    }
    app_->settings.kestrun_workspace = true;
    look("kestrun", false);
    connect_list(*app_, state_);
  }
  void TearDown() override {
    if (app_)
      disconnect_list(*app_);
    PanelWindow::TearDown();
  }
  void frames(int count = 3) {
    for (int i = 0; i < count; ++i)
      frame([&] { draw_main_window(*app_, state_, *window_); });
  }
  std::vector<std::uint64_t> shown() {
    const auto ids = shown_ids(*app_, state_.list_view);
    return {ids.begin(), ids.end()};
  }
  float offset() { return state_.list_view.current().columns.vertical_offset; }

  // The commands carried out while `run` runs, as the program logs them
  // ("Find", "Remove"...).
  static std::vector<std::string> commands_during(const std::function<void()>& run) {
    auto logger = log::logger("tolvane::app");
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    sink->set_pattern("%v");
    const auto level = logger->level();
    logger->sinks().push_back(sink);
    logger->set_level(spdlog::level::info);
    run();
    logger->sinks().pop_back();
    logger->set_level(level);
    std::vector<std::string> commands;
    for (const std::string& line : sink->last_formatted())
      if (line.starts_with("command "))
        commands.push_back(line.substr(8, line.find_last_not_of("\r\n") - 7));
    return commands;
  }
  // A quick tap of `keys` together (modifiers first) through the window's
  // own key handling, then frames; the commands they carried out.
  std::vector<std::string> tap(std::initializer_list<int> keys) {
    GLFWwindow* glfw = window_->glfw();
    const GLFWkeyfun on_key = glfwSetKeyCallback(glfw, nullptr);
    glfwSetKeyCallback(glfw, on_key);
    return commands_during([&] {
      int mods = 0;
      for (int key : keys) {
        on_key(glfw, key, 0, GLFW_PRESS, mods);
        mods |= modifier_bit(key);
      }
      for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) {
        on_key(glfw, *key, 0, GLFW_RELEASE, mods);
        mods &= ~modifier_bit(*key);
      }
      frames(3);
    });
  }
  ImGuiID node_named(std::string_view label) const {
    for (const auto& n : winui::access_tree(*window_->context()))
      if (n.label == label)
        return n.id;
    return 0;
  }
  static int modifier_bit(int key) {
    switch (key) {
    case GLFW_KEY_LEFT_CONTROL:
      return GLFW_MOD_CONTROL;
    case GLFW_KEY_LEFT_SHIFT:
      return GLFW_MOD_SHIFT;
    case GLFW_KEY_LEFT_ALT:
      return GLFW_MOD_ALT;
    default:
      return 0;
    }
  }

  MainWindow state_;
};

TEST_F(MainWindowFrame, AChangeOfViewBringsTheOneSelectedDownloadIntoView) {
  frames();
  ASSERT_EQ(state_.look, MainWindowLook::workspace);
  EXPECT_EQ(offset(), 0);
  // A waiting download far down the list is chosen, then the view changes
  // to the unfinished ones, which still hold it.
  list::select_only(app_->selection, 170);
  app_->settings.view = DownloadsView::unfinished();
  frames();
  ASSERT_EQ(app_->selection.ids, (std::vector<std::uint64_t>{170}));
  const auto ids = shown();
  const auto at = std::ranges::find(ids, std::uint64_t{170});
  ASSERT_NE(at, ids.end());
  const float row_h = winui::size(theme::Size::list_row);
  const float top = float(at - ids.begin()) * row_h;
  EXPECT_GT(offset(), 0) << "the list moved down to the chosen row";
  EXPECT_LE(offset(), top);
  EXPECT_GE(offset() + state_.layout.list.height(), top + row_h);
}

TEST_F(MainWindowFrame, AChangeOfTabWithNothingSelectedSelectsTheFirstDownloadItShows) {
  frames();
  app_->selection = {};
  // As a click on the "Finished" chip does.
  state_.status_filter = 3;
  state_.selection_refresh = true;
  frames();
  const auto ids = shown();
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(app_->selection.ids, (std::vector<std::uint64_t>{ids.front()}));
  const model::Item* first = app_->find(ids.front());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->status, DownloadStatus::complete) << "the first of the tab, not of the whole view";
  EXPECT_EQ(offset(), 0);
}

TEST_F(MainWindowFrame, AMenuChoiceReplacesTheCommandARegionFiledInTheSameFrame) {
  app_->window_requests.set_window(true);
  frames();
  state_.request_menu({.kind = MenuKind::view, .x = 100, .y = 100});
  const auto node_of = [](ImGuiContext& context, std::string_view label) -> ImGuiID {
    for (const auto& n : winui::access_tree(context))
      if (n.label == label)
        return n.id;
    return 0;
  };
  ImGuiID finished = 0;
  viewport::NativeWindow* popup = nullptr;
  for (int i = 0; i < 20 && !finished; ++i) {
    frames(1);
    popup = viewport_->popups().empty() ? nullptr : viewport_->popups().front().get();
    finished = popup ? node_of(*popup->context(), "Finished") : 0;
  }
  ASSERT_NE(finished, 0U) << "the view menu is shown";
  const ImGuiID add = node_of(*window_->context(), "Add new download");
  ASSERT_NE(add, 0U);
  // In one frame: the header's button files "Add new download", and the
  // menu's "Finished" is chosen.
  winui::request_access_action(*window_->context(), {winui::AccessAction::click, add, {}});
  winui::request_access_action(*popup->context(), {winui::AccessAction::click, finished, {}});
  frames(2);
  EXPECT_EQ(app_->settings.view, DownloadsView::finished()) << "the menu's choice is carried out";
  std::vector<std::string> to_windows;
  for (app::WindowRequest& request : app_->window_requests.take())
    if (const auto* window = std::get_if<app::CommandWindow>(&request))
      to_windows.push_back(text_form(window->command));
  EXPECT_TRUE(to_windows.empty()) << "and only it: " << (to_windows.empty() ? "" : to_windows.front());
}

// What the list hides by its workspace tab, its search or a column filter
// stays out of Select All, and a removal never leaves a hidden row
// selected: the App asks the list itself which rows it shows.
TEST_F(MainWindowFrame, SelectAllAndTheSelectionAfterARemovalKeepToTheRowsShown) {
  struct Case {
    const char* name;
    std::uint8_t tab;
    std::string search;
    std::optional<list::ColumnFilter> file_name_filter;
  };
  const Case cases[] = {
      {"search", 0, "5.bin", std::nullopt},
      {"tab", 3, "", std::nullopt},
      {"column filter", 0, "", list::TextFilter{"5.BIN"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_.status_filter = c.tab;
    state_.search_text = c.search;
    state_.list_view.current().filters = list::no_filters();
    frames(1); // the workspace's own list state is in use from here on
    if (c.file_name_filter)
      state_.list_view.current().filters[0] = *c.file_name_filter;
    frames();
    const auto ids = shown();
    ASSERT_GE(ids.size(), 2U);
    ASSERT_LT(ids.size(), app_->items.size()) << "the filter hides some downloads";

    app::run_command(*app_, app::command::SelectAll{});
    EXPECT_EQ(app_->selection.ids, ids) << "only the downloads shown";

    // The first shown download goes; in the whole list a hidden one follows
    // it, in the list shown the second shown one does.
    const std::uint64_t first = ids[0], second = ids[1];
    const auto at = std::ranges::find(app_->items, first, &model::Item::id);
    ASSERT_NE(at + 1, app_->items.end());
    ASSERT_EQ(std::ranges::find(ids, (at + 1)->id), ids.end()) << "a hidden download follows it";
    list::select_only(app_->selection, first);
    const std::uint64_t removed[] = {first};
    app::remove_downloads(*app_, removed, app::DeleteFiles::no);
    EXPECT_EQ(app_->selection.ids, (std::vector<std::uint64_t>{second}));
    frames();
    EXPECT_EQ(app_->selection.ids, (std::vector<std::uint64_t>{second})) << "and the list keeps it";
  }
}

// The window's own shortcuts, each filing its one command for the
// selection; the first of Ctrl+F, F3, Ctrl+N, Ctrl+M or F2 wins a frame.
TEST_F(MainWindowFrame, GlobalShortcutsFileTheirCommands) {
  constexpr int ctrl = GLFW_KEY_LEFT_CONTROL, shift = GLFW_KEY_LEFT_SHIFT, alt = GLFW_KEY_LEFT_ALT;
  struct Case {
    const char* name;
    std::initializer_list<int> keys;
    std::vector<std::string> commands;
  };
  const Case cases[] = {
      {"Ctrl+F", {ctrl, GLFW_KEY_F}, {"Find"}},
      {"F3", {GLFW_KEY_F3}, {"FindNext"}},
      {"Shift+F3", {shift, GLFW_KEY_F3}, {}},
      {"Ctrl+N", {ctrl, GLFW_KEY_N}, {"AddUrl"}},
      {"Ctrl+M", {ctrl, GLFW_KEY_M}, {"MoveRename"}},
      {"F2", {GLFW_KEY_F2}, {"MoveRename"}},
      {"Alt+F2", {alt, GLFW_KEY_F2}, {}},
      {"Delete", {GLFW_KEY_DELETE}, {"Remove"}},
      {"Shift+Delete", {shift, GLFW_KEY_DELETE}, {"RemoveWithFiles"}},
      {"Ctrl+Shift+Delete", {ctrl, shift, GLFW_KEY_DELETE}, {}},
      {"Ctrl+N with Ctrl+F", {ctrl, GLFW_KEY_N, GLFW_KEY_F}, {"Find"}},
      {"F2 with F3", {GLFW_KEY_F2, GLFW_KEY_F3}, {"FindNext"}},
  };
  frames();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app_->selection = {}; // nothing to act on: the commands change nothing
    EXPECT_EQ(tap(c.keys), c.commands);
  }
}

// In the search field the first four still work; Delete is the field's.
// While a menu is open none of them does.
TEST_F(MainWindowFrame, GlobalShortcutsInATextFieldAndUnderAMenu) {
  frames();
  app_->selection = {};
  // A click into the field, as the user gives it the keyboard.
  const auto field = [&]() -> std::optional<winui::AccessNode> {
    for (const auto& n : winui::access_tree(*window_->context()))
      if (n.label == "Search file names")
        return n;
    return std::nullopt;
  };
  ASSERT_TRUE(field());
  const winui::Rect box = field()->rect;
  pointer((box.left + box.right) / 2, (box.top + box.bottom) / 2);
  frames(1);
  window_->input.pressed[0] = window_->input.down[0] = true;
  frames(1);
  window_->input.down[0] = false;
  frames(2);
  ASSERT_TRUE(field() && field()->focused) << "the search field has the keyboard";
  EXPECT_EQ(tap({GLFW_KEY_LEFT_CONTROL, GLFW_KEY_N}), std::vector<std::string>{"AddUrl"});
  EXPECT_EQ(tap({GLFW_KEY_DELETE}), std::vector<std::string>{}) << "Delete edits the field";
  EXPECT_EQ(tap({GLFW_KEY_LEFT_SHIFT, GLFW_KEY_DELETE}), std::vector<std::string>{});

  state_.request_menu({.kind = MenuKind::view, .x = 100, .y = 100});
  frames(2);
  ASSERT_TRUE(state_.menu_open());
  EXPECT_EQ(tap({GLFW_KEY_LEFT_CONTROL, GLFW_KEY_N}), std::vector<std::string>{});
  EXPECT_EQ(tap({GLFW_KEY_F3}), std::vector<std::string>{});
  state_.popups.request.kind = MenuKind::none;
  frames(2);

  // The list's own right-click menu is a context menu too.
  state_.list_view.menu = ListMenu{.serial = 900, .at = ImVec2(100, 200)};
  frames(2);
  ASSERT_TRUE(state_.list_view.menu) << "the list's menu stays open";
  EXPECT_EQ(tap({GLFW_KEY_LEFT_CONTROL, GLFW_KEY_N}), std::vector<std::string>{});
  EXPECT_EQ(tap({GLFW_KEY_F3}), std::vector<std::string>{});
}

// Alt going down closes a column's choice filter, a popup the menu bar's
// keys do not wait for; Alt alone then opens the first menu.
TEST_F(MainWindowFrame, AltClosesAColumnsChoiceFilter) {
  frames();
  state_.list_view.popup = FilterPopup{3, 100, 200, 0};
  frames(2);
  ASSERT_TRUE(state_.list_view.popup) << "the Status filter is open";
  (void)tap({GLFW_KEY_LEFT_ALT});
  EXPECT_FALSE(state_.list_view.popup) << "closed by Alt";
  EXPECT_EQ(state_.menu.keyboard_menu, std::optional<std::size_t>(0));
}

// The classic toolbar's split buttons: a click on the arrow asks for the
// button's drop-down menu, even while the button itself is disabled; a click
// on a disabled button's main part does nothing.
class ToolbarFrame : public MainWindowFrame {
protected:
  int width() const override { return 1100; } // every button at its full width
  void SetUp() override {
    MainWindowFrame::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    app_->settings.kestrun_workspace = false;
    look("classic", false);
    app_->set_queue_running(0, true); // Start Queue disabled, Stop Queue enabled
    frames();
    ASSERT_EQ(state_.look, MainWindowLook::classic);
  }
  // The left edge and the main part's width of each button, as the toolbar
  // lays them out (inside a frame: the text is measured there).
  std::vector<std::pair<float, float>> buttons_of_frame() const {
    static constexpr std::string_view k_labels[] = {"Add URL",   "Add Torrent", "Resume",           "Stop",
                                                    "Stop All",  "Delete",      "Delete Completed", "Options",
                                                    "Scheduler", "Start Queue", "Stop Queue"};
    std::array<float, k_toolbar_buttons> natural{};
    for (std::size_t i = 0; i < k_toolbar_buttons; ++i)
      natural[i] = std::round(winui::layout_text(winui::dialog_font(), k_labels[i])) + 12;
    const auto widths = toolbar_widths(natural, float(width()));
    std::vector<std::pair<float, float>> out;
    float x = 0;
    for (std::size_t i = 0; i < k_toolbar_buttons; ++i) {
      out.emplace_back(x, widths[i]);
      x += widths[i] + (toolbar_split(i) ? 15 : 0);
    }
    return out;
  }
  // A press and release of the left button at (x, y); the commands run.
  std::vector<std::string> click_at(float x, float y) {
    state_.popups.request.kind = MenuKind::none;
    return commands_during([&] {
      pointer(x, y);
      frames(1);
      window_->input.pressed[0] = window_->input.down[0] = true;
      frames(1);
      window_->input.down[0] = false;
      frames(1);
    });
  }
};

TEST_F(ToolbarFrame, SplitArrowsOpenTheirMenusEvenWhenTheButtonIsDisabled) {
  const float CT = state_.layout.content_top;
  std::vector<std::pair<float, float>> at;
  frame([&] { at = buttons_of_frame(); });
  struct Case {
    const char* name;
    std::size_t button;
    bool on_arrow;
    MenuKind menu;
    bool start;
    std::vector<std::string> commands;
  };
  const Case cases[] = {
      {"Add Torrent's arrow", 1, true, MenuKind::torrent, false, {}},
      {"disabled Start Queue's arrow", 9, true, MenuKind::queue, true, {}},
      {"Stop Queue's arrow", 10, true, MenuKind::queue, false, {}},
      {"disabled Start Queue itself", 9, false, MenuKind::none, false, {}},
      {"Stop Queue itself", 10, false, MenuKind::none, false, {"StopQueue(0)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [left, w] = at[c.button];
    const float x = c.on_arrow ? left + w + 7 : left + w / 2;
    const auto commands = click_at(x, CT + 50);
    EXPECT_EQ(state_.popups.request.kind, c.menu);
    if (c.menu != MenuKind::none) {
      EXPECT_EQ(state_.popups.request.start, c.start);
      EXPECT_EQ(state_.popups.request.x, left) << "under the button's left edge";
      EXPECT_EQ(state_.popups.request.y, CT + 85);
    }
    EXPECT_EQ(commands, c.commands);
  }
}

// Right to left the buttons run from the right edge, each icon over its own
// label: a button's icon stands at the mirror of its left-to-right place,
// drawn the same (an icon is not flipped).
TEST_F(ToolbarFrame, RightToLeftEachIconStandsAtItsButtonsMirroredPlace) {
  const float CT = state_.layout.content_top;
  std::vector<std::pair<float, float>> at;
  frame([&] { at = buttons_of_frame(); });
  const auto draw = [&] { (void)draw_toolbar(*app_, CT, 0, float(width())); };
  pointer(-1, -1);
  const text::RgbaImage ltr = shoot(draw, false);
  const text::RgbaImage rtl = shoot(draw, true);
  for (std::size_t button : {0U, 4U, 7U}) {
    SCOPED_TRACE(button);
    const auto [left, w] = at[button];
    const int from = static_cast<int>(std::floor(left + w / 2 - 16));
    const int mirrored = static_cast<int>(std::floor(float(width()) - (left + w / 2 + 16)));
    int differing = 0, inked = 0;
    for (int y = static_cast<int>(CT + 30); y < static_cast<int>(CT + 61); ++y)
      for (int dx = 0; dx < 32; ++dx) {
        const theme::Color a = ltr.at(from + dx, y), b = rtl.at(mirrored + dx, y);
        differing += std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}) > 24;
        inked += a != ltr.at(0, y);
      }
    EXPECT_GT(inked, 20) << "an icon is drawn there left to right";
    EXPECT_LE(differing, 8) << "the same icon at the mirrored place";
  }
}

// At the window's least width (600 points): the classic toolbar shows the
// buttons that fit and a "»" button whose menu holds the others; the
// shell's header keeps its menu titles clear of its icon buttons, and its
// chips end with a "»" chip whose menu holds the chips left out.
class NarrowFrame : public MainWindowFrame {
protected:
  int width() const override { return 600; }
  int height() const override { return 460; }
  // Asks for the "»" button's menu as assistive technology would click it.
  ContextMenuRequest overflow_request() {
    state_.popups.request.kind = MenuKind::none;
    const ImGuiID more = node_named("More buttons");
    EXPECT_NE(more, 0U) << "no \u00bb button";
    winui::request_access_action(*window_->context(), {winui::AccessAction::click, more, {}});
    frames(1);
    ContextMenuRequest request = state_.popups.request;
    state_.popups.request.kind = MenuKind::none;
    frames(2);
    return request;
  }
  static std::vector<std::string> labels(const app::CommandMenu& menu) {
    std::vector<std::string> out;
    for (const auto& e : menu.entries)
      out.emplace_back(e.label);
    return out;
  }
};

TEST_F(NarrowFrame, TheToolbarsButtonsThatDoNotFitAreInTheOverflowMenu) {
  app_->settings.kestrun_workspace = false;
  look("classic", false);
  app_->set_queue_running(0, true);
  frames();
  ASSERT_EQ(state_.look, MainWindowLook::classic);
  check_panel_screen(last_, "main_window_classic_600");
  // Every button at its least 66 points, the split ones 15 more: eight fit
  // before the 28-point "»" button.
  const ContextMenuRequest request = overflow_request();
  EXPECT_EQ(request.kind, MenuKind::overflow);
  EXPECT_EQ(request.row, OverflowRow::toolbar);
  EXPECT_EQ(request.first_hidden, 8U);
  EXPECT_EQ(request.y, state_.layout.content_top + 85);
  const app::CommandMenu menu = overflow_menu(*app_, request.row, request.first_hidden);
  EXPECT_EQ(labels(menu), (std::vector<std::string>{"Scheduler", "Start Queue", "Stop Queue"}));
  ASSERT_EQ(menu.entries.size(), 3U);
  EXPECT_FALSE(menu.entries[1].enabled) << "the first queue runs";
  EXPECT_TRUE(menu.entries[2].enabled);
  EXPECT_EQ(menu.command(menu.entries[2].action), app::UiCommand(app::command::StopQueue{0}));
}

TEST_F(NarrowFrame, TheShellHeaderKeepsItsTitlesClearAndItsChipsOverflow) {
  look("oressa", false);
  frames();
  ASSERT_EQ(state_.look, MainWindowLook::shell);
  check_panel_screen(last_, "main_window_shell_600");
  // "Help" ends left of the Scheduler button (R - 126), 12 points clear.
  EXPECT_LE(state_.layout.menu_row.right, 600 - 126 - 12);
  const ContextMenuRequest request = overflow_request();
  EXPECT_EQ(request.kind, MenuKind::overflow);
  EXPECT_EQ(request.row, OverflowRow::chips);
  ASSERT_GT(request.first_hidden, 0U);
  ASSERT_LT(request.first_hidden, k_hero_chips);
  const app::CommandMenu menu = overflow_menu(*app_, request.row, request.first_hidden);
  const auto chips = hero_chips(*app_);
  ASSERT_EQ(menu.entries.size(), k_hero_chips - request.first_hidden);
  for (std::size_t i = 0; i < menu.entries.size(); ++i)
    EXPECT_EQ(menu.entries[i].label, chips[request.first_hidden + i].label);
  EXPECT_EQ(menu.command(menu.entries.back().action), app::UiCommand(app::command::Scheduler{}));
}

// The shell look's buttons: the first action of a frame decides, except
// that the view picker only opens its menu and lets the next one decide.
class ShellFrame : public MainWindowFrame {
protected:
  int width() const override { return 1100; }
  int height() const override { return 720; }
  void SetUp() override {
    MainWindowFrame::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    look("oressa", false);
    app_->selection.ids = {1}; // running: its card offers Stop
    frames();
    ASSERT_EQ(state_.look, MainWindowLook::shell);
  }
  // Clicks the buttons named `labels` in one frame; the commands carried
  // out, and whether the view menu was asked for.
  std::pair<std::vector<std::string>, bool> click_together(std::vector<std::string_view> labels) {
    state_.popups.request.kind = MenuKind::none;
    const auto before = state_.popups.request.generation;
    for (std::string_view label : labels) {
      const ImGuiID id = node_named(label);
      EXPECT_NE(id, 0U) << label;
      winui::request_access_action(*window_->context(), {winui::AccessAction::click, id, {}});
    }
    auto commands = commands_during([&] { frames(1); });
    const bool menu =
        state_.popups.request.generation != before && state_.popups.request.kind == MenuKind::view;
    state_.popups.request.kind = MenuKind::none;
    frames(2);
    return {commands, menu};
  }
};

TEST_F(ShellFrame, TheViewPickerOpensItsMenuAndTheNextButtonDecides) {
  using Commands = std::vector<std::string>;
  // The picker alone: its menu, no command.
  EXPECT_EQ(click_together({"Categories and queues"}), std::pair(Commands{}, true));
  // The picker, then the chosen download's Stop in the same frame: both.
  EXPECT_EQ(click_together({"Categories and queues", "Stop"}), std::pair(Commands{"Stop"}, true));
  // The header's Options comes before the picker: it alone decides.
  EXPECT_EQ(click_together({"Options", "Categories and queues"}), std::pair(Commands{"Options"}, false));
}

} // namespace
} // namespace tov::main_window::test
