// The program's own updates against a fake release feed served by nginx on
// 127.0.0.1, its checksum lists signed by a key GnuPG made for the test: the
// check (at start and daily, with the clock handed in), and the download
// verified and installed, or refused with the sentence for each fault.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/help/update_check.hpp"
#include "app/core/help/update_download.hpp"
#include "app/core/help/update_schedule.hpp"
#include "app_support.hpp"
#include "engine/download/engine_context.hpp"
#include "support/env_guard.hpp"
#include "support/latch.hpp"
#include "tools/client_config.hpp"
#include "update_feed.hpp"

namespace tov::app {
namespace {
namespace fs = std::filesystem;
using tov::test::read_file;
using tov::test::write_file;

class UpdateAgainstFeed : public test::AppTest {
protected:
  static void SetUpTestSuite() { feed_ = std::make_unique<test::UpdateFeed>(); }
  static void TearDownTestSuite() { feed_.reset(); }

  void SetUp() override {
#ifndef TOV_TOOLS_FAKES
    GTEST_SKIP() << "built without TOV_TOOLS_FAKES: the release feed cannot be pointed at a local server";
#endif
    ASSERT_TRUE(feed_->start()) << feed_->error_log();
    // The guards keep the names' texts, which the list holds to the end.
    feed_vars_ = feed_->env();
    for (const auto& [name, value] : feed_vars_)
      feed_env_.emplace_back(std::make_unique<tov::test::EnvGuard>(name.c_str(), value));
    runtime_ = std::move(Runtime::create().value());
    engine_ = download::EngineContext::create(*runtime_).value();
    fs::create_directories(program_folder_);
    write_file(program_folder_ / "tolvane", "old program");
  }
  void TearDown() override {
    engine_.reset();
    if (runtime_)
      runtime_->stop();
    no_fake_key_.reset();
    // Given back in the reverse order of their setting.
    while (!feed_env_.empty())
      feed_env_.pop_back();
  }

  download::EngineSettings settings() const {
    auto settings = download::with_context(tools::engine_client_config(), engine_);
    settings.retries = 0;
    return settings;
  }

  help::CheckOutcome check() {
    help::CheckSlot slot = help::start_update_check(*runtime_, settings(), {});
    std::optional<help::CheckOutcome> outcome;
    EXPECT_TRUE(tov::test::wait_until([&] { return (outcome = slot.take()).has_value(); }));
    return outcome.value_or(help::CheckFailed{"no outcome"});
  }

  // A release of the program folder's new files.
  test::Published release() const {
    test::Published p;
    const fs::path zip = dir_ / "release.zip";
    test::make_zip(zip, {{"Tolvane/", ""}, {"Tolvane/tolvane", "new program"}});
    p.archive = read_file(zip);
    return p;
  }

  update::ApplyResult download(const help::UpdateInfo& info, const std::string& asset) {
    update::DownloadRequest request{.asset = asset,
                                    .version = info.version,
                                    .kind = tools::InstallKind::plain_zip,
                                    .assets = info.assets,
                                    .settings = settings(),
                                    .place = {.program = program_folder_ / "tolvane",
                                              .updates = dir_ / "data" / "updates",
                                              .appimage = {}}};
    auto progress = std::make_shared<tools::DownloadProgress>();
    auto installing = std::make_shared<std::atomic<bool>>(false);
    auto done = runtime_->block_on(update::download_update(std::move(request), progress, installing, {}, {}));
    EXPECT_TRUE(done);
    if (done && std::holds_alternative<update::Launch>(*done)) {
      EXPECT_TRUE(installing->load()) << "the install was announced";
      EXPECT_GT(progress->downloaded.load(), 0U) << "the download published its progress";
    }
    return done ? *done : update::ApplyFailed{"the task did not end"};
  }

  // Publishes, checks and downloads; the failure's text, or none.
  std::optional<std::string> refusal(const test::Published& p) {
    feed_->publish(p);
    const help::CheckOutcome found = check();
    EXPECT_TRUE(std::holds_alternative<help::UpdateInfo>(found));
    if (!std::holds_alternative<help::UpdateInfo>(found))
      return "no release found";
    const update::ApplyResult result = download(std::get<help::UpdateInfo>(found), p.asset);
    if (const auto* failed = std::get_if<update::ApplyFailed>(&result))
      return failed->text;
    return std::nullopt;
  }

  static inline std::unique_ptr<test::UpdateFeed> feed_;
  fs::path program_folder_ = dir_ / "programs" / "Tolvane";
  // The feed's variables for the test, and the publisher's key taken away.
  std::vector<std::pair<std::string, std::string>> feed_vars_;
  std::vector<std::unique_ptr<tov::test::EnvGuard>> feed_env_;
  std::optional<tov::test::EnvGuard> no_fake_key_;
  std::unique_ptr<Runtime> runtime_;
  download::EngineContextRef engine_;
};

TEST_F(UpdateAgainstFeed, CheckFindsANewerReleaseAndNothingElse) {
  feed_->publish(release());
  const help::CheckOutcome found = check();
  ASSERT_TRUE(std::holds_alternative<help::UpdateInfo>(found)) << std::get<help::CheckFailed>(found).text;
  const auto& info = std::get<help::UpdateInfo>(found);
  EXPECT_EQ(info.version, "0.6.0");
  EXPECT_EQ(info.date, "2026-12-01");
  EXPECT_EQ(info.url, feed_->base() + "release");
  EXPECT_EQ(info.assets.size(), 3U);

  test::Published running = release();
  running.tag = "v0.5.2";
  feed_->publish(running);
  EXPECT_EQ(check(), help::CheckOutcome{help::CheckLatest{}}) << "the version running";
  feed_->unpublish();
  EXPECT_EQ(check(), help::CheckOutcome{help::CheckLatest{}}) << "no release at all";
}

TEST_F(UpdateAgainstFeed, ASignedReleaseReplacesTheProgramFolder) {
  EXPECT_EQ(refusal(release()), std::nullopt);
  EXPECT_EQ(read_file(program_folder_ / "tolvane"), "new program");
  EXPECT_TRUE(fs::exists(dir_ / "data" / "updates" / "Tolvane-0.6.0-linux-x64.zip"));
}

TEST_F(UpdateAgainstFeed, SpoiledReleasesAreRefusedLeavingTheProgramAlone) {
  struct Case {
    const char* what;
    test::Published published;
    std::string text;
  };
  test::Published tampered = release();
  tampered.listed_archive = "the archive the publisher signed";
  test::Published impostor = release();
  impostor.by_impostor = true;
  // The signed list of 0.5.3 handed out under the tag of 0.6.0, its archive
  // renamed to pass for 0.6.0's.
  test::Published replayed = release();
  replayed.list_release = "v0.5.3";
  replayed.listed_asset = "Tolvane-0.5.3-linux-x64.zip";
  test::Published unlisted = release();
  unlisted.listed_asset = "Tolvane-0.6.0-linux-portable.zip";
  const Case cases[] = {
      {"tampered archive", tampered, "the downloaded program doesn't match its signed checksum"},
      {"another key", impostor, "the release's checksum list is not signed by its publisher's key"},
      {"older list under a newer tag", replayed,
       "the release's signed checksum list is not for release 0.6.0"},
      {"no line for the file", unlisted, "the release has no checksum for Tolvane-0.6.0-linux-x64.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(refusal(c.published), c.text);
    EXPECT_EQ(read_file(program_folder_ / "tolvane"), "old program");
  }
  EXPECT_FALSE(fs::exists(dir_ / "data" / "updates" / "Tolvane-0.6.0-linux-x64.zip.download"))
      << "a file that failed its check is deleted";
}

TEST_F(UpdateAgainstFeed, WithoutThePublishersKeyEveryReleaseIsRefusedPlainly) {
  no_fake_key_.emplace("TOV_TOOLS_FAKE_KEY", nullptr);
  EXPECT_EQ(refusal(release()), "the release's checksum list is not signed by its publisher's key (this "
                                "build carries no publisher key)");
  EXPECT_EQ(read_file(program_folder_ / "tolvane"), "old program");
}

TEST_F(UpdateAgainstFeed, ScheduleChecksFiveSecondsAfterStartThenDaily) {
  feed_->publish(release());
  auto app = make();
  app->engine = engine_;
  std::int64_t now = 1'800'000'000;
  app->updates.clock = [&now] { return now; };
  app->headless = false;
  app->window_requests.set_window(true);

  // Within the first 5 seconds nothing starts; a frame is asked for.
  EXPECT_EQ(update_step(*app), std::chrono::milliseconds(k_first_update_wait));
  EXPECT_FALSE(app->updates.task);
  app->started_at -= std::chrono::seconds(6);
  (void)update_step(*app);
  // A check started (it may be over already: the feed is on this machine).
  ASSERT_EQ(app->updates.last_check, now);
  EXPECT_EQ(app->settings.update_checked, now);
  ASSERT_TRUE(tov::test::wait_until([&] {
    (void)update_step(*app);
    return !app->updates.task;
  }));
  // The update window is asked for with the release.
  const auto released = [&]() -> std::optional<help::UpdateInfo> {
    for (WindowRequest& request : app->window_requests.take())
      if (auto* release = std::get_if<ReleaseWindow>(&request))
        return release->release;
    return std::nullopt;
  };
  const std::optional<help::UpdateInfo> found = released();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->version, "0.6.0");
  EXPECT_FALSE(app->updates.found) << "the window has it";

  // A day less a second later nothing starts, a day later the next check
  // finds the release again.
  now += k_update_interval - 1;
  (void)update_step(*app);
  EXPECT_FALSE(app->updates.task);
  now += 1;
  (void)update_step(*app);
  ASSERT_EQ(app->updates.last_check, now);
  ASSERT_TRUE(tov::test::wait_until([&] {
    (void)update_step(*app);
    return !app->updates.task;
  }));
  EXPECT_TRUE(released());

  // Turned off: no check, no frame asked for.
  auto off = make();
  off->engine = engine_;
  off->settings.update_check = false;
  off->started_at -= std::chrono::seconds(6);
  EXPECT_EQ(update_step(*off), std::nullopt);
  EXPECT_FALSE(off->updates.task);
}

} // namespace
} // namespace tov::app
