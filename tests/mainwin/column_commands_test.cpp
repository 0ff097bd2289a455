// The commands of the column menu and the sort menu change the list in use:
// the workspace list's columns while the downloads workspace is in effect,
// the classic list's otherwise; resetting the columns keeps the sort.

#include <gtest/gtest.h>

#include "app/app_support.hpp"
#include "app/core/actions/remove.hpp"
#include "app/core/app/columns.hpp"
#include "app/core/app/commands.hpp"
#include "app/mainwin/main_menu.hpp"
#include "app/mainwin/main_window.hpp"
#include "app/theme/builtin.hpp"
#include "app/theme/theme.hpp"

namespace tov::main_window {
namespace {

namespace command = app::command;

class ColumnCommands : public app::test::AppTest {
protected:
  void SetUp() override {
    app_ = make();
    for (std::uint64_t id : {1, 2, 3}) {
      auto item = app::test::plain_item(id);
      item.file_name = std::string(1, char('d' - id)) + ".bin"; // c, b, a
      item.size = 100 * id;
      app_->items.push_back(std::move(item));
    }
  }
  void TearDown() override {
    theme::install_theme(theme::classic_theme());
    app_.reset();
    app::test::AppTest::TearDown();
  }
  // The workspace in effect (a design-system theme and the setting), as the
  // main window finds it at its next frame.
  void workspace(bool on) {
    theme::install_theme(*theme::builtin_theme(on ? "kestrun" : "classic"));
    app_->settings.kestrun_workspace = on;
    apply_workspace(*app_, window_);
  }

  std::unique_ptr<app::App> app_;
  MainWindow window_;
};

TEST_F(ColumnCommands, TheColumnMenuShowsAndHidesColumnsOfTheListInUse) {
  workspace(true);
  ASSERT_TRUE(app_->workspace);
  const auto classic_before = app_->columns;
  // Q is hidden in the workspace layout at first: the command shows it there.
  app::run_command(*app_, command::ToggleColumn{1});
  ASSERT_TRUE(app_->workspace_columns);
  list::ColumnState shown = list::default_state(true);
  list::apply_layout(shown, *app_->workspace_columns);
  EXPECT_TRUE(shown.visible[1]);
  EXPECT_EQ(shown.order, list::default_state(true).order) << "still the workspace's own order";
  EXPECT_EQ(app_->columns, classic_before) << "the classic list is not touched";

  // Back in the classic look the same command hides the classic list's Q.
  workspace(false);
  EXPECT_FALSE(app_->workspace);
  app::run_command(*app_, command::ToggleColumn{1});
  ASSERT_TRUE(app_->columns);
  list::ColumnState classic = list::default_state(false);
  list::apply_layout(classic, *app_->columns);
  EXPECT_FALSE(classic.visible[1]);
  list::apply_layout(shown, *app_->workspace_columns);
  EXPECT_TRUE(shown.visible[1]) << "the workspace list keeps its Q";
}

TEST_F(ColumnCommands, ArrangeSortsTheListInUseAndResetKeepsTheSort) {
  workspace(true);
  app::run_command(*app_, command::Arrange{std::uint64_t{0}});
  ASSERT_TRUE(app_->workspace_columns);
  EXPECT_EQ(app_->workspace_columns->sort, (model::ListSort{0, true}));
  EXPECT_FALSE(app_->columns && app_->columns->sort) << "the classic list stays unsorted";
  // The ids in view follow the list in use: by file name, a, b, c.
  EXPECT_EQ(app::ids_in_view(*app_), (std::vector<std::uint64_t>{3, 2, 1}));
  // The View menu's "Arrange files" ticks the sort of the list in use.
  app::CommandMenu menu = main_menu_bar(*app_, 3);
  const chrome::MenuEntry* arrange = nullptr;
  for (const auto& entry : menu.entries)
    if (entry.label == "Arrange files")
      arrange = &entry;
  ASSERT_NE(arrange, nullptr);
  ASSERT_GE(arrange->entries.size(), 2u);
  EXPECT_FALSE(arrange->entries[0].checked);
  EXPECT_TRUE(arrange->entries[1].checked) << arrange->entries[1].label;

  // A column shown and widened, then reset: the workspace defaults, sorted still.
  app::run_command(*app_, command::ToggleColumn{1});
  app_->workspace_columns->widths[2] = 300;
  app::run_command(*app_, command::ResetColumns{});
  model::Layout want = list::capture_layout(list::default_state(true));
  want.sort = model::ListSort{0, true};
  EXPECT_EQ(*app_->workspace_columns, want);
  EXPECT_FALSE(app_->columns && app_->columns->sort);
}

} // namespace
} // namespace tov::main_window
