// Requests that wait for the user's answer: removal (whether it asks, with
// which text, what the boxes change), download again, delete a queue, delete
// a category; each answer checks again what held when it was filed.

#include "app/core/actions/confirm.hpp"

#include <gtest/gtest.h>

#include "action_support.hpp"
#include "app/core/app/commands.hpp"
#include "app_support.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;

// Files requests with run_command, reaches the waiting ask through pending, settles it with
// answer, and then looks at the items, the settings and the disk. SetUp builds four items with a
// part file each, so a removal shows both in the list and in the folder. The tests share no state,
// since the fixture makes a new application for each. What is filed depends on the selection, the
// settings and whether an item runs at that moment, so these are set before the command.
class Confirmations : public test::AppTest {
protected:
  void SetUp() override {
    app_ = make();
    fs::create_directories(dir_ / "downloads");
    // Ids start at 1 and list indexes at 0, so items[1] in the tests is id 2 and items[3] is id 4.
    // Id 1 is the one complete item; 2, 3 and 4 are stopped.
    for (std::uint64_t id = 1; id <= 4; ++id) {
      auto item = test::plain_item(id);
      item.dest = dir_ / "downloads" / item.file_name;
      item.status = id == 1 ? model::DownloadStatus::complete : model::DownloadStatus::stopped;
      // One byte is enough: the tests ask whether the part file exists, not what it holds.
      // part_left rebuilds this name from the id, so both must agree on "f2.tov.part" for id 2.
      store::test::write_text(item.dest.string() + ".tov.part", "x");
      app_->items.push_back(item);
    }
  }
  void select(std::vector<std::uint64_t> ids) { app_->selection.ids = std::move(ids); }
  // Answers the oldest pending ask of the kind.
  AskOutcome answer(AskKind kind, Reply reply) {
    // Without a pending ask of the kind the helper reports unknown instead of following a null
    // pointer. The tests drop the outcome and judge the answer by the state it leaves.
    const Ask* ask = first_ask(*app_, kind);
    return ask ? answer_ask(*app_, ask->id, {.reply = reply}) : AskOutcome::unknown;
  }
  bool part_left(std::uint64_t id) {
    return fs::exists(dir_ / "downloads" / ("f" + std::to_string(id) + ".tov.part"));
  }
  std::unique_ptr<App> app_;
};

TEST_F(Confirmations, RemoveAsksWithTheRightText) {
  struct Case {
    std::vector<std::uint64_t> selected;
    std::size_t count;
    // True for one selected item that is not complete: {2} is stopped, {1} is complete, and {3, 1,
    // 4} is more than one. The name is that of the first selected id, hence "f3" for the last
    // case.
    bool single_unfinished;
    std::string name;
  } cases[] = {
      {{2}, 1, true, "f2"},
      {{1}, 1, false, "f1"},
      {{3, 1, 4}, 3, false, "f3"},
  };
  // No pass answers its ask, so a later request has to take the place of the earlier one: after
  // {2} comes {1}, and the name read must be "f1".
  for (const auto& c : cases) {
    select(c.selected);
    run_command(*app_, command::Remove{});
    ASSERT_TRUE(pending<RemoveRequest>(app_->asks));
    EXPECT_EQ(pending<RemoveRequest>(app_->asks)->count, c.count);
    EXPECT_EQ(pending<RemoveRequest>(app_->asks)->single_unfinished, c.single_unfinished);
    EXPECT_EQ(pending<RemoveRequest>(app_->asks)->name, c.name);
  }
}

TEST_F(Confirmations, NothingRemovableFilesNothing) {
  // A running item is not removable, so selecting just id 2 leaves the command nothing to ask
  // about; the empty selection further down is the other way to get there.
  test::run_fake(app_->items[1]);
  select({2});
  run_command(*app_, command::Remove{});
  select({});
  run_command(*app_, command::Remove{});
  EXPECT_FALSE(pending<RemoveRequest>(app_->asks));
  EXPECT_EQ(app_->items.size(), 4u);
}

TEST_F(Confirmations, WithoutAskingRemovalFollowsTheSettings) {
  struct Case {
    UiCommand command;
    bool delete_files_too;
    bool deleted;
  } cases[] = {
      {command::Remove{}, false, false},
      {command::Remove{}, true, true},
      {command::RemoveWithFiles{}, false, true},
  };
  // A removed item is gone for the next case, so the cases use up ids 2, 3 and 4 in turn. The last
  // one shows that RemoveWithFiles deletes the part file though the setting says to keep it.
  std::uint64_t id = 2;
  for (const auto& c : cases) {
    app_->settings.confirm_delete = false;
    app_->settings.delete_files_too = c.delete_files_too;
    select({id});
    run_command(*app_, c.command);
    EXPECT_FALSE(app_->find(id));
    EXPECT_EQ(part_left(id), !c.deleted) << id;
    ++id;
  }
}

TEST_F(Confirmations, TheBoxesOfTheAnswerChangeTheSettingsOnlyForRemove) {
  select({2});
  run_command(*app_, command::Remove{});
  // The boxes are set on the pending request itself, as the answer reads them from there. With
  // Remove they also become the new settings, checked below.
  pending<RemoveRequest>(app_->asks)->delete_files = true;
  pending<RemoveRequest>(app_->asks)->dont_ask_again = true;
  answer(AskKind::remove, Reply::yes);
  EXPECT_FALSE(app_->find(2));
  EXPECT_FALSE(part_left(2));
  EXPECT_TRUE(app_->settings.delete_files_too);
  EXPECT_FALSE(app_->settings.confirm_delete);
  EXPECT_FALSE(pending<RemoveRequest>(app_->asks));

  // The first answer turned asking off. Without setting it back the next command would remove at
  // once and leave no request to read.
  app_->settings.confirm_delete = true;
  app_->settings.delete_files_too = false;
  select({3});
  run_command(*app_, command::RemoveWithFiles{});
  // The command ticks the box by itself although the setting is off. Unticking it before the
  // answer keeps the file of id 3 on disk.
  EXPECT_TRUE(pending<RemoveRequest>(app_->asks)->delete_files);
  pending<RemoveRequest>(app_->asks)->delete_files = false;
  answer(AskKind::remove, Reply::yes);
  EXPECT_FALSE(app_->settings.delete_files_too);
  EXPECT_TRUE(part_left(3));

  select({4});
  run_command(*app_, command::Remove{});
  answer(AskKind::remove, Reply::no);
  EXPECT_TRUE(app_->find(4));
  EXPECT_FALSE(pending<RemoveRequest>(app_->asks));
}

TEST_F(Confirmations, DownloadAgainChecksAgainWhenAnswered) {
  select({2});
  run_command(*app_, command::Redownload{});
  select({3});
  run_command(*app_, command::Redownload{});
  ASSERT_TRUE(pending<RedownloadAsk>(app_->asks));
  EXPECT_EQ(pending<RedownloadAsk>(app_->asks)->id, 3u); // only the second is asked
  EXPECT_EQ(
      pending<RedownloadAsk>(app_->asks)->message,
      "Download \"f3\" again from the start? A finished file is replaced when the new download completes.");
  // The item starts between the question and the yes. The answer must then leave its part file
  // alone, yet the ask is still used up.
  test::run_fake(*app_->find(3)); // started meanwhile
  answer(AskKind::redownload, Reply::yes);
  EXPECT_TRUE(part_left(3));
  EXPECT_FALSE(pending<RedownloadAsk>(app_->asks));

  // Progress and an old error are planted so that the reset can be seen: 70 goes to 0, the error
  // is cleared and the part file goes.
  app_->find(4)->downloaded = 70;
  app_->find(4)->error = "old";
  select({4});
  run_command(*app_, command::Redownload{});
  answer(AskKind::redownload, Reply::yes);
  const auto* item = app_->find(4);
  EXPECT_FALSE(part_left(4));
  EXPECT_EQ(item->downloaded, 0u);
  EXPECT_FALSE(item->error);
  EXPECT_EQ(item->log.back().text, "Downloading again from the start");

  app_->find(2)->torrent = model::TorrentSpec{};
  select({2});
  run_command(*app_, command::Redownload{});
  EXPECT_FALSE(pending<RedownloadAsk>(app_->asks)); // never for a torrent
}

TEST_F(Confirmations, DeletingAQueueMovesTheViewAlong) {
  for (int n = 0; n < 4; ++n)
    app_->queues.push_back(model::queue_new("q" + std::to_string(n), false));
  // Two queues exist from construction, so the four added ones sit at 2 to 5. Indexes 0 and 1 are
  // the built-in queues, which can't be deleted, and 6 is one past the end.
  for (std::uint64_t index : {0u, 1u, 6u}) {
    run_command(*app_, command::DeleteQueue{index});
    EXPECT_FALSE(pending<DeleteQueueAsk>(app_->asks)) << index;
  }
  // The view shows "q3" at index 5. Deleting "q1" at index 3 moves the later queues down by one,
  // so the view must follow to 4.
  app_->settings.view = settings::DownloadsView::queue_at(5);
  run_command(*app_, command::DeleteQueue{3});
  ASSERT_TRUE(pending<DeleteQueueAsk>(app_->asks));
  EXPECT_EQ(pending<DeleteQueueAsk>(app_->asks)->message,
            "Delete the queue \"q1\"? Its downloads stay in the list.");
  answer(AskKind::delete_queue, Reply::yes);
  EXPECT_EQ(app_->queues.size(), 5u);
  EXPECT_EQ(app_->settings.view, settings::DownloadsView::queue_at(4));
  // This time the viewed queue itself is deleted, which leaves no queue to follow, so the view
  // falls back to the whole list.
  app_->settings.view = settings::DownloadsView::queue_at(3);
  run_command(*app_, command::DeleteQueue{3});
  answer(AskKind::delete_queue, Reply::yes);
  EXPECT_EQ(app_->settings.view, settings::DownloadsView::all());
}

TEST_F(Confirmations, DeletingACategoryMovesOrRemovesItsDownloads) {
  const auto mine = model::Category::custom(5);
  model::CustomCategory custom;
  custom.id = 5;
  custom.name = "Mine";
  app_->settings.custom_categories.push_back(custom);
  for (auto& item : app_->items)
    item.category = mine;
  test::run_fake(app_->items[3]);
  // The default category and the torrents one are built in: a request to delete them files no ask.
  run_command(*app_, command::DeleteCategory{model::Category{}});
  run_command(*app_, command::DeleteCategory{model::Category{model::CategoryKind::torrents}});
  EXPECT_FALSE(pending<DeleteCategoryRequest>(app_->asks));
  app_->settings.view = settings::DownloadsView::cat(mine);
  run_command(*app_, command::DeleteCategory{mine});
  ASSERT_TRUE(pending<DeleteCategoryRequest>(app_->asks));
  pending<DeleteCategoryRequest>(app_->asks)->remove_downloads = true;
  answer(AskKind::delete_category, Reply::yes);
  ASSERT_EQ(app_->items.size(), 1u); // the running one stays, now in General
  EXPECT_EQ(app_->items[0].category, model::Category{});
  EXPECT_EQ(app_->settings.view, settings::DownloadsView::all());
  EXPECT_TRUE(app_->settings.custom_categories.empty());
}

} // namespace
} // namespace tov::app
