// The menu bar's keyboard access, the toolbar's fitting and which of its
// buttons are enabled, as pure decisions over what the keyboard did, how
// wide the window is and what the list holds.

#include "app/mainwin/menu_strip.hpp"
#include "app/mainwin/toolbar.hpp"

#include <gtest/gtest.h>

#include "app/action_support.hpp"
#include "app/app_support.hpp"

namespace tov::main_window {
namespace {

const AccessCharacters k_access = {"t", "f", "d", "v", "\u00fc"};

// One frame each: the keys of that frame.
std::optional<std::size_t> run(std::vector<MenuKeys> frames) {
  MenuStripState state;
  std::optional<std::size_t> opened;
  for (const auto& keys : frames)
    if (auto chosen = keyboard_menu_choice(state, keys, k_access))
      opened = chosen;
  return opened;
}

MenuKeys alt() {
  return {.alt = true};
}

TEST(MenuKeyboard, WhichMenuOpens) {
  struct Case {
    std::string_view name;
    std::vector<MenuKeys> frames;
    std::optional<std::size_t> opened;
  } cases[] = {
      {"Alt down and up", {alt(), {}}, 0},
      {"Alt held, no release yet", {alt(), alt()}, std::nullopt},
      {"Alt, a click, then up", {alt(), {.alt = true, .something_pressed = true}, {}}, std::nullopt},
      {"Alt+D", {alt(), {.alt = true, .candidate = "d", .something_pressed = true}}, 2},
      {"Alt+Q matches nothing",
       {alt(), {.alt = true, .candidate = "q", .something_pressed = true}, {}},
       std::nullopt},
      {"F10", {{.something_pressed = true, .f10_alone = true}}, 0},
      {"Shift+F10", {{.shift = true, .something_pressed = true}}, std::nullopt},
      {"Alt+\u00fc then up opens the title whose access key it is",
       {alt(), {.alt = true, .candidate = "\u00fc", .something_pressed = true}, {}},
       4},
  };
  for (const auto& c : cases)
    EXPECT_EQ(run(c.frames), c.opened) << c.name;
}

// The frame Alt goes down in, and only that one, closes the open popups.
TEST(MenuKeyboard, AltGoingDownIsSeenOnce) {
  MenuStripState state;
  (void)keyboard_menu_choice(state, {}, k_access);
  EXPECT_FALSE(state.alt_went_down);
  (void)keyboard_menu_choice(state, alt(), k_access);
  EXPECT_TRUE(state.alt_went_down) << "Alt went down";
  (void)keyboard_menu_choice(state, alt(), k_access);
  EXPECT_FALSE(state.alt_went_down) << "Alt held";
}

TEST(Toolbar, ButtonsShareOneCapWhenTheyDoNotFit) {
  std::array<float, k_toolbar_buttons> natural{};
  natural.fill(80);
  natural[6] = 120; // "Delete Completed"
  // All at their natural widths: 10 x 80 + 120 + 3 x 15 = 965.
  auto wide = toolbar_widths(natural, 965);
  EXPECT_EQ(wide[6], 120);
  EXPECT_EQ(wide[0], 80);
  // 10 points short: only the widest gives way.
  auto tight = toolbar_widths(natural, 955);
  EXPECT_EQ(tight[6], 110);
  EXPECT_EQ(tight[0], 80);
  // Far too narrow: never below 66.
  auto narrow = toolbar_widths(natural, 300);
  for (float w : narrow)
    EXPECT_EQ(w, 66);
  EXPECT_TRUE(toolbar_split(1) && toolbar_split(9) && toolbar_split(10) && !toolbar_split(0));
}

class ToolbarEnabled : public app::test::AppTest {
protected:
  void SetUp() override { app_ = make(); }
  void TearDown() override {
    task_.reset();
    app_.reset();
    app::test::AppTest::TearDown();
  }
  model::Item& add(std::uint64_t id, model::DownloadStatus status) {
    auto item = app::test::plain_item(id);
    item.status = status;
    app_->items.push_back(std::move(item));
    return app_->items.back();
  }
  std::unique_ptr<app::App> app_;
  std::shared_ptr<app::test::FakeTask> task_;
};

TEST_F(ToolbarEnabled, ButtonsFollowTheSelectionTheListAndTheFirstQueue) {
  // Add URL, Add Torrent, Resume, Stop, Stop All, Delete, Delete Completed,
  // Options, Scheduler, Start Queue, Stop Queue.
  using Row = std::array<bool, k_toolbar_buttons>;
  EXPECT_EQ(toolbar_enabled(*app_), (Row{1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0})) << "an empty list";

  add(1, model::DownloadStatus::complete);
  add(2, model::DownloadStatus::stopped);
  task_ = app::test::run_fake(add(3, model::DownloadStatus::downloading));
  add(4, model::DownloadStatus::complete).gallery.emplace();
  struct Case {
    std::vector<std::uint64_t> selected;
    Row enabled;
  } cases[] = {
      {{}, {1, 1, 0, 0, 1, 0, 1, 1, 1, 1, 0}},
      {{1}, {1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 0}}, // finished: nothing to resume
      {{2}, {1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0}},
      {{3}, {1, 1, 0, 1, 1, 0, 1, 1, 1, 1, 0}}, // running: stop, not delete
      {{4}, {1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0}}, // a finished gallery resumes
      {{3, 2}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    app_->selection.ids = c.selected;
    EXPECT_EQ(toolbar_enabled(*app_), c.enabled) << c.selected.size() << " selected";
  }
  // The first queue running: Stop Queue instead of Start Queue.
  app_->selection.ids.clear();
  app_->set_queue_running(0, true);
  const Row running = toolbar_enabled(*app_);
  EXPECT_FALSE(running[9]);
  EXPECT_TRUE(running[10]);
}

} // namespace
} // namespace tov::main_window
