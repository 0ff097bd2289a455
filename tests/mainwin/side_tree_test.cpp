// The categories and queues panel's rows from a fixture list: their order,
// counts, selection, badges and branches; its width limits; the flags kept
// in the settings; and the entries of the panel's context menus.

#include <gtest/gtest.h>

#include "app/app_support.hpp"
#include "app/mainwin/popup_menus.hpp"
#include "app/mainwin/side_panel.hpp"
#include "app/model/category_lookup.hpp"

namespace tov::main_window {
namespace {

using model::Category;
using model::CategoryKind;
using model::DownloadStatus;

// Checks the rows, counts, menus and settings flags of the side panel by building a small program
// state and reading back what the panel's functions return from it. SetUp builds a new state for
// each SideTree test, with five downloads, two queues and closed branches; a test then changes
// flags, queues or the view and calls tree_nodes, tree_menu or sync_side_panel_settings. Rows and
// menu entries are mostly found by position, so a changed order breaks the index sums as well as
// the labels. The tests at the end need no such fixture: they cover the width limits, the column
// menu, two popup menus and the numbering of menu requests.
class SideTree : public app::test::AppTest {
protected:
  void SetUp() override {
    app_ = make();
    // The ids matter beyond this helper: the queue below refers to its downloads by id, not by
    // position in the list.
    auto add = [&](std::uint64_t id, std::string name, DownloadStatus status, Category category) {
      auto item = app::test::plain_item(id, category);
      item.file_name = std::move(name);
      item.status = status;
      app_->items.push_back(std::move(item));
    };
    // Two of the five are complete (1 and 5); the stopped, queued and failed ones (2, 3 and 4)
    // count as unfinished. The expected counts 5, 3 and 2 come from here, so a download added or
    // given another status changes them.
    add(1, "a.zip", DownloadStatus::complete, {CategoryKind::compressed});
    add(2, "b.zip", DownloadStatus::stopped, {CategoryKind::compressed});
    add(3, "c.mp3", DownloadStatus::queued, {CategoryKind::music});
    add(4, "d.iso", DownloadStatus::error, {});
    add(5, "e.mkv", DownloadStatus::complete, {CategoryKind::video});
    app_->queues[0].items = {2, 3};
    // This flag is what gives the second queue's row its tick badge; the first queue, without it,
    // has none.
    app_->queues[1].sync = true;
    // Closed here explicitly, so that the row positions the tests use don't depend on the flags
    // make() leaves set.
    set_branches(false, false, false, false);
  }
  // The arguments have the order of the four top rows, which is also the order of the array in
  // settings.branches.
  void set_branches(bool all, bool unfinished, bool finished, bool queues) {
    app_->all_downloads_open = all;
    app_->unfinished_open = unfinished;
    app_->finished_open = finished;
    app_->queues_open = queues;
  }
  std::unique_ptr<app::App> app_;
};

TEST_F(SideTree, ClosedBranchesGiveFourCountedRows) {
  const auto nodes = tree_nodes(*app_);
  struct Want {
    std::string_view label;
    bool has_count;
    std::uint64_t count;
    Expand expand;
    Branch branch;
    bool header;
  };
  // With all branches closed the tree is just its four top rows. Queues is the odd one: it is a
  // header and has no count, though two queues exist.
  const Want want[] = {
      {"All Downloads", true, 5, Expand::closed, Branch::all, false},
      {"Unfinished", true, 3, Expand::closed, Branch::unfinished, false},
      {"Finished", true, 2, Expand::closed, Branch::finished, false},
      {"Queues", false, 0, Expand::closed, Branch::queues, true},
  };
  // Has to stop the test on a mismatch, since the loop below indexes both lists with the same i.
  ASSERT_EQ(nodes.size(), std::size(want));
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    SCOPED_TRACE(want[i].label);
    EXPECT_EQ(nodes[i].label, want[i].label);
    EXPECT_EQ(nodes[i].has_count, want[i].has_count);
    EXPECT_EQ(nodes[i].count, want[i].count);
    EXPECT_EQ(nodes[i].expand, want[i].expand);
    EXPECT_EQ(nodes[i].branch, want[i].branch);
    EXPECT_EQ(nodes[i].target.is_header(), want[i].header);
    EXPECT_EQ(nodes[i].level, 0);
  }
  // Only the view in effect is selected; the header never is.
  EXPECT_TRUE(nodes[0].selected);
  EXPECT_FALSE(nodes[3].selected);
  EXPECT_EQ(nodes[2].badge, "tick");
  EXPECT_EQ(nodes[3].badge, "page_white_stack");
}

// A count of zero is shown as no count at all, so has_count is false for the three download rows
// too. The open Queues branch has no children to add, which leaves its header as the fourth row.
TEST_F(SideTree, EmptyListCountsNothingAndQueuesOpenWithoutQueuesStaysFour) {
  app_->items.clear();
  app_->queues.clear();
  set_branches(false, false, false, true);
  const auto nodes = tree_nodes(*app_);
  ASSERT_EQ(nodes.size(), 4U);
  for (const auto& node : nodes)
    EXPECT_FALSE(node.has_count) << node.label;
}

TEST_F(SideTree, OpenBranchesListCategoriesAndQueuesWithTheirViews) {
  set_branches(true, true, false, true);
  // Music now has a row under All Downloads and another under Unfinished. The view names the
  // unfinished one, so matching on the category alone would select both and fail the count of
  // selected rows below.
  app_->settings.view = DownloadsView::unfinished(Category{CategoryKind::music});
  const auto nodes = tree_nodes(*app_);
  const auto categories = model::visible_categories();
  // The number of categories is read from the model, so the positions below hold when it changes.
  // With 8 categories, for example, there would be 1 + 8 + 1 + 8 + 1 + 1 + 2 = 22 rows.
  const std::size_t per = categories.size();
  // All + its children, Unfinished + its children, Finished, Queues + two queues.
  ASSERT_EQ(nodes.size(), 1 + per + 1 + per + 1 + 1 + 2);
  for (std::size_t i = 0; i < per; ++i) {
    const TreeNode& child = nodes[1 + i];
    EXPECT_EQ(child.level, 1);
    EXPECT_FALSE(child.has_count);
    EXPECT_EQ(child.expand, Expand::leaf);
    EXPECT_EQ(child.target.view, DownloadsView::cat(categories[i]));
    EXPECT_EQ(child.label, model::category_name(categories[i]));
  }
  std::size_t selected = 0;
  for (const auto& node : nodes)
    selected += node.selected ? 1 : 0;
  EXPECT_EQ(selected, 1U);
  // Skips All Downloads, its children, the Unfinished row and two categories. With 8 categories
  // that is index 12. It relies on Music being third in visible_categories().
  const TreeNode& music = nodes[1 + per + 1 + 2]; // Compressed, Documents, Music
  EXPECT_TRUE(music.selected);
  EXPECT_EQ(music.target.view, DownloadsView::unfinished(Category{CategoryKind::music}));
  // Queue children: the sync queue has the tick badge.
  const TreeNode& main_queue = nodes[nodes.size() - 2];
  const TreeNode& sync_queue = nodes.back();
  EXPECT_EQ(main_queue.target.view, DownloadsView::queue_at(0));
  EXPECT_FALSE(main_queue.badge.has_value());
  EXPECT_EQ(sync_queue.badge, "tick");
  EXPECT_EQ(sync_queue.target.view, DownloadsView::queue_at(1));
}

TEST_F(SideTree, CountsFollowEachView) {
  struct Case {
    DownloadsView view;
    std::uint64_t count;
  } cases[] = {
      {DownloadsView::all(), 5},
      {DownloadsView::unfinished(), 3},
      {DownloadsView::finished(), 2},
  };
  const auto nodes = tree_nodes(*app_);
  for (const auto& c : cases) {
    // Finds the row by its view and not by its position. The assertion after it must end the test
    // when nothing matches, because the iterator is dereferenced next.
    const auto it = std::ranges::find_if(nodes, [&](const TreeNode& n) { return n.target.view == c.view; });
    ASSERT_NE(it, nodes.end());
    EXPECT_EQ(it->count, c.count) << it->label;
  }
}

// The upper limit is 0.6 of the content's width: 5000 stored in 800 gives 480. The lower limit of
// 100 wins when the two cross: in 166 the upper one would be 99.6, and in 100 it would be 60, yet
// both give 100.
TEST(SidePanelWidth, HeldToItsLimits) {
  struct Case {
    std::uint32_t stored;
    float content;
    float width;
  } cases[] = {
      {143, 800, 143}, {0, 800, 100}, {5000, 800, 480}, {300, 166, 100}, // below 166.7 points the most is 100
      {50, 100, 100},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(panel_width(c.stored, c.content), c.width) << c.stored << " in " << c.content;
}

TEST_F(SideTree, ToggleBranchFlipsOneFlag) {
  set_branches(false, false, false, false);
  // Branch::none, passed for a row without a branch, must leave all four flags alone.
  toggle_branch(*app_, Branch::none);
  EXPECT_FALSE(app_->all_downloads_open || app_->unfinished_open || app_->finished_open || app_->queues_open);
  toggle_branch(*app_, Branch::queues);
  EXPECT_TRUE(app_->queues_open);
  toggle_branch(*app_, Branch::finished);
  EXPECT_TRUE(app_->finished_open);
  toggle_branch(*app_, Branch::all);
  EXPECT_TRUE(app_->all_downloads_open);
  // Opening All Downloads must not open its neighbour: each flag stands on its own.
  EXPECT_FALSE(app_->unfinished_open);
}

TEST_F(SideTree, FlagsComeFromTheSettingsAndGoBackWhenChanged) {
  app_->settings.show_categories = false;
  app_->settings.branches = {false, true, false, true};
  // One state goes through all three calls below. On the first call, with the state still new, the
  // settings overwrite the program's flags; on the later ones a changed flag goes the other way,
  // into the settings.
  SidePanelState state;
  sync_side_panel_settings(*app_, state);
  EXPECT_FALSE(app_->categories_panel_shown);
  EXPECT_FALSE(app_->all_downloads_open);
  EXPECT_TRUE(app_->unfinished_open);
  EXPECT_TRUE(app_->queues_open);
  // Cleared by hand, so the next check shows that a sync with nothing changed doesn't mark the
  // list for saving, whatever the first sync did.
  app_->list_dirty = false;
  sync_side_panel_settings(*app_, state);
  EXPECT_FALSE(app_->list_dirty);
  app_->categories_panel_shown = true;
  // Flips the third flag, so the stored {false, true, false, true} must become {false, true, true,
  // true}.
  toggle_branch(*app_, Branch::finished);
  sync_side_panel_settings(*app_, state);
  EXPECT_TRUE(app_->list_dirty);
  EXPECT_TRUE(app_->settings.show_categories);
  EXPECT_EQ(app_->settings.branches, (std::array<bool, 4>{false, true, true, true}));
}

// label -> enabled of a menu's command entries.
std::vector<std::pair<std::string, bool>> entries_of(const app::CommandMenu& menu) {
  std::vector<std::pair<std::string, bool>> out;
  // A separator becomes "-" but keeps its own enabled flag, which is why the expected lists hold
  // {"-", true}.
  for (const auto& e : menu.entries)
    out.emplace_back(e.kind == chrome::MenuEntry::Kind::separator ? "-" : std::string(e.label), e.enabled);
  return out;
}

TEST_F(SideTree, QueueMenusEnableByRunningAndPosition) {
  for (const char* name : {"Night", "Busy"}) {
    model::Queue queue;
    queue.name = name;
    app_->queues.push_back(queue);
  }
  // Index 3 is "Busy": the fixture's queues are 0 and 1, and "Night" is 2. Night and Busy differ
  // in running alone, so their menus show what running changes: Start and Delete go off, Stop
  // comes on.
  app_->set_queue_running(3, true);
  using Entries = std::vector<std::pair<std::string, bool>>;
  // Edit and Schedule share one flag, and creating a queue is enabled in every case, even for the
  // header or for an index past the last queue.
  auto queue_entries = [](bool start, bool stop, bool edit, bool del) {
    return Entries{{"Start now", start}, {"Stop", stop},     {"-", true},
                   {"Edit queue", edit}, {"Schedule", edit}, {"-", true},
                   {"Delete", del},      {"-", true},        {"Create new queue", true}};
  };
  struct Case {
    const char* name;
    TreeTarget target;
    Entries want;
  } cases[] = {
      {"header", {}, queue_entries(false, false, false, false)},
      {"main queue", {DownloadsView::queue_at(0)}, queue_entries(true, false, true, false)},
      {"sync queue", {DownloadsView::queue_at(1)}, queue_entries(true, false, true, false)},
      {"own queue", {DownloadsView::queue_at(2)}, queue_entries(true, false, true, true)},
      {"running queue", {DownloadsView::queue_at(3)}, queue_entries(false, true, true, false)},
      {"queue gone", {DownloadsView::queue_at(9)}, queue_entries(false, false, false, false)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(entries_of(tree_menu(*app_, c.target)), c.want) << c.name;
  // The commands carry the queue's index.
  const auto menu = tree_menu(*app_, {DownloadsView::queue_at(2)});
  // Entry 6 is Delete, with the two separators before it counted. Looking the command up through
  // the entry's action proves that the click would delete queue 2, not merely that the label is
  // right.
  EXPECT_EQ(menu.command(menu.entries[6].action), app::UiCommand(app::command::DeleteQueue{2}));
}

TEST_F(SideTree, CategoryMenusEnableByCategory) {
  using Entries = std::vector<std::pair<std::string, bool>>;
  // Browse and Properties go together: both need a view that names a category, so plain All and
  // Unfinished turn them off. Delete is stricter, and stays off for torrents and general as well.
  auto category_entries = [](bool browse, bool del) {
    return Entries{
        {"Browse", browse}, {"Properties", browse}, {"-", true}, {"Add category", true}, {"Delete", del}};
  };
  struct Case {
    const char* name;
    DownloadsView view;
    Entries want;
  } cases[] = {
      {"all", DownloadsView::all(), category_entries(false, false)},
      {"unfinished", DownloadsView::unfinished(), category_entries(false, false)},
      {"finished music", DownloadsView::finished(Category{CategoryKind::music}),
       category_entries(true, true)},
      {"video", DownloadsView::cat(Category{CategoryKind::video}), category_entries(true, true)},
      {"torrents", DownloadsView::cat(Category{CategoryKind::torrents}), category_entries(true, false)},
      {"general", DownloadsView::cat(Category{}), category_entries(true, false)},
      {"custom", DownloadsView::cat(Category::custom(7)), category_entries(true, true)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(entries_of(tree_menu(*app_, {c.view})), c.want) << c.name;
  const auto menu = tree_menu(*app_, {DownloadsView::cat(Category::custom(7))});
  // Entry 4 is Delete, after Browse, Properties, a separator and Add category.
  EXPECT_EQ(menu.command(menu.entries[4].action),
            app::UiCommand(app::command::DeleteCategory{Category::custom(7)}));
}

TEST(ColumnMenu, FileNameIsCheckedAndFixedAndQueueIsNamedInFull) {
  MenuInputs inputs; // nothing visible
  const auto menu = column_menu(inputs);
  // Guards the fixed positions read below, the highest of which is 14.
  ASSERT_EQ(menu.entries.size(), 16U);
  EXPECT_TRUE(menu.entries[0].checked);
  EXPECT_FALSE(menu.entries[0].enabled);
  EXPECT_EQ(menu.entries[1].label, "Queue");
  EXPECT_FALSE(menu.entries[1].checked);
  EXPECT_FALSE(menu.entries[14].enabled); // no filter to clear
  // The menu already built keeps its old state, so column_menu is called again to see the change.
  inputs.column_filter_set = true;
  EXPECT_TRUE(column_menu(inputs).entries[14].enabled);
}

// The add-torrent drop-down (kind 4) and the drop target's menu (kind 5):
// their entries in order, all enabled, each carrying its command.
TEST(PopupMenuKinds, TheTorrentAndDropTargetMenus) {
  struct Entry {
    std::string_view label; // empty: a separator
    std::string command;
  };
  struct Case {
    MenuKind kind;
    std::vector<Entry> entries;
  };
  const Case cases[] = {
      {MenuKind::torrent,
       {{"Open &torrent file...", "OpenTorrentFile"},
        {"Add &magnet link...", "AddMagnet"},
        {"&RSS feeds...", "RssFeeds(false)"},
        {"", ""},
        {"Torrent setti&ngs...", "TorrentSettings"}}},
      {MenuKind::drop_target,
       {{"Show Kestrun Download Manager", "ShowMain"},
        {"&Add new download", "AddUrl"},
        {"", ""},
        {"Hide drop target", "ToggleDropTarget"}}},
  };
  const auto app = app::app_new({}).value();
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    ContextMenuRequest request;
    request.kind = c.kind;
    const auto menu = request_menu(*app, request, {});
    ASSERT_TRUE(menu);
    // The sizes must agree before the loop indexes the menu's entries by the expected list's
    // positions.
    ASSERT_EQ(menu->entries.size(), c.entries.size());
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      const chrome::MenuEntry& entry = menu->entries[i];
      // A separator is checked by its kind alone; the continue keeps it from the command lookup
      // below, which requires a command to be found.
      if (c.entries[i].label.empty()) {
        EXPECT_EQ(entry.kind, chrome::MenuEntry::Kind::separator) << i;
        continue;
      }
      EXPECT_EQ(entry.label, c.entries[i].label);
      EXPECT_TRUE(entry.enabled) << entry.label;
      const auto command = menu->command(entry.action);
      ASSERT_TRUE(command) << entry.label;
      // Commands are compared in text form, so an argument counts too: "RssFeeds(false)" differs
      // from "RssFeeds(true)".
      EXPECT_EQ(app::text_form(*command), c.entries[i].command);
    }
  }
}

// Both ways of filing a request draw on the same counter in menus: the tree's request gets 1 and
// the torrent one gets 2. The number is given on filing, as the test never sets it, and the newer
// request replaces the older one.
TEST(PopupRequests, EachRequestTakesTheNextSerial) {
  PopupMenus menus;
  file_tree_menu(menus, {TreeTarget{}, 10, 20});
  EXPECT_EQ(menus.request.generation, 1U);
  EXPECT_EQ(menus.request.kind, MenuKind::tree);
  ContextMenuRequest torrent;
  torrent.kind = MenuKind::torrent;
  file_menu(menus, torrent);
  EXPECT_EQ(menus.request.generation, 2U);
  EXPECT_EQ(menus.request.kind, MenuKind::torrent);
}

} // namespace
} // namespace tov::main_window
