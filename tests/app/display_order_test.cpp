// The downloads of a view in the order of the sorted column: each column's
// key, ties kept in list order both ways, and the view filter.

#include "app/settings/display_order.hpp"

#include <gtest/gtest.h>

#include "action_support.hpp"
#include "app_support.hpp"

namespace tov::model {
namespace {

using settings::DownloadsView;

std::vector<std::uint64_t> order(std::span<const Item> items, std::span<const Queue> queues,
                                 const DownloadsView& view, ListColumn column, SortDirection direction) {
  std::vector<std::uint64_t> ids;
  for (const auto* item :
       ids_shown_in_order(items, queues, view, static_cast<std::uint64_t>(column), direction))
    ids.push_back(item->id);
  return ids;
}

class DisplayOrder : public ::testing::Test {
protected:
  void SetUp() override {
    for (std::uint64_t id = 1; id <= 5; ++id)
      items_.push_back(app::test::plain_item(id));
    items_[0].file_name = "b.bin";
    items_[1].file_name = "A.bin";
    items_[2].file_name = "a.BIN";
    items_[3].file_name = "c.bin";
    items_[4].file_name = "0.bin";
    items_[0].size = 100;
    items_[1].size = 50;
    items_[2].size = 100;
    items_[3].size.reset();
    items_[4].size = 10;
    items_[0].downloaded = 50;
    items_[4].downloaded = 10;
    items_[4].status = DownloadStatus::complete;
    queues_.push_back(queue_new("q", false));
    queues_[0].items = {3, 1};
  }
  std::vector<Item> items_;
  std::vector<Queue> queues_;
};

TEST_F(DisplayOrder, EachColumnSortsByItsKey) {
  struct Case {
    ListColumn column;
    SortDirection direction;
    std::vector<std::uint64_t> ids;
  } cases[] = {
      // Unsorted: the list's own order, whatever the column.
      {ListColumn::size, SortDirection::unsorted, {1, 2, 3, 4, 5}},
      // Letter case does not count; equal names keep list order.
      {ListColumn::file_name, SortDirection::ascending, {5, 2, 3, 1, 4}},
      // Equal sizes keep list order in both directions; unknown is 0.
      {ListColumn::size, SortDirection::ascending, {4, 5, 2, 1, 3}},
      {ListColumn::size, SortDirection::descending, {1, 3, 2, 5, 4}},
      // Finished (2) above every running one (at most 1).
      {ListColumn::status, SortDirection::descending, {5, 1, 2, 3, 4}},
      // Unknown size: the largest time left.
      {ListColumn::time_left, SortDirection::ascending, {5, 1, 2, 3, 4}},
      {ListColumn::time_left, SortDirection::descending, {4, 3, 1, 2, 5}},
      // Unknown size is -1, before the unstarted ones (0).
      {ListColumn::progress, SortDirection::ascending, {4, 2, 3, 1, 5}},
      {ListColumn::queued, SortDirection::descending, {1, 3, 2, 4, 5}},
      {ListColumn::added, SortDirection::descending, {5, 4, 3, 2, 1}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(order(items_, queues_, DownloadsView::all(), c.column, c.direction), c.ids)
        << static_cast<int>(c.column) << " " << static_cast<int>(c.direction);
}

TEST_F(DisplayOrder, OnlyTheViewsRecordsAreShown) {
  EXPECT_EQ(order(items_, queues_, DownloadsView::finished(), ListColumn::size, SortDirection::unsorted),
            std::vector<std::uint64_t>{5});
  EXPECT_EQ(order(items_, queues_, DownloadsView::queue_at(0), ListColumn::size, SortDirection::ascending),
            (std::vector<std::uint64_t>{1, 3}));
  EXPECT_TRUE(
      order(items_, queues_, DownloadsView::queue_at(7), ListColumn::size, SortDirection::ascending).empty());
}

TEST(SortKey, LastTryIsTheDateAsWrittenAndRateNeedsATask) {
  auto item = app::test::plain_item(1);
  item.last_try = "Jan 01 00:01:00 1970";
  EXPECT_EQ(sort_key(item, static_cast<std::uint64_t>(ListColumn::last_try), false).number, 60);
  item.last_try = "yesterday";
  EXPECT_EQ(sort_key(item, static_cast<std::uint64_t>(ListColumn::last_try), false).number, 0);
  item.runtime.speed = 500;
  EXPECT_EQ(sort_key(item, static_cast<std::uint64_t>(ListColumn::transfer_rate), false).number, 0);
  app::test::run_fake(item);
  EXPECT_EQ(sort_key(item, static_cast<std::uint64_t>(ListColumn::transfer_rate), false).number, 500);
}

} // namespace
} // namespace tov::model
