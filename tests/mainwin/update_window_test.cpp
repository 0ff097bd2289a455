// The update window on a private X server, against a fake release feed on
// 127.0.0.1: each of its states pictured in the classic and design-system
// looks, light and dark (the pictures kept as test output), the download
// started from it showing its progress, and the setting its check box
// changes saved.
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/app_support.hpp"
#include "app/dialogs/update/update_window.hpp"
#include "app/settings/net_config.hpp"
#include "app/update_feed.hpp"
#include "engine/download/engine_context.hpp"
#include "mainwin/dialog_driver.hpp"
#include "mainwin/text_lines.hpp"
#include "support/env_guard.hpp"
#include "support/latch.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class UpdateWindowTest : public tov::test::DialogDriver {
protected:
  void SetUp() override {
#ifndef TOV_TOOLS_FAKES
    GTEST_SKIP() << "built without TOV_TOOLS_FAKES: the release feed cannot be pointed at a local server";
#endif
    tov::test::DialogDriver::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    ASSERT_TRUE(feed_.start()) << feed_.error_log();
    // The guards keep the names' texts, which the list holds to the end.
    feed_vars_ = feed_.env();
    for (const auto& [name, value] : feed_vars_)
      env_.emplace_back(std::make_unique<tov::test::EnvGuard>(name.c_str(), value));
    // Whatever the window installs goes to a stand-in program folder.
    fs::create_directories(dir_.path() / "programs" / "Tolvane");
    env_.emplace_back(std::make_unique<tov::test::EnvGuard>(
        "TOV_TEST_UPDATE_PROGRAM", (dir_.path() / "programs" / "Tolvane" / "tolvane").string()));
    // The data folder exists, as the program's start makes it: the download
    // records what it leaves behind there before it fetches a byte.
    fs::create_directories(dir_.path() / "data");
    env_.emplace_back(std::make_unique<tov::test::EnvGuard>("TOV_DATA_DIR", (dir_.path() / "data").string()));
    runtime_ = std::move(Runtime::create().value());
    engine_ = download::EngineContext::create(*runtime_).value();
    start({"updates"});
    app_->engine = engine_;
    // The automatic check has just run: only the window's own checks ask.
    app_->updates.last_check =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    app_->hooks.open_path = [this](std::string address) { opened_.push_back(std::move(address)); };
  }
  void TearDown() override {
    end_app();
    engine_.reset();
    if (runtime_)
      runtime_->stop();
    // Given back in the reverse order of their setting.
    while (!env_.empty())
      env_.pop_back();
    tov::test::DialogDriver::TearDown();
  }

  dialogs::UpdateWindow& state() {
    auto* window = windows_->dialog_states.find<dialogs::UpdateWindow>("updates");
    EXPECT_NE(window, nullptr);
    return *window;
  }
  // A release whose archive downloads slowly enough to be seen.
  void publish_slow() {
    const fs::path zip = dir_.path() / "release.zip";
    test::make_zip(zip, {{"Tolvane/", ""}, {"Tolvane/tolvane", "new program"}}, 3 << 20);
    test::Published p;
    p.archive = tov::test::read_file(zip);
    p.slow = true;
    feed_.publish(p);
  }

  test::UpdateFeed feed_;
  // The feed's variables, the stand-in program and the data folder, for the
  // test.
  std::vector<std::pair<std::string, std::string>> feed_vars_;
  std::vector<std::unique_ptr<tov::test::EnvGuard>> env_;
  std::unique_ptr<Runtime> runtime_;
  download::EngineContextRef engine_;
  std::vector<std::string> opened_;
};

// One look a case.
class UpdateWindowInLook : public UpdateWindowTest,
                           public testing::WithParamInterface<tov::test::DialogDriver::Look> {};

INSTANTIATE_TEST_SUITE_P(Looks, UpdateWindowInLook, testing::ValuesIn(tov::test::DialogDriver::k_looks),
                         tov::test::DialogDriver::look_case_name);

TEST_P(UpdateWindowInLook, EachState) {
  publish_slow();
  const Look& look = GetParam();
  install(look);
  // Each look downloads afresh (nothing to resume), slowly enough to see.
  fs::remove_all(dir_.path() / "data" / "updates");
  open(command::CheckUpdates{}, "updates");
  // Checking: held there while it is pictured.
  state().check_slot.reset();
  state().check = help::CheckPending{};
  keep("updates", fmt::format("update_checking_{}", look.name));
  state().check = help::CheckLatest{};
  keep("updates", fmt::format("update_latest_{}", look.name));
  state().check = help::CheckFailed{"network: Couldn't connect to server"};
  keep("updates", fmt::format("update_check_failed_{}", look.name));

  // The real check finds the release: its version and notes.
  state().check_slot = help::start_update_check(
      app_->engine->runtime(), download::with_context(settings::current_net_config(), app_->engine), {});
  ASSERT_TRUE(steps_until([&] { return std::holds_alternative<help::UpdateInfo>(state().check); }));
  EXPECT_EQ(std::get<help::UpdateInfo>(state().check).version, "0.6.0");
  keep("updates", fmt::format("update_available_{}", look.name));

  // Update now (the default button): downloading, with its share shown.
  keys("Return");
  ASSERT_TRUE(steps_until([&] { return state().download && state().download->done() > 0; }))
      << state().install_failure.value_or("(no failure shown)");
  keep("updates", fmt::format("update_downloading_{}", look.name));
  // Cancel stops it and the window stays.
  state().download.reset();
  state().install_failure = "the downloaded program doesn't match its signed checksum";
  keep("updates", fmt::format("update_install_failed_{}", look.name));
  keys("Escape");
  EXPECT_TRUE(state_closed("updates"));
}

TEST_F(UpdateWindowTest, CheckBoxChangesTheSettingAndUpToDateClosesWithEnter) {
  feed_.unpublish();
  open(command::CheckUpdates{}, "updates");
  ASSERT_TRUE(steps_until([&] { return std::holds_alternative<help::CheckLatest>(state().check); }))
      << "a feed without a release: up to date";
  ASSERT_TRUE(app_->settings.update_check);
  click("updates", 20, 96 - 32 + 10);
  EXPECT_TRUE(steps_until([&] { return !app_->settings.update_check; }));
  keys("Return");
  EXPECT_TRUE(state_closed("updates"));
}

TEST_F(UpdateWindowTest, AFoundReleaseOpensTheWindowAndWithoutAnInstallableFileOffersThePage) {
  help::UpdateInfo info{.version = "0.6.0",
                        .date = "2026-12-01",
                        .notes = "## Fixes\n- One",
                        .url = "https://example.com/release",
                        .assets = {}};
  ASSERT_TRUE(app_->window_requests.push(app::ReleaseWindow{info}));
  ASSERT_TRUE(steps_until([&] { return windows_->dialog_states.is_open("updates"); }));
  shown("updates");
  EXPECT_TRUE(app_->window_requests.empty());
  keep("updates", "update_page_only");
  keys("Return");
  EXPECT_TRUE(state_closed("updates"));
  EXPECT_EQ(opened_, std::vector<std::string>{"https://example.com/release"});
}

TEST_F(UpdateWindowTest, PackageOfferAndRightToLeft) {
  help::UpdateInfo info{
      .version = "0.6.0",
      .date = "2026-12-01",
      .notes = "## Fixes\n- One",
      .url = "https://example.com/release",
      .assets = {{"tolvane_0.6.0_amd64.deb", "https://example.com/tolvane_0.6.0_amd64.deb"},
                 {"tolvane-0.6.0-1.x86_64.rpm", "https://example.com/tolvane-0.6.0-1.x86_64.rpm"}}};
  dialogs::UpdateWindow window{.install_failure = {}, .check = info, .check_slot = {}, .download = {}};
  bool check = true;
  for (const tools::InstallKind kind : {tools::InstallKind::package, tools::InstallKind::plain_zip})
    keep_mirrored(
        440, [&] { (void)dialogs::update_window_ui(window, window.check, kind, {}, 218, check, 440, 0, 0); },
        kind == tools::InstallKind::package ? "update_package_rtl" : "update_page_rtl");
}

// The rows of the picture filled with `fill` over at least half its width,
// the longest run of them, and the columns of `fill` in that run: the box
// painted in that colour.
winui::Rect box_of_colour(const text::RgbaImage& picture, theme::Color fill) {
  int best_top = 0, best_bottom = 0, top = -1;
  for (int y = 0; y <= picture.height; ++y) {
    int count = 0;
    for (int x = 0; y < picture.height && x < picture.width; ++x)
      count += picture.at(x, y) == fill ? 1 : 0;
    if (count * 3 > picture.width) {
      if (top < 0)
        top = y;
    } else if (top >= 0) {
      if (y - top > best_bottom - best_top)
        best_top = top, best_bottom = y;
      top = -1;
    }
  }
  int left = picture.width, right = 0;
  for (int y = best_top; y < best_bottom; ++y)
    for (int x = 0; x < picture.width; ++x)
      if (picture.at(x, y) == fill) {
        left = std::min(left, x);
        right = std::max(right, x + 1);
      }
  return {float(left), float(best_top), float(right), float(best_bottom)};
}

TEST_F(UpdateWindowTest, TheNotesShowWholeLinesInEachLook) {
  std::string notes = "## Fixes";
  for (int i = 1; i <= 24; ++i)
    notes += fmt::format("\n- Fix number {} of this release", i);
  for (const char* look : {"classic", "oressa"}) {
    SCOPED_TRACE(look);
    install({look, look, false});
    help::UpdateInfo info{.version = "0.6.0",
                          .date = "2026-12-01",
                          .notes = notes,
                          .url = "https://example.com/release",
                          .assets = {}};
    ASSERT_TRUE(app_->window_requests.push(app::ReleaseWindow{info}));
    ASSERT_TRUE(steps_until([&] { return windows_->dialog_states.is_open("updates"); }));
    shown("updates");
    const text::RgbaImage picture = keep("updates", fmt::format("update_notes_whole_lines_{}", look));
    ASSERT_FALSE(picture.pixels.empty());
    const winui::Rect area = box_of_colour(picture, winui::colour(theme::Role::field_readonly));
    ASSERT_GT(area.height(), 60) << "no notes box in the picture";
    // Inside the frame's edge and left of the scroll bar.
    tov::test::expect_whole_lines(picture, {area.left + 4, area.top + 2, area.right - 22, area.bottom - 2},
                                  "the notes at rest");
    keys("Escape");
    ASSERT_TRUE(state_closed("updates"));
  }
}

} // namespace
} // namespace tov::app
