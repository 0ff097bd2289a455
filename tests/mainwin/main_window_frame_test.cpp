// Whole frames of the main window drawn into a native window by hand: what
// the frame itself decides between its regions (the selection after a change
// of what is shown, where the list then stands, which rows Select All and a
// removal work on, and which one command a frame carries out).

#include <algorithm>

#include <gtest/gtest.h>

#include "app/core/commands.hpp"
#include "app/core/remove.hpp"
#include "app/mainwin/main_window.hpp"
#include "app/ui/ui_command.hpp"
#include "app/winui/access.hpp"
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
  std::vector<std::string> to_windows;
  app_->hooks.window_command = [&](app::App&, const app::UiCommand& c) {
    to_windows.push_back(text_form(c));
  };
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

} // namespace
} // namespace tov::main_window::test
