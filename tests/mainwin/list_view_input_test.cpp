// The downloads list driven through the X server with xdotool, as a person
// drives it: clicks, Shift and Ctrl clicks and the keyboard select rows; a
// click on a header sorts; the funnel opens the filter popup, whose choices
// filter the rows; a double click opens a finished download's properties; a
// right click opens the download menu as a window of its own, whose "Stop
// Download" stops the running download through the application object; the
// wheel scrolls.

#include <chrono>
#include <regex>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "app/core/app/commands.hpp"
#include "app/core/app/logic_step.hpp"
#include "app/mainwin/context_menu.hpp"
#include "app/mainwin/list_geometry.hpp"
#include "app/winui/access.hpp"
#include "app/winui/menu_window.hpp"
#include "list_fixture.hpp"
#include "support/command_output.hpp"
#include "support/env_guard.hpp"
#include "support/x_viewport.hpp"

namespace tov::main_window::test {
namespace {

using namespace std::chrono_literals;

int field(const std::string& info, std::string_view key) {
  const auto at = info.find(key);
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + key.size());
}

class ListInput : public ListWindow {
protected:
  void SetUp() override {
    ListWindow::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    look("classic", false);
    app_->window_requests.set_window(true);
    frame();
  }
  // The downloads whose properties window was asked for so far.
  const std::vector<std::uint64_t>& properties_asked() {
    for (app::WindowRequest& request : app_->window_requests.take())
      if (const auto* window = std::get_if<app::CommandWindow>(&request);
          window && window->command.is<app::command::Properties>() && window->download)
        properties_asked_.push_back(*window->download);
    return properties_asked_;
  }
  std::vector<std::uint64_t> properties_asked_;

  void xdotool(const std::string& args) const { xvfb_.xdotool(args); }
  std::string x(const std::string& tool, const std::string& args) const {
    return tov::test::output_of(fmt::format("{} -display {} {} 2>&1", tool, *xvfb_.display(), args));
  }
  // Frames until `done` holds; false after 20 s.
  bool frames_until(const std::function<bool()>& done) {
    return tov::test::frames_until([&] { frame(); }, done, 20s);
  }
  // A few frames, for input that changes nothing a test can wait for.
  void settle() {
    for (int i = 0; i < 4; ++i)
      frame();
  }

  float row_h() const { return winui::size(theme::Size::list_row); }
  float header_h() const { return winui::size(theme::Size::list_header); }
  // The middle of a row's File Name cell, in the window's (= the screen's) points.
  std::pair<int, int> row_point(std::size_t row) const {
    return {160, static_cast<int>(result_.rows_rect.top + static_cast<float>(row) * row_h() + row_h() / 2)};
  }
  list::ColumnSpan span_of(std::uint64_t column) const {
    const auto& columns = state_.current().columns;
    const float width = result_.rows_rect.right - result_.rows_rect.left;
    for (const auto& span : list::column_spans(columns, result_.rows_rect.left, width))
      if (span.column == column)
        return span;
    ADD_FAILURE() << "column " << column << " is not shown";
    return {};
  }
  int header_y() const { return static_cast<int>(result_.rows_rect.top - header_h() / 2); }

  std::vector<std::uint64_t> selected() const {
    auto ids = app_->selection.ids;
    std::ranges::sort(ids);
    return ids;
  }

  bool tooltip_shown() const { return tov::test::tooltip_shown(window_->context()); }
  // Kept as test output under `name`.
  void keep(const std::string& name) const {
    const std::filesystem::path out = std::filesystem::path(TOV_BUILD_DIR) / "test-output" / (name + ".png");
    std::filesystem::create_directories(out.parent_path());
    EXPECT_TRUE(text::write_png(out, last_));
  }
  // The horizontal scroll bar's thumb dragged to the bar's end, as a user
  // drags it, until column `column` is whole in view.
  void scroll_to_show(std::uint64_t column) {
    const int y = static_cast<int>(result_.rows_rect.bottom + list::k_bar / 2);
    const int x = static_cast<int>(result_.rows_rect.left) + 60;
    xdotool(fmt::format("mousemove {} {} mousedown 1", x, y));
    settle();
    xdotool(fmt::format("mousemove {} {}", x + 100, y));
    settle();
    xdotool(fmt::format("mousemove {} {}", x + 900, y));
    settle();
    xdotool("mouseup 1");
    const auto in_view = [&] {
      const auto span = span_of(column);
      return span.left >= result_.rows_rect.left && span.right < result_.rows_rect.right;
    };
    EXPECT_TRUE(frames_until(in_view)) << "column " << column << " at " << span_of(column).left;
    settle();
  }

  std::optional<std::string> window_titled(const std::string& title) const {
    const std::string tree = x("xwininfo", "-root -tree");
    std::smatch match;
    if (std::regex_search(tree, match, std::regex("(0x[0-9a-f]+) \"" + title + "\"")))
      return match[1].str();
    return std::nullopt;
  }
};

// The dates of the list are written in the format in effect: a choice that
// follows the system (a German time locale: the 24-hour clock) is the
// system's, whatever clock its stored fields last held; a choice of the
// user's own is theirs. The program's step publishes each choice.
TEST_F(ListInput, DatesFollowTheFormatInEffect) {
  tov::test::EnvGuard all("LC_ALL", "de_DE.UTF-8");
  tov::test::EnvGuard time("LC_TIME", "de_DE.UTF-8");
  const auto added_of = [&](std::uint64_t id) -> std::string {
    for (std::size_t r = 0; r < state_.rows.size(); ++r)
      if (state_.rows.ids()[r] == id)
        return state_.rows.row(r).cells[static_cast<std::size_t>(model::ListColumn::added)];
    return "(not listed)";
  };
  struct Case {
    const char* name;
    regional::Regional choice;
    const char* clock;
  } cases[] = {
      {"list_dates_system_24h",
       {.custom = false, .clock24 = false, .order = regional::DateOrder::month_day_year},
       "14:03:09"},
      {"list_dates_own_12h",
       {.custom = true, .clock24 = false, .order = regional::DateOrder::year_month_day},
       "2:03:09 PM"},
  };
  // The Added column starts right of the window's width.
  scroll_to_show(static_cast<std::uint64_t>(model::ListColumn::added));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app_->settings.regional = c.choice;
    (void)app::app_logic_step(*app_);
    settle();
    EXPECT_NE(added_of(1).find(c.clock), std::string::npos) << added_of(1);
    keep(c.name);
  }
}

// The Queue column is hardly wider than its filter button, which lights
// as the pointer comes over the cell: the column's name shows as the hover
// text wherever the pointer rests on the cell, on the button too.
TEST_F(ListInput, TheQueueColumnsNameShowsOverItsWholeHeaderCell) {
  const auto queue = span_of(static_cast<std::uint64_t>(model::ListColumn::queued));
  const auto [button_left, button_right] = list::filter_button_x(queue.left, queue.right, false);
  struct Case {
    const char* name;
    int x;
  } cases[] = {
      {"list_queue_tip_on_the_button", static_cast<int>((button_left + button_right) / 2)},
      {"list_queue_tip_beside_the_button", static_cast<int>(queue.left) + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GE(c.x, queue.left);
    ASSERT_LE(c.x, queue.right);
    // From the empty rows, where no hover text shows, onto the cell.
    xdotool(fmt::format("mousemove {} {}", c.x, row_point(9).second));
    ASSERT_TRUE(frames_until([&] { return !tooltip_shown(); }));
    xdotool(fmt::format("mousemove {} {}", c.x, header_y()));
    EXPECT_TRUE(frames_until([&] { return tooltip_shown(); })) << "no hover text at x " << c.x;
    keep(c.name);
  }
}

TEST_F(ListInput, ClicksAndKeysSelect) {
  struct Step {
    const char* what;
    const char* keys; // held during the click, or none
    std::size_t row;
    std::vector<std::uint64_t> want;
  };
  const Step steps[] = {
      {"click", nullptr, 1, {2}},        {"shift-click", "shift", 3, {2, 3, 4}},
      {"ctrl-click", "ctrl", 2, {2, 4}}, {"ctrl-click again", "ctrl", 5, {2, 4, 6}},
      {"plain click", nullptr, 0, {1}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    const auto [px, py] = row_point(step.row);
    if (step.keys)
      xdotool(fmt::format("mousemove {} {} keydown {} click 1 keyup {}", px, py, step.keys, step.keys));
    else
      xdotool(fmt::format("mousemove {} {} click 1", px, py));
    EXPECT_TRUE(frames_until([&] { return selected() == step.want; }))
        << "selected " << fmt::format("{}", fmt::join(selected(), ","));
    // A click in the very next frame would be one long press to the toolkit.
    settle();
  }
  // The keyboard goes on from the focus: Down, Shift+Down, Ctrl+A.
  xdotool("key Down");
  EXPECT_TRUE(frames_until([&] { return selected() == std::vector<std::uint64_t>{2}; }));
  settle();
  xdotool("key shift+Down");
  EXPECT_TRUE(frames_until([&] { return selected() == std::vector<std::uint64_t>{2, 3}; }));
  settle();
  xdotool("key ctrl+a");
  EXPECT_TRUE(frames_until([&] { return selected().size() == 7; }));
  settle();
  // A click right of the last column clears the selection.
  xdotool(fmt::format("mousemove {} {} click 1", 700, row_point(9).second));
  EXPECT_TRUE(frames_until([&] { return selected().empty(); }));
}

// A drag from below the last row draws a rubber band that selects the rows
// it covers; a drag that starts on a row moves nothing.
TEST_F(ListInput, RubberBandFromEmptySpaceSelects) {
  const auto [px, start_y] = row_point(9);
  xdotool(fmt::format("mousemove {} {} mousedown 1", px, start_y));
  settle();
  xdotool(fmt::format("mousemove {} {}", px + 10, row_point(6).second));
  settle();
  xdotool(fmt::format("mousemove {} {}", px + 20, row_point(4).second));
  EXPECT_TRUE(frames_until([&] {
    return selected() == std::vector<std::uint64_t>{5, 6, 7};
  })) << fmt::format("{}", fmt::join(selected(), ","));
  EXPECT_TRUE(state_.band_origin);
  xdotool("mouseup 1");
  EXPECT_TRUE(frames_until([&] { return !state_.band_origin; }));
  EXPECT_FALSE(app_->selection.marquee_base);
  EXPECT_EQ(selected(), (std::vector<std::uint64_t>{5, 6, 7}));
  settle();
  // From a row: the press selects it, the drag changes nothing more.
  const auto [rx, ry] = row_point(1);
  xdotool(fmt::format("mousemove {} {} mousedown 1", rx, ry));
  settle();
  xdotool(fmt::format("mousemove {} {}", rx, row_point(5).second));
  settle();
  xdotool("mouseup 1");
  settle();
  EXPECT_EQ(selected(), std::vector<std::uint64_t>{2});
  EXPECT_EQ(app_->items.size(), 7u);
}

TEST_F(ListInput, HeaderClicksCycleTheSort) {
  const auto size = span_of(2);
  const auto& columns = state_.current().columns;
  const list::SortDirection cycle[] = {list::SortDirection::ascending, list::SortDirection::descending,
                                       list::SortDirection::unsorted};
  for (auto want : cycle) {
    xdotool(fmt::format("mousemove {} {} click 1", static_cast<int>(size.left) + 12, header_y()));
    EXPECT_TRUE(frames_until([&] { return columns.sort_direction == want && columns.sort_column == 2; }))
        << static_cast<int>(want);
  }
  // Sorted by size ascending, the unknown sizes come first and the huge one last.
  xdotool(fmt::format("mousemove {} {} click 1", static_cast<int>(size.left) + 12, header_y()));
  ASSERT_TRUE(frames_until([&] { return columns.sort_direction == list::SortDirection::ascending; }));
  settle();
  EXPECT_EQ(state_.rows.ids().back(), 2u);
  // The saved layout follows, and the list is to be saved.
  ASSERT_TRUE(app_->columns);
  ASSERT_TRUE(app_->columns->sort);
  EXPECT_EQ(app_->columns->sort->first, 2u);
  EXPECT_TRUE(app_->list_dirty);
}

TEST_F(ListInput, HeaderDragsResizeMoveAndAutoFit) {
  auto& columns = state_.current().columns;
  // Drag the Size column's right edge 30 points to the right.
  const auto size = span_of(2);
  const int edge = static_cast<int>(size.right);
  xdotool(fmt::format("mousemove {} {} mousedown 1", edge, header_y()));
  settle();
  xdotool(fmt::format("mousemove {} {}", edge + 15, header_y()));
  settle();
  xdotool(fmt::format("mousemove {} {} mouseup 1", edge + 30, header_y()));
  EXPECT_TRUE(frames_until([&] { return columns.widths[2] == 75 + 30; })) << columns.widths[2];
  EXPECT_EQ(state_.drag.kind, HeaderDrag::Kind::none);
  // The saved layout follows the drag, and the list is to be saved.
  ASSERT_TRUE(app_->columns);
  EXPECT_EQ(app_->columns->widths[2], 105);
  EXPECT_TRUE(app_->list_dirty);
  settle();
  // Dragged far left it stops at 16 points.
  const int edge2 = static_cast<int>(span_of(2).right);
  xdotool(fmt::format("mousemove {} {} mousedown 1", edge2, header_y()));
  settle();
  xdotool(fmt::format("mousemove {} {} mouseup 1", edge2 - 200, header_y()));
  EXPECT_TRUE(frames_until([&] { return columns.widths[2] == 16; })) << columns.widths[2];
  settle();
  // A double click on the Q column's edge fits it to its 21 points.
  columns.widths[1] = 50;
  settle();
  const auto q = span_of(1);
  const auto slow_hand = [] { ImGui::GetIO().MouseDoubleClickTime = 2.0F; };
  frame(slow_hand);
  xdotool(fmt::format("mousemove {} {} click 1", static_cast<int>(q.right), header_y()));
  for (int i = 0; i < 3; ++i)
    frame(slow_hand);
  xdotool("click 1");
  EXPECT_TRUE(frames_until([&] { return columns.widths[1] == 21; })) << columns.widths[1];
  settle();
  // Moving File Name (second) to the front by its title.
  ASSERT_EQ(columns.order[1], 0u);
  const auto name = span_of(0);
  const int grab = static_cast<int>(name.left) + 20;
  xdotool(fmt::format("mousemove {} {} mousedown 1", grab, header_y()));
  settle();
  xdotool(fmt::format("mousemove {} {}", grab - 20, header_y()));
  settle();
  xdotool(fmt::format("mousemove {} {}", static_cast<int>(result_.rows_rect.left) + 2, header_y()));
  settle();
  xdotool("mouseup 1");
  EXPECT_TRUE(frames_until([&] { return columns.order.front() == 0; }));
  EXPECT_EQ(columns.order[1], 9u); // Source follows it
  // None of these sorted the list.
  EXPECT_EQ(columns.sort_direction, list::SortDirection::unsorted);
}

// Commands change the App's saved layout (the column menu, Arrange, Reset):
// the list follows it on the next frame.
TEST_F(ListInput, ListFollowsLayoutCommands) {
  auto& columns = state_.current().columns;
  ASSERT_TRUE(columns.visible[7]);
  app::run_command(*app_, app::command::ToggleColumn{7});
  frame();
  EXPECT_FALSE(columns.visible[7]);
  app::run_command(*app_, app::command::Arrange{std::uint64_t{0}});
  frame();
  EXPECT_EQ(columns.sort_column, 0u);
  EXPECT_EQ(columns.sort_direction, list::SortDirection::ascending);
  EXPECT_EQ(state_.rows.ids().front(), 5u); // "broken-link.pdf"
  app::run_command(*app_, app::command::ResetColumns{});
  frame();
  EXPECT_TRUE(columns.visible[7]);
  // The columns are reset; the sort is not.
  EXPECT_EQ(columns.sort_column, 0u);
  EXPECT_EQ(columns.sort_direction, list::SortDirection::ascending);
}

TEST_F(ListInput, FunnelOpensTheFilterPopupWhoseChoicesFilter) {
  const auto status = span_of(3);
  const auto [left, right] = list::filter_button_x(status.left, status.right, false);
  xdotool(fmt::format("mousemove {} {} click 1", static_cast<int>((left + right) / 2), header_y()));
  ASSERT_TRUE(frames_until([&] { return viewport_->popups().size() == 1; }));
  ASSERT_TRUE(state_.popup);
  EXPECT_EQ(state_.popup->column, 3u);
  std::optional<std::string> popup;
  ASSERT_TRUE(frames_until([&] {
    popup = window_titled("list-filter");
    return popup && x("xwininfo", "-id " + *popup).find("IsViewable") != std::string::npos;
  }));
  const std::string info = x("xwininfo", "-id " + *popup);
  const int px = field(info, "Absolute upper-left X:"), py = field(info, "Absolute upper-left Y:");
  // Untick "Downloading" (the first choice): the running download goes.
  xdotool(fmt::format("mousemove {} {} click 1", px + 18, py + 28 + 7));
  EXPECT_TRUE(frames_until([&] { return result_.shown == 6; }));
  EXPECT_TRUE(list::is_set(state_.current().filters[3]));
  // A press on the rows closes the popup; the filter stays.
  xdotool(fmt::format("mousemove {} {} click 1", 700, row_point(9).second));
  EXPECT_TRUE(frames_until([&] { return !state_.popup && viewport_->popups().empty(); }));
  EXPECT_EQ(result_.shown, 6u);
}

TEST_F(ListInput, DoubleClickOpensTheProperties) {
  const auto [px, py] = row_point(1); // the finished Hebrew-named download
  // Each click must reach its own frame, which under the sanitizers and a
  // software renderer takes a while: a slow hand's double-click time.
  const auto slow_hand = [] { ImGui::GetIO().MouseDoubleClickTime = 2.0F; };
  frame(slow_hand);
  xdotool(fmt::format("mousemove {} {} click 1", px, py));
  for (int i = 0; i < 3; ++i)
    frame(slow_hand);
  xdotool("click 1");
  EXPECT_TRUE(frames_until([&] { return !properties_asked().empty(); }));
  EXPECT_EQ(properties_asked(), std::vector<std::uint64_t>{2});
}

TEST_F(ListInput, RightClickMenuStopsTheRunningDownload) {
  const auto [px, py] = row_point(0);
  xdotool(fmt::format("mousemove {} {} click 3", px, py));
  ASSERT_TRUE(frames_until([&] { return state_.menu.has_value() && !viewport_->popups().empty(); }));
  EXPECT_TRUE(state_.menu->on_row);
  EXPECT_EQ(state_.menu->id, 1u);
  EXPECT_EQ(selected(), std::vector<std::uint64_t>{1});
  std::optional<std::string> menu;
  ASSERT_TRUE(frames_until([&] {
    menu = window_titled(chrome::menu_window_title(0));
    return menu && x("xwininfo", "-id " + *menu).find("IsViewable") != std::string::npos;
  }));
  const std::string info = x("xwininfo", "-id " + *menu);
  const int mx = field(info, "Absolute upper-left X:"), my = field(info, "Absolute upper-left Y:");
  // The row of "Stop Download" in the menu as it is built now.
  const auto entries = app::download_context_menu(*app_, true, 1).entries;
  float y = 3;
  bool found = false;
  for (const auto& entry : entries) {
    if (entry.label == "Stop Download") {
      found = true;
      break;
    }
    y += entry.kind == chrome::MenuEntry::Kind::separator ? chrome::k_separator_height : chrome::k_row_height;
  }
  ASSERT_TRUE(found);
  xdotool(fmt::format("mousemove {} {}", mx + 40, my + static_cast<int>(y) + 11));
  settle();
  xdotool("click 1");
  ASSERT_TRUE(frames_until([&] { return task_->stops > 0; }));
  EXPECT_EQ(task_->stops, 1);
  EXPECT_EQ(app_->user_paused, std::vector<std::uint64_t>{1});
  EXPECT_FALSE(state_.menu);
}

TEST_F(ListInput, RightClickOnEmptySpaceOpensTheListMenu) {
  xdotool(fmt::format("mousemove {} {} click 3", 300, row_point(10).second));
  ASSERT_TRUE(frames_until([&] { return state_.menu.has_value(); }));
  EXPECT_FALSE(state_.menu->on_row);
  EXPECT_TRUE(selected().empty());
  xdotool("key Escape");
  EXPECT_TRUE(frames_until([&] { return !state_.menu; }));
}

TEST_F(ListInput, WheelScrolls) {
  for (std::uint64_t id = 100; id < 400; ++id) {
    auto item = app::test::plain_item(id);
    item.file_name = fmt::format("file-{}.bin", id);
    app_->items.push_back(std::move(item));
  }
  settle();
  ASSERT_EQ(result_.shown, 307u);
  const auto [px, py] = row_point(3);
  xdotool(fmt::format("mousemove {} {} click 5 click 5", px, py));
  EXPECT_TRUE(frames_until([&] { return state_.current().columns.vertical_offset > 0; }));
  const float offset = state_.current().columns.vertical_offset;
  // Whole rows: the offset is a multiple of the row height.
  EXPECT_EQ(std::fmod(offset, row_h()), 0.0F);
  xdotool("click 4 click 4 click 4 click 4");
  EXPECT_TRUE(frames_until([&] { return state_.current().columns.vertical_offset == 0; }));
}

} // namespace
} // namespace tov::main_window::test

namespace tov::main_window::test {
namespace {

// The empty state's action is a link assistive technology can name; the
// pointer clicks it and it files its command (and only once).
TEST_F(ListInput, TheEmptyStatesLinkIsNamedAndClicked) {
  app_->items.clear();
  app_->queues[0].items.clear();
  task_.reset();
  settle();
  ASSERT_EQ(result_.shown, 0u);
  std::optional<winui::Rect> link;
  for (const auto& node : winui::access_tree(*window_->context()))
    if (node.role == winui::AccessRole::link && node.label == "Add new download")
      link = node.rect;
  ASSERT_TRUE(link) << "no link named \"Add new download\"";
  const int cx = static_cast<int>((link->left + link->right) / 2);
  const int cy = static_cast<int>((link->top + link->bottom) / 2);
  xdotool(fmt::format("mousemove {} {} click 1", cx, cy));
  EXPECT_TRUE(
      frames_until([&] { return result_.command && result_.command->command.is<app::command::AddUrl>(); }));
}

} // namespace
} // namespace tov::main_window::test
