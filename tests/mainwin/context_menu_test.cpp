// The download context menu and the "Arrange files" menu: which targets,
// which entries are enabled or checked, and the command each entry carries.

#include "app/mainwin/context_menu.hpp"

#include <gtest/gtest.h>

#include "app/action_support.hpp"
#include "app/app_support.hpp"

namespace tov::app {
namespace {

using chrome::MenuEntry;
using model::DownloadStatus;

// The entry of that label: at this level first, then in the submenus.
const MenuEntry* find(const std::vector<MenuEntry>& entries, std::string_view label) {
  for (const auto& entry : entries)
    if (entry.label == label)
      return &entry;
  for (const auto& entry : entries)
    if (const auto* inner = find(entry.entries, label))
      return inner;
  return nullptr;
}

class ContextMenu : public test::AppTest {
protected:
  void SetUp() override {
    app_ = make();
    auto add = [&](std::uint64_t id, std::string name, DownloadStatus status) -> model::Item& {
      auto item = test::plain_item(id);
      item.file_name = std::move(name);
      item.status = status;
      app_->items.push_back(std::move(item));
      return app_->items.back();
    };
    add(1, "done.zip", DownloadStatus::complete);
    add(2, "half.bin", DownloadStatus::stopped).downloaded = 10;
    add(3, "new.bin", DownloadStatus::queued);
    add(4, "seed.zip", DownloadStatus::complete).torrent.emplace();
    auto& live = add(5, "live.iso", DownloadStatus::downloading);
    live.torrent.emplace();
    task_ = test::run_fake(live, model::TaskKind::torrent);
    add(6, "both.tar.gz", DownloadStatus::complete);
    app_->queues[0].items = {2, 3};
    app_->queues[1].items = {3};
  }

  // label -> (enabled, checked) of the menu for a right click on `id`.
  CommandMenu menu_for(std::uint64_t id, TorrentFacts facts = {}) {
    return download_context_menu(*app_, true, id, [facts](const model::Item&) { return facts; });
  }

  bool enabled(const CommandMenu& menu, std::string_view label) {
    const auto* entry = find(menu.entries, label);
    EXPECT_NE(entry, nullptr) << label;
    return entry && entry->enabled;
  }

  std::unique_ptr<App> app_;
  std::shared_ptr<test::FakeTask> task_;
};

TEST_F(ContextMenu, EnabledEntriesBySingleTarget) {
  struct Case {
    std::uint64_t id;
    std::string_view label;
    bool enabled;
  } cases[] = {
      {1, "Open", true},
      {1, "Open with...", true},
      {1, "Open folder", true},
      {1, "Move/Rename (Ctrl-M)", true},
      {1, "Resume Download", false},
      {1, "Stop Download", false},
      {1, "Refresh download address", false},
      {1, "Extract", true},
      {1, "Remove", true},
      {1, "Delete from queue", false},
      {1, "Properties", true},
      {2, "Open", false},
      {2, "Move/Rename (Ctrl-M)", false}, // stopped with bytes done
      {2, "Resume Download", true},
      {2, "Refresh download address", true},
      {2, "Redownload", true},
      {2, "Delete from queue", true},
      {3, "Move/Rename (Ctrl-M)", true}, // queued, nothing downloaded
      {4, "Extract", false},             // a finished archive from a torrent
      {4, "Redownload", false},
      {5, "Open", false},
      {5, "Open with...", false},
      {5, "Open folder", true}, // a torrent still downloading
      {5, "Stop Download", true},
      {5, "Resume Download", false},
      {5, "Remove", false},
      {5, "Remove with files", false},
      {5, "Refresh download address", false},
      {6, "Extract", true},
  };
  for (const auto& c : cases) {
    auto menu = menu_for(c.id);
    EXPECT_EQ(enabled(menu, c.label), c.enabled) << "download " << c.id << ": " << c.label;
  }
  EXPECT_EQ(find(menu_for(1).entries, "Torrent"), nullptr);
  EXPECT_NE(find(menu_for(4).entries, "Torrent"), nullptr);
}

TEST_F(ContextMenu, TargetsAreTheSelectionOrTheClickedDownload) {
  app_->selection.ids = {4, 5};
  // Right-clicking outside the selection acts on that download alone.
  auto outside = menu_for(1);
  EXPECT_TRUE(enabled(outside, "Open"));
  EXPECT_FALSE(enabled(outside, "Stop Download"));
  // On a selected one: both; single-download entries go grey, no Torrent menu.
  auto inside = menu_for(5);
  for (auto label : {"Open", "Open with...", "Open folder", "Redownload", "Refresh download address",
                     "Verify checksum...", "Properties"})
    EXPECT_FALSE(enabled(inside, label)) << label;
  EXPECT_EQ(find(inside.entries, "Torrent"), nullptr);
  EXPECT_TRUE(enabled(inside, "Stop Download"));
  EXPECT_TRUE(enabled(inside, "Remove")); // 4 is idle
  // Without a clicked download there are no targets.
  auto none = download_context_menu(*app_, false, 0);
  EXPECT_FALSE(enabled(none, "Add to queue"));
  EXPECT_FALSE(enabled(none, "Remove"));
}

TEST_F(ContextMenu, QueueSubmenu) {
  auto labels = [](const MenuEntry* submenu) {
    std::vector<std::string> out;
    for (const auto& entry : submenu->entries)
      out.emplace_back(entry.label);
    return out;
  };
  // 3 is in both queues: both left out.
  auto menu = menu_for(3);
  const auto* move = find(menu.entries, "Move to queue");
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(labels(move), (std::vector<std::string>{"Create new queue"}));
  // 2 is in the main queue only.
  menu = menu_for(2);
  move = find(menu.entries, "Move to queue");
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(labels(move), (std::vector<std::string>{"Synchronization queue", "Create new queue"}));
  // Targets in different queues: a queue holding all of them is left out.
  app_->queues.push_back(model::queue_new("A & B", false));
  app_->queues[2].items = {2, 3};
  app_->selection.ids = {2, 3};
  menu = menu_for(2);
  move = find(menu.entries, "Move to queue");
  EXPECT_EQ(labels(move), (std::vector<std::string>{"Synchronization queue", "Create new queue"}));
  // Finished targets are offered only synchronization queues; names keep a
  // literal ampersand.
  app_->selection.ids.clear();
  app_->queues[2].sync = true;
  app_->queues[2].items.clear();
  menu = menu_for(1);
  const auto* add = find(menu.entries, "Add to queue");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(labels(add), (std::vector<std::string>{"Synchronization queue", "A && B", "Create new queue"}));
  EXPECT_EQ(menu.command(add->entries[1].action), UiCommand(command::AddToQueue{2}));
}

TEST_F(ContextMenu, TorrentSubmenu) {
  auto& spec = *app_->find(5)->torrent;
  spec.in_order = false;
  spec.ends_first = true;
  auto menu = menu_for(5, {false, true});
  const auto* ends = find(menu.entries, "First and last pieces first");
  ASSERT_NE(ends, nullptr);
  EXPECT_FALSE(ends->enabled);
  EXPECT_FALSE(ends->checked); // whatever its stored flag
  EXPECT_TRUE(enabled(menu, "Reannounce"));
  EXPECT_TRUE(enabled(menu, "Recheck files"));
  spec.in_order = true;
  menu = menu_for(5, {true, true}); // being started
  EXPECT_TRUE(find(menu.entries, "First and last pieces first")->checked);
  EXPECT_TRUE(find(menu.entries, "Download in order")->checked);
  for (auto label : {"Recheck files", "Reannounce", "Add trackers..."})
    EXPECT_FALSE(enabled(menu, label)) << label;
  EXPECT_TRUE(enabled(menu, "Files..."));
  EXPECT_EQ(menu.command(find(menu.entries, "Copy magnet link")->action),
            UiCommand(command::TorrentCopyMagnet{}));
  // Not active in the session: no reannounce.
  EXPECT_FALSE(enabled(menu_for(5, {false, false}), "Reannounce"));
}

TEST_F(ContextMenu, DoubleClickChoiceAndCommands) {
  app_->settings.double_click_open = true;
  auto menu = menu_for(1);
  const auto* choice = find(menu.entries, "On Double click");
  ASSERT_NE(choice, nullptr);
  ASSERT_EQ(choice->entries.size(), 2U);
  EXPECT_TRUE(choice->entries[0].checked);
  EXPECT_FALSE(choice->entries[1].checked);
  EXPECT_EQ(menu.command(choice->entries[1].action), UiCommand(command::DoubleClickOpen{false}));
  EXPECT_EQ(menu.command(find(menu.entries, "Remove with files")->action),
            UiCommand(command::RemoveWithFiles{}));
  EXPECT_EQ(menu.command(9999), std::nullopt);
  // The menu's labels live as long as the menu, wherever it moves.
  auto moved = std::move(menu);
  EXPECT_EQ(find(moved.entries, "Properties")->label, "Properties");
}

TEST(SortMenu, ChecksAndCommands) {
  CommandMenu menu;
  auto unsorted = main_window::sort_menu(menu, 2, model::SortDirection::unsorted);
  EXPECT_EQ(unsorted.label, "Arrange files");
  ASSERT_EQ(unsorted.entries.size(), 12U);
  for (std::size_t i = 0; i < 12; ++i)
    EXPECT_EQ(unsorted.entries[i].checked, i == 0) << i;
  EXPECT_EQ(menu.command(unsorted.entries[0].action), UiCommand(command::Arrange{std::nullopt}));

  auto by_size = main_window::sort_menu(menu, 2, model::SortDirection::descending);
  std::vector<std::string_view> checked;
  for (const auto& entry : by_size.entries)
    if (entry.checked)
      checked.push_back(entry.label);
  EXPECT_EQ(checked, (std::vector<std::string_view>{"By &Size"}));
  EXPECT_EQ(menu.command(by_size.entries[7].action), UiCommand(command::Arrange{std::uint64_t{8}}));
  for (std::size_t i = 9; i < 12; ++i) {
    EXPECT_FALSE(by_size.entries[i].enabled);
    EXPECT_EQ(menu.command(by_size.entries[i].action), UiCommand(command::Nothing{}));
  }
}

} // namespace
} // namespace tov::app
