// The help and first-run windows are drawn first in every pass, in their
// fixed order: the language chooser, the helper programs banner, then the
// torrent's existing-files question, ... the keyboard shortcuts. Windows
// opened in one pass are made in the order they are drawn, so the order of
// the native windows tells the order of the pass.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_support.hpp"
#include "app/dialogs/add_torrent/add_torrent.hpp"
#include "app/dialogs/add_torrent/model.hpp"
#include "app/dialogs/helpers/offer.hpp"
#include "app/dialogs/language/language_window.hpp"
#include "app/dialogs/routine/frame/memory.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"
#include "app/dialogs/routine/show/show_dialogs.hpp"
#include "app/dialogs/shortcuts/shortcuts.hpp"
#include "support/env_guard.hpp"
#include "support/x_viewport.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;

class HelpWindowsOrder : public tov::test::ViewportTest<test::AppTest> {
protected:
  viewport::WindowSpec first_window() const override {
    return {.title = "main", .width = 800, .height = 600, .position = std::pair{0, 0}};
  }
  void SetUp() override {
    ViewportTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    dialogs::forget_all_dialog_memory();
    dialogs_.emplace(*viewport_, *window_);
    app_ = make();
    app_->window_requests.set_window(true);
  }
  void TearDown() override {
    states_ = dialogs::DialogStates{};
    dialogs_.reset();
    if (app_)
      app_teardown(std::move(app_));
    ViewportTest::TearDown();
    dialogs::forget_all_dialog_memory();
  }

  // One pass of the main window, whose frame shows the secondary windows.
  void pass() {
    viewport_->poll();
    viewport_->frame(
        *window_, [&](viewport::NativeWindow&) { (void)dialogs::show_dialogs(*app_, *dialogs_, states_); });
    viewport_->present(*window_);
    dialogs_->end_pass();
  }

  // The titles of the native windows, in the order they were made.
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const auto& window : viewport_->windows())
      if (window.get() != window_)
        out.push_back(window->spec().title);
    return out;
  }

  std::optional<dialogs::DialogWindows> dialogs_;
  dialogs::DialogStates states_;
  std::unique_ptr<App> app_;
  // No offer of the program's own opens in between.
  tov::test::EnvGuard no_offers_{"TOV_TEST_NO_OFFERS", "1"};
};

TEST_F(HelpWindowsOrder, TheLanguageBannerExistingFilesAndShortcutsComeInTheirOrder) {
  // Opened in another order than they are drawn.
  (void)states_.open(dialogs::k_shortcuts_name, dialogs::ShortcutsState{});
  torrentdlg::TorrentDialog torrent;
  torrent.existing_question = std::vector<fs::path>{dir_ / "downloads" / "album" / "notes.txt"};
  (void)states_.open(dialogs::k_add_torrent_name, std::move(torrent));
  dialogs::open_helpers_offer(states_, dir_ / "data" / "tools");
  (void)states_.open(langpick::k_language_name, langpick::open_from_menu(std::string_view("en")));

  pass();
  const std::vector<std::string> made = titles();
  const std::vector<std::string> wanted = {"Language", "Get ready for video downloads", "Files already there",
                                           "Keyboard shortcuts"};
  std::vector<std::size_t> places;
  for (const std::string& title : wanted) {
    const auto at = std::ranges::find(made, title);
    ASSERT_NE(at, made.end()) << title << " was not shown";
    places.push_back(std::size_t(at - made.begin()));
  }
  EXPECT_TRUE(std::ranges::is_sorted(places)) << ::testing::PrintToString(made);
  // The torrent's own window comes after the help windows.
  const auto torrent_window = std::ranges::find_if(
      made, [&](const std::string& title) { return std::ranges::find(wanted, title) == wanted.end(); });
  if (torrent_window != made.end()) {
    EXPECT_GT(std::size_t(torrent_window - made.begin()), places.back()) << ::testing::PrintToString(made);
  }
}

} // namespace
} // namespace tov::app
