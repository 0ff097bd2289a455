// The download limit over real downloads: several downloads from a local
// server, a limit of one megabyte, and one download that finishes in the
// very pass in which its bytes reach the limit.
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/core/actions/add.hpp"
#include "app/core/actions/confirm.hpp"
#include "app/core/app/commands.hpp"
#include "app/core/app/logic_step.hpp"
#include "app/core/schedule/download_limit.hpp"
#include "app/model/task.hpp"
#include "engine/download/job.hpp"
#include "ipc/envelope.hpp"
#include "served_app_support.hpp"
#include "support/latch.hpp"
#include "support/random_bytes.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;

// A real download's task whose next poll shows the job one stage before
// its end (its bytes all in, the file being put in place): the pass that
// polls it sees what a pass sees when the job finishes right after it
// looked. Every later poll is the job's own.
class OneStageBehind final : public model::Task {
public:
  OneStageBehind(std::shared_ptr<model::Task> real, download::JobSnapshot finishing)
      : model::Task(real->kind()), real_(std::move(real)),
        finishing_(std::make_shared<const download::JobSnapshot>(std::move(finishing))) {}
  void stop() override { real_->stop(); }
  void set_limit(model::SpeedLimit limit) override { real_->set_limit(limit); }
  std::shared_ptr<const download::JobSnapshot> poll() override {
    if (finishing_)
      return std::exchange(finishing_, nullptr);
    return real_->poll();
  }

private:
  std::shared_ptr<model::Task> real_;
  std::shared_ptr<const download::JobSnapshot> finishing_;
};

class DownloadLimitServed : public test::ServedAppTest {};

TEST_F(DownloadLimitServed, ADownloadFinishingAsTheLimitIsReachedIsNotFetchedAgain) {
  const std::string big = tov::test::random_bytes(2 * 1024 * 1024 + 5, 3);
  serve("big.bin", big);
  serve("one.bin", tov::test::random_bytes(4 * 1024 * 1024, 4));
  serve("two.bin", tov::test::random_bytes(4 * 1024 * 1024, 5));
  auto app = make_running();
  app->settings.limits_on = true;
  app->settings.limits_mb = 1;
  app->settings.limits_hours = 1;
  std::vector<std::uint64_t> ids;
  for (const std::string path : {"/slow/one.bin", "/slow/two.bin", "/big.bin"}) {
    ipc::Envelope request;
    request.url = url(path);
    auto added = add_download(*app, request, AddSource::command_line);
    ASSERT_TRUE(added) << added.error().error;
    ids.push_back(*added->id);
  }
  // Every download is counted from its first byte on.
  download_limit_step(*app);
  model::Item* finishing = app->find(ids[2]);
  ASSERT_TRUE(finishing->runtime.task);
  auto real = finishing->runtime.task;
  std::shared_ptr<const download::JobSnapshot> done;
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        done = real->poll();
        return done && done->status >= download::k_complete;
      },
      std::chrono::seconds(60)));
  ASSERT_EQ(done->status, download::k_complete);
  download::JobSnapshot last_stage = *done;
  last_stage.status = download::k_finishing;
  finishing->runtime.task = std::make_shared<OneStageBehind>(real, last_stage);

  // The pass in which its 2 MiB reach the limit: every running download is
  // stopped and waits, the finishing one with them.
  app_logic_step(*app);
  ASSERT_TRUE(app->download_limit.reached);
  EXPECT_EQ(app->find(ids[0])->status, model::DownloadStatus::queued);
  // The next pass sees it finished.
  app_logic_step(*app);
  ASSERT_EQ(app->find(ids[2])->status, model::DownloadStatus::complete);
  const fs::path target = app->find(ids[2])->dest;
  ASSERT_TRUE(step_until(*app, [&] {
    return std::ranges::none_of(app->items,
                                [](const model::Item& item) { return item.runtime.task != nullptr; });
  }));

  // The limit switched off releases the downloads it stopped: the two
  // unfinished ones run again, the finished one stays as it is.
  app->settings.limits_on = false;
  app_logic_step(*app);
  EXPECT_FALSE(app->download_limit.reached);
  EXPECT_TRUE(app->find(ids[0])->runtime.task);
  EXPECT_TRUE(app->find(ids[1])->runtime.task);
  const model::Item& kept = *app->find(ids[2]);
  EXPECT_FALSE(kept.runtime.task);
  EXPECT_EQ(kept.status, model::DownloadStatus::complete);
  EXPECT_EQ(kept.dest, target);
  EXPECT_EQ(store::test::read_text(target), big);
  // Nothing of the finished file's was started a second time.
  for (const auto& entry : fs::recursive_directory_iterator(target.parent_path()))
    EXPECT_EQ(entry.path().filename().string().find("(1)"), std::string::npos) << entry.path();
  stop_all(*app);
  app_teardown(std::move(app));
}

// Resume and download-again ask for the progress window only of a download
// that started: one the limit holds back waits without a window, and the
// release starts it without one either.
TEST_F(DownloadLimitServed, ADownloadTheLimitHoldsBackGetsNoProgressWindow) {
  serve("one.bin", tov::test::random_bytes(4 * 1024 * 1024, 4));
  serve("two.bin", tov::test::random_bytes(64 * 1024, 6));
  serve("first.bin", tov::test::random_bytes(1024 * 1024 + 1, 7));
  auto app = make_running();
  app->settings.limits_on = true;
  app->settings.limits_mb = 1;
  // A first download's megabyte reaches the limit, as the limit step sees it.
  ipc::Envelope first;
  first.url = url("/first.bin");
  auto started = add_download(*app, first, AddSource::command_line);
  ASSERT_TRUE(started) << started.error().error;
  ASSERT_TRUE(step_until(*app, [&] { return app->download_limit.reached; }));
  ASSERT_TRUE(step_until(*app, [&] { return !app->find(*started->id)->runtime.task; }));
  app->window_requests.set_window(true);
  std::vector<std::uint64_t> ids;
  for (const std::string path : {"/slow/one.bin", "/two.bin"}) {
    ipc::Envelope request;
    request.url = url(path);
    request.later = true;
    auto added = add_download(*app, request, AddSource::command_line);
    ASSERT_TRUE(added) << added.error().error;
    ids.push_back(*added->id);
  }
  app->selection.ids = {ids[0]};
  run_command(*app, command::Resume{});
  EXPECT_EQ(app->find(ids[0])->status, model::DownloadStatus::queued);
  EXPECT_FALSE(app->find(ids[0])->runtime.task);
  request_redownload(*app, ids[1]);
  ASSERT_EQ(carry_out_redownload(*app, RedownloadAsk{ids[1], "again?"}), AskOutcome::done);
  EXPECT_FALSE(app->find(ids[1])->runtime.task);
  EXPECT_TRUE(test::progress_asked(*app).empty());
  // Held back after the first one (which the limit may have caught whole
  // or one pass before its end).
  const std::vector<std::uint64_t>& stopped = app->download_limit.stopped;
  ASSERT_GE(stopped.size(), 2u);
  EXPECT_EQ(std::vector<std::uint64_t>(stopped.end() - 2, stopped.end()), ids);

  // The release starts the two held back, without windows.
  app->settings.limits_on = false;
  download_limit_step(*app);
  EXPECT_TRUE(app->find(ids[0])->runtime.task);
  EXPECT_TRUE(app->find(ids[1])->runtime.task);
  EXPECT_TRUE(test::progress_asked(*app).empty());

  // Without the limit, Resume opens the window of the download it starts.
  ASSERT_TRUE(step_until(*app, [&] { return !app->find(ids[1])->runtime.task; }));
  run_command(*app, command::Stop{}, true, ids[0]);
  ASSERT_TRUE(step_until(*app, [&] { return !app->find(ids[0])->runtime.task; }));
  run_command(*app, command::Resume{}, true, ids[0]);
  EXPECT_TRUE(app->find(ids[0])->runtime.task);
  EXPECT_EQ(test::progress_asked(*app), (std::vector<std::uint64_t>{ids[0]}));
  stop_all(*app);
  app_teardown(std::move(app));
}

} // namespace
} // namespace tov::app
