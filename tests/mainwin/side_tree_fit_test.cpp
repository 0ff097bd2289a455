// The categories panel at its default width shows every built-in row whole,
// in every theme's font at the default zoom: All Downloads, Unfinished and
// Finished with a count of one to three digits, Queues, the categories and
// the built-in queues need no sideways scrolling of the tree.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/app_support.hpp"
#include "app/mainwin/side_panel.hpp"
#include "app/theme/builtin.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/text.hpp"

namespace tov::main_window {
namespace {

class SideTreeFit : public app::test::AppTest {
protected:
  void TearDown() override { theme::install_theme(theme::classic_theme()); }
};

TEST_F(SideTreeFit, BuiltInRowsFitTheDefaultWidth) {
  auto app = make();
  app->all_downloads_open = app->unfinished_open = app->finished_open = app->queues_open = true;
  const float room = tree_width(panel_width(settings::Settings{}.categories_width, 1100));
  for (const theme::Theme* look : theme::builtin_themes()) {
    theme::install_theme(*look);
    for (const std::uint64_t count : {9, 99, 999}) {
      std::vector<TreeNode> nodes = tree_nodes(*app);
      ASSERT_GT(nodes.size(), 4U);
      for (TreeNode& node : nodes)
        if (node.level == 0 && !node.target.is_header()) {
          node.has_count = true;
          node.count = count;
        }
      for (const TreeNode& node : nodes) {
        const float need = tree_row_width(node);
        EXPECT_LE(need, room) << fmt::format("{} \"{}\" with {} needs {} points of the tree's {}", look->id,
                                             node.label, count, need, room);
      }
    }
  }
}

} // namespace
} // namespace tov::main_window
