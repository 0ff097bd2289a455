// The video helpers offer: the opening rule run by every frame (once, after
// the language question, only while a helper is missing, the tools folder
// looked at off the pass), the window it asks for, and the job its window
// starts with the program's install sentences.

#include "app/core/video/helpers_offer.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/core/app/logic_step.hpp"
#include "app/core/video/tool_errors.hpp"
#include "app_support.hpp"
#include "engine/download/engine_context.hpp"
#include "support/env_guard.hpp"
#include "support/latch.hpp"
#include "support/temp_dir.hpp"
#include "tools/helpers.hpp"
#include "tools/release_sources.hpp"
#include "tools/tools_folder.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tov::test::write_file;

using tov::test::EnvGuard;

class HelpersOffer : public test::AppTest {
protected:
  void SetUp() override {
    test::AppTest::SetUp();
    data_.emplace("TOV_DATA_DIR", (dir_ / "data").string());
    // Debian's own yt-dlp and ffmpeg would count as installed.
    path_.emplace("PATH", (dir_ / "no-programs").string());
  }
  void TearDown() override {
    path_.reset();
    data_.reset();
    test::AppTest::TearDown();
  }
  fs::path tools() const { return dir_ / "data" / "tools"; }

  // Runs the rule, then passes until the look it started has answered.
  void settle(App& app, bool language_window_open = false) {
    helpers_offer_rule(app, language_window_open);
    ASSERT_TRUE(tov::test::wait_until(
        [&] {
          helpers_offer_step(app);
          return !helpers_look_running(app);
        },
        30s));
  }
  // The offers asked for so far, taken.
  static std::vector<fs::path> offers(App& app) {
    std::vector<fs::path> tools;
    for (WindowRequest& request : app.window_requests.take())
      if (const auto* offer = std::get_if<HelpersOfferWindow>(&request))
        tools.push_back(offer->tools);
    return tools;
  }

  std::optional<EnvGuard> data_, path_;
};

TEST_F(HelpersOffer, TheRuleOffersOnceAfterTheLanguageQuestionWhileAHelperIsMissing) {
  struct Case {
    const char* name;
    bool language_asked;
    bool helpers_asked;
    bool language_window_open;
    bool headless;
    bool both_installed;
    bool offered;
    bool asked_after;
  } cases[] = {
      {"first start after the language question", true, false, false, false, false, true, true},
      {"the language not asked yet", false, false, false, false, false, false, false},
      {"the language window still open", true, false, true, false, false, false, false},
      {"asked in an earlier run", true, true, false, false, false, false, true},
      {"both helpers there: asked, never shown", true, false, false, false, true, false, true},
      {"headless", true, false, false, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(tools());
    if (c.both_installed) {
      fs::create_directories(dir_ / "own");
      write_file(dir_ / "own" / "yt-dlp", "#!/bin/sh\n");
      write_file(dir_ / "own" / "ffmpeg", "#!/bin/sh\n");
      tools::Programs programs;
      programs.ytdlp = tools::Installed{"2024.08.06", dir_ / "own" / "yt-dlp"};
      programs.ffmpeg = tools::Installed{"7.1", dir_ / "own" / "ffmpeg"};
      ASSERT_TRUE(tools::write_programs_file(tools(), programs));
    }
    auto app = make();
    app->window_requests.set_window(true);
    app->headless = c.headless;
    app->settings.language_asked = c.language_asked;
    app->settings.helpers_asked = c.helpers_asked;
    app->list_dirty = false;
    settle(*app, c.language_window_open);
    const std::vector<fs::path> offered = offers(*app);
    ASSERT_EQ(offered.size(), c.offered ? 1u : 0u);
    EXPECT_EQ(app->settings.helpers_asked, c.asked_after);
    EXPECT_EQ(app->list_dirty, c.asked_after && !c.helpers_asked) << "the settings are saved once asked";
    if (c.offered) {
      EXPECT_EQ(offered.front(), tools());
      // Never again in this run, even with the window closed.
      settle(*app);
      EXPECT_TRUE(offers(*app).empty());
    }
    app_teardown(std::move(app));
  }
}

TEST_F(HelpersOffer, AJobRunsOnWhileItsWindowAsksForFramesAndFailsWithTheProgramsSentence) {
  auto app = make();
  helpers::HelpersOffer running{tools(), helpers::Job{std::make_shared<helpers::InstallCounters>(),
                                                      std::make_shared<helpers::SharedStatus>()}};
  EXPECT_TRUE(helpers_offer_job(running).running) << "its window asks for frames while it runs";
  running.job->status->status.finished = true;
  EXPECT_FALSE(helpers_offer_job(running).running);

  // Nothing answers at the feed's address: the job fails with the sentence
  // the program shows for a connection that could not be made.
  EnvGuard base("TOV_TOOLS_FAKE_BASE", "http://127.0.0.1:1/");
  if (!tools::release_source(tools::Helper::ytdlp).feed.starts_with("http://127.0.0.1:1/"))
    GTEST_SKIP() << "built without TOV_TOOLS_FAKES: the release feeds cannot be pointed at a local address";
  auto runtime = Runtime::create().value();
  app->engine = download::EngineContext::create(*runtime).value();
  helpers::HelpersOffer offer{tools(), std::nullopt};
  start_helpers_job(*app, offer);
  ASSERT_TRUE(offer.job);
  const auto status = offer.job->status;
  ASSERT_TRUE(tov::test::wait_until([&] { return !helpers_offer_job(offer).running; }, 60s));
  EXPECT_TRUE(helpers_offer_job(offer).failed);
  {
    std::lock_guard lock(status->mutex);
    ASSERT_TRUE(status->status.error);
    EXPECT_EQ(status->status.error->first, "yt-dlp") << "the first missing helper, and no other tried";
    EXPECT_TRUE(status->status.done.empty());
    EXPECT_FALSE(status->status.error->second.empty());
    EXPECT_FALSE(status->status.error->second.starts_with("network: "))
        << "the program's sentence, not the log's";
  }
  app->engine.reset();
  runtime->stop();
  app_teardown(std::move(app));
}

} // namespace
} // namespace tov::app
