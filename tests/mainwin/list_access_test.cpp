// What a screen reader reads of the downloads list: a list named
// "Downloads" holding the count of every row shown, its drawn rows as items
// (name, status, size, progress; place and selected state), and the focus
// row as the list's active descendant only while that row has a node; while
// assistive technology reads the tree, a window of 300 rows around the page,
// whose nodes it may ask the list to scroll to.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "app/mainwin/list_access.hpp"
#include "app/winui/access.hpp"
#include "list_fixture.hpp"

namespace tov::main_window {
namespace {

using winui::AccessNode;
using winui::AccessRole;

class ListAccess : public test::ListWindow {
protected:
  void SetUp() override {
    test::ListWindow::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    look("classic", false);
  }
  void frames() {
    for (int i = 0; i < 3; ++i)
      frame();
  }
  std::vector<AccessNode> nodes(AccessRole role) const {
    std::vector<AccessNode> out;
    for (const AccessNode& n : winui::access_tree(*window_->context()))
      if (n.role == role)
        out.push_back(n);
    return out;
  }
  std::optional<AccessNode> list() const {
    auto lists = nodes(AccessRole::listbox);
    EXPECT_EQ(lists.size(), 1U);
    return lists.empty() ? std::nullopt : std::optional(lists.front());
  }
  std::optional<AccessNode> row(std::size_t index) const {
    for (const AccessNode& n : nodes(AccessRole::option))
      if (n.index == index)
        return n;
    return std::nullopt;
  }
};

TEST_F(ListAccess, TheListIsNamedCountsEveryRowAndHoldsTheDrawnRows) {
  app_->selection.ids = {2};
  frames();
  const auto l = list();
  ASSERT_TRUE(l);
  EXPECT_EQ(l->label, "Downloads");
  EXPECT_EQ(l->item_count, app_->items.size());
  EXPECT_EQ(l->active_descendant, 0U) << "no focus row";

  const auto items = nodes(AccessRole::option);
  ASSERT_EQ(items.size(), app_->items.size()) << "every row of this list is drawn";
  for (const AccessNode& n : items) {
    EXPECT_EQ(n.parent, l->id);
    EXPECT_EQ(n.item_count, app_->items.size());
  }
  const auto first = row(0);
  ASSERT_TRUE(first);
  // File Name, Status, Size and Progress, joined.
  EXPECT_EQ(first->label.rfind("ubuntu-24.04-desktop-amd64.iso, ", 0), 0U) << first->label;
  EXPECT_NE(first->label.find("%"), std::string::npos) << first->label;
  EXPECT_EQ(first->selected, false);
  EXPECT_EQ(row(1)->selected, true);
  EXPECT_GT(row(1)->rect.top, first->rect.top);
}

TEST_F(ListAccess, TheFocusRowIsTheActiveDescendantWhileItHasANode) {
  // Room for about three rows: the last downloads are not drawn.
  list_rect_ = {8, 8, float(test::k_width) - 8, 8 + 2 + 20 + 3 * 20 + 19};
  struct Case {
    const char* name;
    std::optional<std::uint64_t> focus;
    bool expected;
    std::size_t row;
    bool assistive = false;
  } cases[] = {
      {"the focus on a drawn row", 2, true, 1},
      {"the focus scrolled out of the list", 7, false, 0},
      {"the focus on no row shown", 99, false, 0},
      {"no focus", std::nullopt, false, 0},
      // Assistive technology has nodes for the rows around the page.
      {"the focus scrolled out, with a node for assistive technology", 7, true, 6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_.assistive = c.assistive;
    app_->selection.ids.clear();
    app_->selection.focus = c.focus;
    frames();
    const auto l = list();
    ASSERT_TRUE(l);
    EXPECT_EQ(l->item_count, app_->items.size()) << "rows not drawn are counted";
    if (!c.assistive) {
      EXPECT_LT(nodes(AccessRole::option).size(), app_->items.size());
    }
    if (c.expected) {
      const auto focus_row = row(c.row);
      ASSERT_TRUE(focus_row);
      EXPECT_EQ(l->active_descendant, focus_row->id);
    } else {
      EXPECT_EQ(l->active_descendant, 0U);
    }
  }
}

TEST(ListAccessWindow, ThreeHundredRowsAroundThePage) {
  struct Case {
    std::size_t rows, first, page;
    std::pair<std::size_t, std::size_t> realised;
  } cases[] = {
      {0, 0, 10, {0, 0}},          {300, 200, 10, {0, 300}},     {301, 0, 10, {0, 300}},
      {1000, 0, 10, {0, 300}},     {1000, 100, 11, {0, 300}},    {1000, 500, 10, {355, 655}},
      {1000, 500, 11, {356, 656}}, {1000, 990, 10, {700, 1000}}, {1000, 500, 301, {350, 650}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(detail::realised_rows(c.rows, c.first, c.page), c.realised)
        << c.rows << " rows from " << c.first << ", page " << c.page;
}

TEST_F(ListAccess, WithAssistiveTechnologyThreeHundredRowsAroundThePageHaveNodes) {
  for (std::uint64_t id = 100; id < 1100; ++id) {
    auto item = app::test::plain_item(id);
    item.file_name = "file-" + std::to_string(id) + ".bin";
    app_->items.push_back(std::move(item));
  }
  const std::size_t total = app_->items.size();
  frames();
  const std::size_t drawn = nodes(AccessRole::option).size();
  EXPECT_LT(drawn, 300U) << "without assistive technology only the drawn rows";

  state_.assistive = true;
  const float row_h = winui::size(theme::Size::list_row);
  state_.current().columns.vertical_offset = 500 * row_h;
  frames();
  auto items = nodes(AccessRole::option);
  ASSERT_EQ(items.size(), 300U);
  std::size_t low = total, high = 0;
  for (const AccessNode& n : items) {
    ASSERT_TRUE(n.index);
    low = std::min(low, *n.index);
    high = std::max(high, *n.index);
    EXPECT_EQ(n.item_count, total);
  }
  EXPECT_EQ(high - low, 299U) << "consecutive";
  EXPECT_LT(low, 500U);
  EXPECT_GT(high, 500U + drawn) << "the page lies inside the window";
  EXPECT_EQ(list()->item_count, total);

  // A click on a realised row above the page scrolls the list to it.
  const auto target = row(low);
  ASSERT_TRUE(target);
  winui::request_access_action(*window_->context(), {winui::AccessAction::click, target->id, {}});
  frames();
  const float offset = state_.current().columns.vertical_offset;
  EXPECT_LE(offset, float(low) * row_h);
  EXPECT_GT(offset + float(drawn) * row_h, float(low) * row_h);
}

} // namespace
} // namespace tov::main_window
