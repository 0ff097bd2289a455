// What a pass of the logic step does after downloads end: sounds, failure
// counts and queue places, extraction offers, the progress windows' when-done
// choices and the "Download complete" windows.

#include "app/core/schedule/after_end.hpp"

#include <gtest/gtest.h>

#include "action_support.hpp"
#include "app/core/app/answers.hpp"
#include "app/core/app/logic_step.hpp"
#include "app/dialogs/complete/complete.hpp"
#include "app/dialogs/file_info/file_info.hpp"
#include "app/dialogs/progress/progress.hpp"
#include "app/dialogs/routine/show/open_dialogs.hpp"
#include "app_support.hpp"

namespace tov::app {
namespace {

using test::snapshot_of;

// Fixture with three downloads spread over three queues and hooks that record instead of acting. A
// test sets how a download ends with end(), runs app_logic_step() once for the pass, then looks at
// the recorded sounds and offers, the queues and the scheduler.
class AfterEnd : public test::AppTest {
protected:
  // Tests that loop over cases call this again to get a new App for each one. It does not empty
  // sounds_ or offered_, so a loop that counts them must clear them itself. The archive hook also
  // checks that no offer is marked as made by the user.
  void SetUp() override {
    app_ = make();
    app_->settings.sounds[0] = {true, "/sounds/done.wav"};
    app_->settings.sounds[1] = {true, "/sounds/failed.wav"};
    app_->hooks.play_sound = [this](const std::filesystem::path& path) { sounds_.push_back(path); };
    app_->hooks.queue_finished_archive = [this](App&, std::uint64_t id, bool by_user) {
      offered_.push_back(id);
      EXPECT_FALSE(by_user);
    };
    for (std::uint64_t id = 1; id <= 3; ++id)
      app_->items.push_back(test::plain_item(id));
    app_->queues.push_back(model::queue_new("ordinary", false));
    // Download 1 is in all three queues, so a single ending shows how each queue treats it.
    app_->queues[0].items = {1, 2, 3};
    app_->queues[1].items = {1, 2};
    app_->queues[2].items = {1, 3};
  }
  // Ends the download's task with `status` in the next pass.
  void end(std::uint64_t id, std::uint8_t status) {
    // Nothing reacts until app_logic_step() runs, so several endings can be set up for the same
    // pass. Each call goes through run_fake again, which lets one id end repeatedly in later
    // passes. The 5 given here is the size the "Download complete" window reports later.
    test::run_fake(*app_->find(id))->snapshot = snapshot_of(status, 5, 5);
  }
  std::unique_ptr<App> app_;
  std::vector<std::filesystem::path> sounds_;
  std::vector<std::uint64_t> offered_;
};

// Two completions in one pass give one sound, and the stop beside them adds none.
TEST_F(AfterEnd, OneSoundPerKindPerPass) {
  end(1, download::k_complete);
  end(2, download::k_complete);
  end(3, download::k_stopped);
  app_logic_step(*app_);
  EXPECT_EQ(sounds_, std::vector<std::filesystem::path>{"/sounds/done.wav"});
  end(3, download::k_failed);
  app_->settings.sounds[1].path.clear();
  app_logic_step(*app_);
  EXPECT_EQ(sounds_.size(), 1u); // an empty sound file plays nothing
}

TEST_F(AfterEnd, FailuresCountAndGoToTheEndOfTheirQueues) {
  for (int n = 1; n <= 3; ++n) {
    end(1, download::k_failed);
    app_logic_step(*app_);
    EXPECT_EQ(app_->scheduler.failures[1].count, static_cast<std::uint32_t>(n));
  }
  // The first failure turns {1, 2, 3} into {2, 3, 1}; the next two find download 1 already last
  // and leave the order as it is.
  EXPECT_EQ(app_->queues[0].items, (std::vector<std::uint64_t>{2, 3, 1}));
  EXPECT_EQ(app_->queues[2].items, (std::vector<std::uint64_t>{3, 1}));
  end(1, download::k_stopped);
  app_logic_step(*app_);
  EXPECT_EQ(app_->scheduler.failures[1].count, 3u); // a stop keeps the count
  // Completion removes the entry itself instead of setting its count to zero.
  end(1, download::k_complete);
  app_logic_step(*app_);
  EXPECT_FALSE(app_->scheduler.failures.contains(1));
}

// The package's own choice, when there is one, wins over the extract_auto setting in both
// directions: true with false gives no offer, false with true gives one.
TEST_F(AfterEnd, CompletionLeavesOrdinaryQueuesAndIsOfferedForExtraction) {
  struct Case {
    bool extract_auto;
    std::optional<bool> package_extract;
    bool offered;
  } cases[] = {
      {true, std::nullopt, true},
      {false, std::nullopt, false},
      {true, false, false},
      {false, true, true},
  };
  for (const auto& c : cases) {
    SetUp();
    app_->settings.extract_auto = c.extract_auto;
    if (c.package_extract)
      app_->find(1)->package = model::PackageTag{7, "pack", *c.package_extract};
    end(1, download::k_complete);
    app_logic_step(*app_);
    EXPECT_EQ(offered_.size(), c.offered ? 1u : 0u) << c.extract_auto;
    EXPECT_EQ(app_->queues[0].items, (std::vector<std::uint64_t>{2, 3}));
    EXPECT_EQ(app_->queues[1].items, (std::vector<std::uint64_t>{1, 2})); // synchronization keeps it
    EXPECT_EQ(app_->queues[2].items, (std::vector<std::uint64_t>{3}));
    // SetUp() leaves this list alone, so an offer from one case would be counted in the next.
    offered_.clear();
  }
}

// Without a progress window, show_complete decides about the notice, unless the new-download
// window started the download. With a progress window, a notice takes the place of the exit:
// exit_when_done is set in both such cases, but only the one without a notice asks to exit.
TEST_F(AfterEnd, ProgressWindowsChooseBetweenWhenDoneAndTheCompleteWindow) {
  struct Case {
    bool has_window;
    bool window_shows_complete;
    bool show_complete;
    bool started_by_new_download_window;
    bool notice;
    bool exit;
  } cases[] = {
      {false, false, true, false, true, false}, {false, false, false, false, false, false},
      {true, true, true, false, true, false},   {true, false, true, false, false, true},
      {false, false, true, true, false, false},
  };
  for (const auto& c : cases) {
    SetUp();
    // The window layer's states: the download's progress window with its
    // choices, another download's, the new-download window that started it.
    dialogs::DialogStates states;
    dialogs::Openers openers{states, {}};
    if (c.has_window) {
      dialogs::progress::ProgressState& window = dialogs::open_progress_state(*app_, states, 1);
      window.show_complete_dialog = c.window_shows_complete;
      window.exit_when_done = true;
      (void)dialogs::open_progress_state(*app_, states, 2);
    }
    app_->settings.show_complete = c.show_complete;
    // The new-download window is tied to the download through started, which holds its id. The
    // case has show_complete on and still expects no notice.
    if (c.started_by_new_download_window) {
      dialogs::FileInfoState held{.address = url::Url::parse("http://127.0.0.1/f1").value()};
      held.started = 1;
      states.open(dialogs::k_file_info_name, std::move(held));
    }
    app_->window_requests.set_window(true);
    end(1, download::k_complete);
    app_logic_step(*app_);
    // The next frame: the requests opened, then the answers applied.
    EXPECT_TRUE(dialogs::open_requested(*app_, openers, {}).empty());
    (void)apply_answers(*app_, states.answers());
    const dialogs::CompleteState* notice = states.find<dialogs::CompleteState>(dialogs::complete_name(1));
    // This has to be an ASSERT, since the checks below dereference the pointer whenever a notice
    // is expected.
    ASSERT_EQ(notice != nullptr, c.notice);
    if (c.notice) {
      EXPECT_EQ(notice->notice.url, "http://127.0.0.1/f1");
      EXPECT_EQ(notice->notice.size, 5u);
    }
    EXPECT_EQ(app_->exit_requested, c.exit);
    // The download's window closes; others stay.
    EXPECT_FALSE(states.is_open(dialogs::progress::window_name(1)));
    // Window 2 was opened only in the cases with has_window, so it must be open in exactly those.
    EXPECT_EQ(states.is_open(dialogs::progress::window_name(2)), c.has_window);
  }
}

// Each choice starts at its own byte: hang_up at bit 0, exit_when_done at bit 8, turn_off at bit
// 16 and the power choice at bit 24. With power_action 1 and force set, the top byte is 3 while
// turn_off is false, giving 1 + 512 + 50331648 = 50332161. Once turn_off is true the top byte
// drops to 1, giving 1 + 512 + 65536 + 16777216 = 16843265.
TEST(StatusWindowWord, PacksTheChoices) {
  StatusWindow window{
      .hang_up = true, .exit_when_done = 2, .turn_off = false, .power_action = 1, .force = true};
  EXPECT_EQ(status_window_word(window), 1u | 2u << 8 | 3u << 24);
  window.turn_off = true;
  EXPECT_EQ(status_window_word(window), 1u | 2u << 8 | 1u << 16 | 1u << 24);
}

} // namespace
} // namespace tov::app
