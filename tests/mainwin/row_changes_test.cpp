// The rows in view follow the application object: each public path that
// changes a download, the list or the queues moves the list's change count,
// and the next refresh of the row model (which skips its check of every
// record while the count stays) shows the same rows as computing them from
// scratch. Running downloads move without the count and still show at once.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "app/action_support.hpp"
#include "app/app_support.hpp"
#include "app/core/actions/add.hpp"
#include "app/core/actions/confirm.hpp"
#include "app/core/actions/remove.hpp"
#include "app/core/app/commands.hpp"
#include "app/core/app/progress.hpp"
#include "app/mainwin/row_model.hpp"
#include "app/mainwin/rows.hpp"

namespace tov::app {
namespace {

using model::DownloadStatus;

list::ViewQuery by_name() {
  list::ViewQuery query;
  query.visible.fill(true);
  query.sort_column = 0;
  query.direction = list::SortDirection::ascending;
  return query;
}

class RowChanges : public test::AppTest {
protected:
  void SetUp() override {
    app_ = make();
    // Enough downloads that the slice checked each frame, which holds the
    // first ten in the frames below, does not hold a changed one by chance.
    for (std::uint64_t id = 1; id <= 64; ++id) {
      auto item = test::plain_item(id);
      item.file_name = "file " + std::to_string(1000 + id) + ".bin";
      item.size = 1000 * id;
      item.downloaded = id % 2 ? 1000 * id : 10 * id;
      item.status = id % 2 ? DownloadStatus::complete : DownloadStatus::stopped;
      app_->items.push_back(std::move(item));
    }
    running_ = test::run_fake(app_->items[3]); // id 4
    app_->queues.push_back(model::queue_new("ordinary", false));
    app_->queues[0].items = {6, 8};
    app_->list_dirty = false;
  }

  list::ViewRows from_scratch() const {
    auto language = model::UiLanguage::current();
    return list::view_rows(list::source_of(*app_), by_name(), &language);
  }

  // The model's rows after one refresh, against the full computation.
  void expect_follows(list::RowModel& model, const std::string& note) {
    model.refresh(list::source_of(*app_), by_name());
    const auto expected = from_scratch();
    ASSERT_EQ(std::vector<std::uint64_t>(model.ids().begin(), model.ids().end()), expected.ids) << note;
    for (std::size_t i = 0; i < expected.rows.size(); ++i)
      ASSERT_EQ(model.row(i), expected.rows[i]) << note << ", row " << i;
  }

  std::unique_ptr<App> app_;
  std::shared_ptr<test::FakeTask> running_;
};

TEST_F(RowChanges, EveryPathThatChangesADownloadShowsAtTheNextFrame) {
  struct Case {
    const char* what;
    std::function<void(App&)> change;
  } cases[] = {
      {"an add from the console",
       [](App& a) {
         (void)add_item(a, "http://127.0.0.1/added.iso", a.downloads_dir / "added.iso", {}, nullptr,
                        AddSource::command_line);
       }},
      {"a download started",
       [](App& a) {
         auto& item = *a.find(40);
         item.runtime.task = std::make_shared<test::FakeTask>();
         mark_task_started(a, item);
       }},
      {"a running download ends",
       [this](App& a) {
         running_->snapshot = test::snapshot_of(download::k_complete, 4000, 4000);
         (void)poll_downloads(a);
       }},
      {"a download removed", [](App& a) { remove_download(a, 12, DeleteFiles::no); }},
      {"the completed ones removed",
       [](App& a) {
         remove_completed(a);
         answer_ask(a, first_ask(a, AskKind::remove)->id, {.reply = Reply::yes});
       }},
      {"stopped by the user",
       [this](App& a) {
         run_command(a, command::StopAll{});
         running_->snapshot = test::snapshot_of(download::k_stopped, 1000, 4000);
         (void)poll_downloads(a);
       }},
      {"added to a queue", [](App& a) { run_command(a, command::AddToQueue{0}, true, 20); }},
      {"taken out of the queues", [](App& a) { run_command(a, command::RemoveFromQueue{}, true, 6); }},
      {"downloaded again",
       [](App& a) {
         request_redownload(a, 45);
         answer_ask(a, first_ask(a, AskKind::redownload)->id, {.reply = Reply::yes});
       }},
  };
  for (const auto& c : cases) {
    SetUp();
    list::RowModel model;
    expect_follows(model, std::string(c.what) + ", before");
    model.refresh(list::source_of(*app_), by_name()); // the count seen, nothing changed
    const auto before = from_scratch();
    const auto count = app_->list_dirty.count();
    c.change(*app_);
    EXPECT_GT(app_->list_dirty.count(), count) << c.what << ": the change is not counted";
    const auto after = from_scratch();
    EXPECT_FALSE(after.ids == before.ids && after.rows == before.rows) << c.what << ": nothing to see";
    expect_follows(model, c.what);
  }
}

TEST_F(RowChanges, RunningDownloadsMoveWithoutTheCount) {
  list::RowModel model;
  expect_follows(model, "first frame");
  const auto count = app_->list_dirty.count();
  for (std::uint64_t bytes = 100; bytes <= 3000; bytes += 700) {
    running_->snapshot = test::snapshot_of(download::k_downloading, bytes, 4000);
    (void)poll_downloads(*app_);
    expect_follows(model, "at " + std::to_string(bytes) + " bytes");
  }
  EXPECT_EQ(app_->list_dirty.count(), count);
  EXPECT_EQ(model.counters().rebuilds, 1U);
}

TEST_F(RowChanges, AChangeTheCountMissedStillShows) {
  list::RowModel model;
  expect_follows(model, "first frame");
  // Written straight into the record, as no path of the program does.
  app_->items[20].status = DownloadStatus::error;
  app_->items[30].file_name = "file 9999.bin";
  list::ViewRows expected = from_scratch();
  for (std::size_t frame = 0; frame <= list::RowModel::k_quiet_text_slices; ++frame)
    model.refresh(list::source_of(*app_), by_name());
  ASSERT_EQ(std::vector<std::uint64_t>(model.ids().begin(), model.ids().end()), expected.ids);
  for (std::size_t i = 0; i < expected.rows.size(); ++i)
    ASSERT_EQ(model.row(i), expected.rows[i]) << "row " << i;
}

} // namespace
} // namespace tov::app
