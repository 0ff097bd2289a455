// Removing downloads and deleting their files: only a download's own files
// go (target of a finished one, part file, resume state), a running download
// stays, a hostile record deletes nothing, and the list, queues, windows,
// selection and extraction queue forget the download.

#include "app/core/actions/remove.hpp"

#include <gtest/gtest.h>

#include "action_support.hpp"
#include "app/core/actions/confirm.hpp"
#include "app_support.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;

class Remove : public test::AppTest {
protected:
  void SetUp() override {
    app_ = make();
    folder_ = dir_ / "downloads";
    fs::create_directories(folder_);
  }
  // A download of `name` in the download folder with its three files.
  model::Item& add(std::uint64_t id, model::DownloadStatus status, std::string name = {}) {
    auto item = test::plain_item(id);
    item.file_name = name.empty() ? "f" + std::to_string(id) + ".bin" : name;
    item.dest = folder_ / item.file_name;
    item.status = status;
    for (const auto& path : files_of(item.dest))
      store::test::write_text(path, "x");
    app_->items.push_back(item);
    return app_->items.back();
  }
  static std::vector<fs::path> files_of(const fs::path& target) {
    return {target, fs::path(target.string() + ".tov.part"), fs::path(target.string() + ".tov.json")};
  }
  static std::vector<bool> exist(const fs::path& target) {
    std::vector<bool> found;
    for (const auto& path : files_of(target))
      found.push_back(fs::exists(path));
    return found;
  }
  std::unique_ptr<App> app_;
  fs::path folder_;
};

TEST_F(Remove, WhatIsDeletedDependsOnStatusAndChoice) {
  struct Case {
    model::DownloadStatus status;
    DeleteFiles delete_files;
    std::vector<bool> left; // target, part, state
  } cases[] = {
      {model::DownloadStatus::complete, DeleteFiles::yes, {false, false, false}},
      {model::DownloadStatus::stopped, DeleteFiles::yes, {true, false, false}},
      {model::DownloadStatus::error, DeleteFiles::yes, {true, false, false}},
      {model::DownloadStatus::complete, DeleteFiles::no, {true, true, true}},
  };
  std::uint64_t id = 1;
  for (const auto& c : cases) {
    auto dest = add(id, c.status).dest;
    remove_download(*app_, id, c.delete_files);
    EXPECT_FALSE(app_->find(id));
    EXPECT_EQ(exist(dest), c.left) << int(c.status);
    ++id;
  }
  EXPECT_FALSE(newest_notice(*app_));
}

TEST_F(Remove, ARunningDownloadStaysWithItsFiles) {
  auto& item = add(1, model::DownloadStatus::downloading);
  test::run_fake(item);
  auto dest = item.dest;
  remove_downloads(*app_, std::vector<std::uint64_t>{1}, DeleteFiles::yes);
  EXPECT_TRUE(app_->find(1));
  EXPECT_EQ(exist(dest), (std::vector<bool>{true, true, true}));
}

TEST_F(Remove, AHostileRecordDeletesNothingOutsideItsOwnFile) {
  fs::create_directories(dir_ / "outside");
  auto secret = dir_ / "outside" / "secret";
  store::test::write_text(secret, "keep");
  store::test::write_text(secret.string() + ".tov.part", "keep");
  struct Case {
    fs::path dest;
    std::string file_name;
  } cases[] = {
      {folder_ / ".." / "outside" / "secret", "secret"}, // climbs out
      {"outside/secret", "secret"},                      // relative
      {secret, "a.bin"},                                 // the name does not match
      {dir_ / "outside", "outside"},                     // a folder
  };
  std::uint64_t id = 1;
  for (const auto& c : cases) {
    auto item = test::plain_item(id);
    item.dest = c.dest;
    item.file_name = c.file_name;
    item.status = model::DownloadStatus::complete;
    app_->items.push_back(item);
    remove_download(*app_, id, DeleteFiles::yes);
    EXPECT_FALSE(app_->find(id)); // the record goes, its files stay
    EXPECT_TRUE(fs::exists(secret)) << c.dest;
    EXPECT_TRUE(fs::exists(secret.string() + ".tov.part")) << c.dest;
    ++id;
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "outside"));
}

TEST_F(Remove, AFileThatCannotBeDeletedIsNamedInANotice) {
  // A file where the target's folder should be: the deletion fails (as root
  // too) for another reason than a missing file.
  store::test::write_text(folder_ / "plain", "x");
  auto item = test::plain_item(1);
  item.file_name = "locked.bin";
  item.dest = folder_ / "plain" / "locked.bin";
  item.status = model::DownloadStatus::complete;
  app_->items.push_back(item);
  remove_download(*app_, 1, DeleteFiles::yes);
  EXPECT_FALSE(app_->find(1));
  ASSERT_TRUE(newest_notice(*app_));
  EXPECT_EQ(newest_notice(*app_)->title, "Delete");
  EXPECT_TRUE(newest_notice(*app_)->message.starts_with("locked.bin could not be deleted from the disk: "))
      << newest_notice(*app_)->message;
  // Already gone by hand: silent.
  drop_notices(*app_);
  auto& gone = add(2, model::DownloadStatus::complete);
  fs::remove(gone.dest);
  remove_download(*app_, 2, DeleteFiles::yes);
  EXPECT_FALSE(newest_notice(*app_));
}

TEST_F(Remove, ATorrentGoesThroughTheSessionAndKeepsItsTargetFiles) {
  auto& item = add(1, model::DownloadStatus::complete);
  item.torrent.emplace();
  item.torrent->hash = std::string(40, 'a');
  auto dest = item.dest;
  auto kept = dir_ / "kept.torrent";
  store::test::write_text(kept, "d");
  std::vector<std::pair<std::string, bool>> removed;
  app_->hooks.remove_torrent = [&](const std::string& hash, bool files) {
    removed.emplace_back(hash, files);
  };
  app_->hooks.kept_torrent_file = [&](const std::string&) { return std::optional(kept); };
  remove_download(*app_, 1, DeleteFiles::no);
  EXPECT_EQ(removed, (std::vector<std::pair<std::string, bool>>{{std::string(40, 'a'), false}}));
  EXPECT_FALSE(fs::exists(kept));
  EXPECT_EQ(exist(dest), (std::vector<bool>{true, true, true}));
}

TEST_F(Remove, EveryTraceLeavesAndTheSelectionMovesOn) {
  for (std::uint64_t id = 1; id <= 4; ++id)
    add(id, model::DownloadStatus::stopped);
  app_->queues[0].items = {1, 2, 3, 4};
  auto job = [](std::vector<std::uint64_t> ids) {
    ExtractionJob made;
    made.ids = std::move(ids);
    return made;
  };
  ExtractionJob current = job({2});
  auto cancel = current.cancel;
  app_->extraction_queue.current = current;
  app_->extraction_queue.waiting = {job({9}), job({1, 2})};
  app_->selection = {{2}, 2, 2};
  remove_downloads(*app_, std::vector<std::uint64_t>{2}, DeleteFiles::no);
  EXPECT_EQ(app_->queues[0].items, (std::vector<std::uint64_t>{1, 3, 4}));
  EXPECT_TRUE(cancel->load());
  ASSERT_EQ(app_->extraction_queue.waiting.size(), 1u);
  EXPECT_EQ(app_->extraction_queue.waiting[0].ids, std::vector<std::uint64_t>{9});
  EXPECT_EQ(app_->selection.ids, std::vector<std::uint64_t>{3}); // the row that followed
  EXPECT_FALSE(app_->selection.anchor);
  app_->selection.ids = {4};
  remove_downloads(*app_, std::vector<std::uint64_t>{4}, DeleteFiles::no);
  EXPECT_EQ(app_->selection.ids, std::vector<std::uint64_t>{3}); // the last row: the one before
  EXPECT_TRUE(app_->list_dirty);
}

TEST_F(Remove, RemoveCompletedAsksForEveryFinishedDownload) {
  add(1, model::DownloadStatus::complete);
  add(2, model::DownloadStatus::stopped);
  add(3, model::DownloadStatus::complete);
  remove_completed(*app_);
  ASSERT_TRUE(pending<RemoveRequest>(app_->asks));
  EXPECT_EQ(pending<RemoveRequest>(app_->asks)->ids, (std::vector<std::uint64_t>{1, 3}));
  EXPECT_FALSE(pending<RemoveRequest>(app_->asks)->delete_files);
}

} // namespace
} // namespace tov::app
