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

class Confirmations : public test::AppTest {
protected:
  void SetUp() override {
    app_ = make();
    fs::create_directories(dir_ / "downloads");
    for (std::uint64_t id = 1; id <= 4; ++id) {
      auto item = test::plain_item(id);
      item.dest = dir_ / "downloads" / item.file_name;
      item.status = id == 1 ? model::DownloadStatus::complete : model::DownloadStatus::stopped;
      store::test::write_text(item.dest.string() + ".tov.part", "x");
      app_->items.push_back(item);
    }
  }
  void select(std::vector<std::uint64_t> ids) { app_->selection.ids = std::move(ids); }
  bool part_left(std::uint64_t id) {
    return fs::exists(dir_ / "downloads" / ("f" + std::to_string(id) + ".tov.part"));
  }
  std::unique_ptr<App> app_;
};

TEST_F(Confirmations, RemoveAsksWithTheRightText) {
  struct Case {
    std::vector<std::uint64_t> selected;
    std::size_t count;
    bool single_unfinished;
    std::string name;
  } cases[] = {
      {{2}, 1, true, "f2"},
      {{1}, 1, false, "f1"},
      {{3, 1, 4}, 3, false, "f3"},
  };
  for (const auto& c : cases) {
    select(c.selected);
    run_command(*app_, command::Remove{});
    ASSERT_TRUE(app_->remove_request);
    EXPECT_EQ(app_->remove_request->count, c.count);
    EXPECT_EQ(app_->remove_request->single_unfinished, c.single_unfinished);
    EXPECT_EQ(app_->remove_request->name, c.name);
  }
}

TEST_F(Confirmations, NothingRemovableFilesNothing) {
  test::run_fake(app_->items[1]);
  select({2});
  run_command(*app_, command::Remove{});
  select({});
  run_command(*app_, command::Remove{});
  EXPECT_FALSE(app_->remove_request);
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
  app_->remove_request->delete_files = true;
  app_->remove_request->dont_ask_again = true;
  answer_removal(*app_, ConfirmAnswer::confirmed);
  EXPECT_FALSE(app_->find(2));
  EXPECT_FALSE(part_left(2));
  EXPECT_TRUE(app_->settings.delete_files_too);
  EXPECT_FALSE(app_->settings.confirm_delete);
  EXPECT_FALSE(app_->remove_request);

  app_->settings.confirm_delete = true;
  app_->settings.delete_files_too = false;
  select({3});
  run_command(*app_, command::RemoveWithFiles{});
  EXPECT_TRUE(app_->remove_request->delete_files);
  app_->remove_request->delete_files = false;
  answer_removal(*app_, ConfirmAnswer::confirmed);
  EXPECT_FALSE(app_->settings.delete_files_too);
  EXPECT_TRUE(part_left(3));

  select({4});
  run_command(*app_, command::Remove{});
  answer_removal(*app_, ConfirmAnswer::cancelled);
  EXPECT_TRUE(app_->find(4));
  EXPECT_FALSE(app_->remove_request);
}

TEST_F(Confirmations, DownloadAgainChecksAgainWhenAnswered) {
  select({2});
  run_command(*app_, command::Redownload{});
  select({3});
  run_command(*app_, command::Redownload{});
  ASSERT_TRUE(app_->redownload_confirm);
  EXPECT_EQ(app_->redownload_confirm->target, 3u); // only the second is asked
  EXPECT_EQ(
      app_->redownload_confirm->message,
      "Download \"f3\" again from the start? A finished file is replaced when the new download completes.");
  test::run_fake(*app_->find(3)); // started meanwhile
  answer_redownload(*app_, ConfirmAnswer::confirmed);
  EXPECT_TRUE(part_left(3));
  EXPECT_FALSE(app_->redownload_confirm);

  app_->find(4)->downloaded = 70;
  app_->find(4)->error = "old";
  select({4});
  run_command(*app_, command::Redownload{});
  answer_redownload(*app_, ConfirmAnswer::confirmed);
  const auto* item = app_->find(4);
  EXPECT_FALSE(part_left(4));
  EXPECT_EQ(item->downloaded, 0u);
  EXPECT_FALSE(item->error);
  EXPECT_EQ(item->log.back().text, "Downloading again from the start");

  app_->find(2)->torrent = model::TorrentSpec{};
  select({2});
  run_command(*app_, command::Redownload{});
  EXPECT_FALSE(app_->redownload_confirm); // never for a torrent
}

TEST_F(Confirmations, DeletingAQueueMovesTheViewAlong) {
  for (int n = 0; n < 4; ++n)
    app_->queues.push_back(model::queue_new("q" + std::to_string(n), false));
  for (std::uint64_t index : {0u, 1u, 6u}) {
    run_command(*app_, command::DeleteQueue{index});
    EXPECT_FALSE(app_->delete_queue_confirm) << index;
  }
  app_->settings.view = settings::DownloadsView::queue_at(5);
  run_command(*app_, command::DeleteQueue{3});
  ASSERT_TRUE(app_->delete_queue_confirm);
  EXPECT_EQ(app_->delete_queue_confirm->message, "Delete the queue \"q1\"? Its downloads stay in the list.");
  answer_delete_queue(*app_, ConfirmAnswer::confirmed);
  EXPECT_EQ(app_->queues.size(), 5u);
  EXPECT_EQ(app_->settings.view, settings::DownloadsView::queue_at(4));
  app_->settings.view = settings::DownloadsView::queue_at(3);
  run_command(*app_, command::DeleteQueue{3});
  answer_delete_queue(*app_, ConfirmAnswer::confirmed);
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
  run_command(*app_, command::DeleteCategory{model::Category{}});
  run_command(*app_, command::DeleteCategory{model::Category{model::CategoryKind::torrents}});
  EXPECT_FALSE(app_->delete_category_request);
  app_->settings.view = settings::DownloadsView::cat(mine);
  run_command(*app_, command::DeleteCategory{mine});
  ASSERT_TRUE(app_->delete_category_request);
  app_->delete_category_request->remove_downloads = true;
  answer_delete_category(*app_, ConfirmAnswer::confirmed);
  ASSERT_EQ(app_->items.size(), 1u); // the running one stays, now in General
  EXPECT_EQ(app_->items[0].category, model::Category{});
  EXPECT_EQ(app_->settings.view, settings::DownloadsView::all());
  EXPECT_TRUE(app_->settings.custom_categories.empty());
}

} // namespace
} // namespace tov::app
