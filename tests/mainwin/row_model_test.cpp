// The rows in view kept between frames: always the same answer as computing
// them from scratch, through random changes of the list and the query; no
// work at all when nothing changed; reorders only when a sort key moved; row
// texts only for the rows asked for.

#include "app/mainwin/row_model.hpp"

#include <random>

#include <gtest/gtest.h>

#include "app/action_support.hpp"
#include "app/app_support.hpp"

namespace tov::list {
namespace {

using model::DownloadStatus;
using model::Item;

// With both arguments left out, the rows keep the order of the item list, which the queue test
// below relies on. Each column is made visible because a filter on a hidden column is not applied,
// and the random test filters on columns 0 and 3.
ViewQuery all_visible(std::uint64_t column = 0, SortDirection direction = SortDirection::unsorted) {
  ViewQuery query;
  query.visible.fill(true);
  query.sort_column = column;
  query.direction = direction;
  return query;
}

// A list with every status, long and right-to-left names, equal and huge
// sizes, torrents and running downloads.
class RowModelTest : public testing::Test {
protected:
  void SetUp() override {
    const char* names[] = {"b.bin",
                           "A.bin",
                           "a.BIN",
                           "\u05e9\u05dc\u05d5\u05dd.zip",
                           "\u0645\u0644\u0641 \u0643\u0628\u064a\u0631.iso",
                           "long", // made 300 characters below
                           "same",
                           "same",
                           "Zeta.pdf",
                           "ümlaut.txt"};
    // Each property follows its own remainder of the id, so that they meet in many combinations.
    // The ten names are used four times each, which gives a sort by name ties to settle.
    for (std::uint64_t id = 1; id <= 40; ++id) {
      auto item = app::test::plain_item(id);
      item.file_name = names[id % 10];
      if (id % 10 == 5)
        item.file_name = std::string(300, 'x');
      item.status = static_cast<DownloadStatus>(id % 5);
      if (id % 3 != 0)
        item.size = id % 7 == 0 ? std::uint64_t{1} << 63 : (id % 4) * 1000;
      // Where there is a size the divisor is 2 or 3, as ids divisible by 3 have none. Id 7 has the
      // size 2^63 and 2^62 downloaded; id 4 has a size of zero, which is still a known size; id 3
      // has no size and 30 bytes downloaded.
      item.downloaded = item.size ? *item.size / (1 + id % 3) : id * 10;
      item.description = id % 2 ? "desc" : "Other";
      if (id % 6 == 0)
        item.torrent.emplace();
      // These are ids 1, 6, 11 and so on up to 36, with speeds from 100 to 3600. No two speeds are
      // equal, so a sort by rate has one right order among them.
      if (item.status == DownloadStatus::downloading) {
        tasks_.push_back(app::test::run_fake(item));
        item.runtime.speed = static_cast<double>(id * 100);
      }
      if (id % 4 == 0)
        item.last_try = "Mar 0" + std::to_string(1 + id % 9) + " 10:00:00 2026";
      item.added = "Jan 01 00:00:00 2026";
      items_.push_back(std::move(item));
    }
    queues_.push_back(model::queue_new("Main download queue", false));
    queues_.push_back(model::queue_new("Synchronization queue", true));
    queues_[0].items = {3, 9, 12, 40};
    queues_[1].items = {5};
  }

  // Built anew for each call, so that a refresh after a push_back or an erase, which can move the
  // elements, is given the vectors as they are now.
  ListSource source() const { return {items_, queues_}; }

  // Compares without refreshing: the caller must have refreshed the model with the same query and
  // lists just before. A failed ASSERT leaves this helper only, so a calling loop goes on to its
  // next round.
  void expect_same(RowModel& model, const ViewQuery& query, const std::string& note) {
    auto language = model::UiLanguage::current();
    auto expected = view_rows(source(), query, &language);
    ASSERT_EQ(std::vector<std::uint64_t>(model.ids().begin(), model.ids().end()), expected.ids) << note;
    for (std::size_t i = 0; i < expected.rows.size(); ++i)
      ASSERT_EQ(model.row(i), expected.rows[i]) << note << " row " << i;
  }

  // Until a test adds or erases, the item with a given id is at index id - 1: items_[39] is id 40.
  std::vector<Item> items_;
  std::vector<model::Queue> queues_;
  std::vector<std::shared_ptr<app::test::FakeTask>> tasks_;
};

TEST_F(RowModelTest, EverySortColumnAndDirectionMatchesTheFullComputation) {
  // One model serves the whole loop, so each sort is reached from the state the previous one left
  // and not from an empty model.
  RowModel model;
  for (std::uint64_t column = 0; column < k_column_count; ++column)
    for (auto direction : {SortDirection::ascending, SortDirection::descending, SortDirection::unsorted}) {
      auto query = all_visible(column, direction);
      model.refresh(source(), query);
      expect_same(model, query, "column " + std::to_string(column));
    }
}

TEST_F(RowModelTest, RandomChangesKeepMatchingTheFullComputation) {
  // Differs on each run. The trace prints it with a failure, and putting that number here repeats
  // the same steps.
  std::uint32_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // n must not be zero. The erase below runs only with more than five items, so at least five are
  // left to pick from.
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  RowModel model;
  auto query = all_visible(5, SortDirection::descending);
  // Starts above the fixture's ids 1 to 40 and grows with each add, so no id comes twice.
  std::uint64_t next_id = 100;
  for (int step = 0; step < 400; ++step) {
    switch (pick(12)) {
    case 0: // progress of a running download
    case 1:
    case 2: {
      auto& item = items_[pick(items_.size())];
      item.downloaded += 1 + pick(5000);
      // Only four speeds, 0 to 1536, so equal rates come up often and the order of ties is tested
      // too.
      item.runtime.speed = static_cast<double>(pick(4)) * 512;
      break;
    }
    case 3:
      // The task is left as it was, so a status and a running task need not agree afterwards.
      items_[pick(items_.size())].status = static_cast<DownloadStatus>(pick(5));
      break;
    case 4: // an edit of the list tells the model
      items_[pick(items_.size())].file_name = pick(2) ? "renamed" : "Alpha";
      // Needed because a new name can have the old one's length: "Alpha" over "A.bin" is five
      // bytes for five. Without the call a refresh may show such an edit only some frames later,
      // and the comparison after this step would fail.
      model.check_all_texts();
      break;
    case 5: {
      auto item = app::test::plain_item(next_id++);
      item.size = pick(3) * 10;
      items_.push_back(std::move(item));
      break;
    }
    case 6:
      if (items_.size() > 5)
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(pick(items_.size())));
      break;
    case 7:
      query.sort_column = pick(k_column_count);
      query.direction = static_cast<SortDirection>(pick(3));
      break;
    case 8:
      // While workspace is false the tab and the search do not apply, so changing them must then
      // leave the rows alone.
      query.workspace = pick(2);
      query.tab = static_cast<StatusTab>(pick(4));
      query.search = pick(2) ? "" : "a";
      break;
    case 9:
      // Cleared first, so that each of the two filters is then there or not on its own: none,
      // either one, or both.
      query.filters = no_filters();
      if (pick(2))
        query.filters[3] = ChoicesFilter{{"Waiting", "Downloading"}};
      if (pick(2))
        query.filters[0] = TextFilter{"B"};
      break;
    case 10:
      // Nothing checks whether the id is queued already, and an erase leaves ids behind in the
      // queue, so the model also meets repeated ids and ids without an item.
      queues_[0].items.push_back(items_[pick(items_.size())].id);
      break;
    case 11:
      // The fixture has two queues, so index 2 asks for one beyond the list, which shows no rows.
      query.view = pick(2) ? settings::DownloadsView::all() : settings::DownloadsView::queue_at(pick(3));
      break;
    }
    model.refresh(source(), query);
    expect_same(model, query, "step " + std::to_string(step));
  }
}

TEST_F(RowModelTest, NothingIsRecomputedWithoutAChange) {
  RowModel model;
  auto query = all_visible(0, SortDirection::ascending);
  model.refresh(source(), query);
  model.prepare(0, 10);
  auto revision = model.revision();
  auto counters = model.counters();
  // Fifty frames are more than the sixteen within which the text slices are expected to come
  // round, so checking unchanged texts must not count as work either.
  for (int frame = 0; frame < 50; ++frame) {
    model.refresh(source(), query);
    model.prepare(0, 10);
  }
  EXPECT_EQ(model.revision(), revision);
  EXPECT_EQ(model.counters(), counters);
  EXPECT_EQ(counters.rebuilds, 1U);
  EXPECT_EQ(counters.rows_composed, 10U);
}

TEST_F(RowModelTest, ProgressReordersOnlyWhenItsKeyIsSorted) {
  RowModel model;
  auto by_name = all_visible(0, SortDirection::ascending);
  model.refresh(source(), by_name);
  model.prepare(0, model.size());
  auto& running = items_[0]; // id 1, downloading
  ASSERT_TRUE(running.runtime.task);
  // Neither value is part of the name sorted by, so the refresh must raise the revision, for the
  // drawn row to follow, without moving any row.
  running.downloaded += 100;
  running.runtime.speed = 1e6;
  auto revision = model.revision();
  model.refresh(source(), by_name);
  EXPECT_GT(model.revision(), revision);
  EXPECT_EQ(model.counters().reorders, 0U);
  EXPECT_EQ(model.counters().changed, 1U);
  EXPECT_EQ(model.counters().rebuilds, 1U);
  // Only the changed row's progress texts are made again.
  auto composed = model.counters().rows_composed;
  model.prepare(0, model.size());
  EXPECT_EQ(model.counters().rows_composed, composed);
  EXPECT_EQ(model.counters().rows_updated, 1U);
  expect_same(model, by_name, "after the progress");

  // A new sort only sorts again.
  auto by_rate = all_visible(5, SortDirection::descending);
  // Id 1 now has the speed 1e6 against at most 3600 for the others, so it leads the descending
  // order until id 6 is given 2e6 below.
  model.refresh(source(), by_rate);
  EXPECT_EQ(model.counters().rebuilds, 1U);
  EXPECT_EQ(model.counters().resorts, 1U);
  EXPECT_EQ(model.ids().front(), 1U);
  items_[5].runtime.speed = 2e6; // id 6, downloading
  ASSERT_TRUE(items_[5].runtime.task);
  model.refresh(source(), by_rate);
  EXPECT_EQ(model.counters().reorders, 1U);
  EXPECT_EQ(model.counters().rebuilds, 1U);
  EXPECT_EQ(model.ids()[0], 6U);
  EXPECT_EQ(model.ids()[1], 1U);
  expect_same(model, by_rate, "after the reorder");
}

TEST_F(RowModelTest, TextEditsOfTheSameLengthAreSeen) {
  RowModel model;
  auto query = all_visible(0, SortDirection::ascending);
  model.refresh(source(), query);
  // A longer name shows at once.
  items_[39].file_name = "0-first";
  model.refresh(source(), query);
  EXPECT_EQ(model.ids().front(), 40U);
  // One of the same length shows at once when the edit says so...
  items_[39].file_name = "\uffef-end"; // sorts after every other name
  // The new name is three bytes for the first character and four for "-end", seven in all, just
  // like "0-first". The length gives nothing away, hence the explicit request.
  model.check_all_texts();
  model.refresh(source(), query);
  EXPECT_EQ(model.ids().back(), 40U);
  // ... and otherwise within one round of the text slices.
  items_[39].file_name = "0-again";
  // Again seven bytes for seven, this time without the request. The loop ends at the first frame
  // that shows the edit; the bound makes a missed edit fail instead of looping for ever.
  for (int frame = 0; frame < 16 && model.ids().front() != 40U; ++frame)
    model.refresh(source(), query);
  EXPECT_EQ(model.ids().front(), 40U);
  expect_same(model, query, "after the renames");
}

TEST_F(RowModelTest, AddsRemovesAndQueueChangesRebuild) {
  RowModel model;
  auto query = all_visible();
  query.view = settings::DownloadsView::queue_at(0);
  model.refresh(source(), query);
  EXPECT_EQ(std::vector<std::uint64_t>(model.ids().begin(), model.ids().end()),
            (std::vector<std::uint64_t>{3, 9, 12, 40}));
  queues_[0].items.push_back(1);
  model.refresh(source(), query);
  EXPECT_EQ(model.size(), 5U);
  items_.erase(items_.begin() + 2); // id 3
  // The queue still names id 3, but without an item it gives no row. Id 1 was queued last and
  // comes first, as the view follows the item list and not the queue.
  model.refresh(source(), query);
  EXPECT_EQ(std::vector<std::uint64_t>(model.ids().begin(), model.ids().end()),
            (std::vector<std::uint64_t>{1, 9, 12, 40}));
  auto added = app::test::plain_item(500);
  items_.push_back(added);
  queues_[0].items.push_back(500);
  model.refresh(source(), query);
  EXPECT_EQ(model.ids().back(), 500U);
  // One each for the first refresh, the queued id 1, the erased id 3 and the add of 500.
  EXPECT_EQ(model.counters().rebuilds, 4U); // the queue changed with the add
  // An add at the end (as from the console) is merged in without a rebuild.
  query.view = settings::DownloadsView::all();
  query.sort_column = 0;
  query.direction = SortDirection::ascending;
  model.refresh(source(), query);
  // Read after the refresh for the new view, so that only the add that follows is measured.
  auto rebuilds = model.counters().rebuilds;
  auto late = app::test::plain_item(501);
  late.file_name = "0 first";
  items_.push_back(late);
  model.refresh(source(), query);
  EXPECT_EQ(model.counters().rebuilds, rebuilds);
  EXPECT_EQ(model.ids().front(), 501U);
  expect_same(model, query, "after the add");
  // A queue index beyond the list shows nothing.
  query.view = settings::DownloadsView::queue_at(7);
  model.refresh(source(), query);
  EXPECT_EQ(model.size(), 0U);
}

TEST_F(RowModelTest, KeptRowsAreBounded) {
  for (std::uint64_t id = 1000; id < 3000; ++id)
    items_.push_back(app::test::plain_item(id));
  RowModel model;
  auto query = all_visible();
  model.refresh(source(), query);
  for (std::size_t first = 0; first + 30 <= model.size(); first += 30)
    model.prepare(first, 30);
  // The list has 40 + 2000 = 2040 rows, which is 68 pages of 30. The pages do not overlap, so each
  // row is composed once. The division leaves out a last partial page, as the loop does.
  EXPECT_EQ(model.counters().rows_composed, model.size() / 30 * 30);
  // Scrolling back to the top composes the first page again: it was let go.
  auto composed = model.counters().rows_composed;
  model.prepare(0, 30);
  EXPECT_EQ(model.counters().rows_composed, composed + 30);
  EXPECT_EQ(model.row(0).cells[0], items_[0].file_name);
}

} // namespace
} // namespace tov::list
