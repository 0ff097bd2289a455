// The open-torrent window's file tree: how it is built from the file list,
// the checks folders derive from their files, the visible rows and the
// cursor's keys, wheel and type-ahead.

#include <cmath>

#include <gtest/gtest.h>

#include "app/dialogs/add_torrent/tree.hpp"
#include "app/winui/busy_spinner.hpp"

namespace tov::torrentdlg {
namespace {

using namespace std::chrono_literals;
using Files = std::vector<torrent::TorrentFileEntry>;

// The visible rows as "depth:name" texts.
std::vector<std::string> shown(const FileTree& tree) {
  // visible_rows gives indices into tree.nodes, not names. A row's number is its place in that
  // list, which is what the view's cursor counts.
  std::vector<std::string> names;
  for (std::size_t node : visible_rows(tree))
    names.push_back(std::to_string(tree.nodes[node].depth) + ":" + tree.nodes[node].name);
  return names;
}

// Takes the first node with the name, so a test should look up only names that occur once.
// ADD_FAILURE does not end the test, so the root's index is returned to let the caller go on.
std::size_t node_named(const FileTree& tree, std::string_view name) {
  for (std::size_t i = 0; i < tree.nodes.size(); ++i)
    if (tree.nodes[i].name == name)
      return i;
  ADD_FAILURE() << "no node " << name;
  return 0;
}

TEST(TorrentTree, TheTreeIsBuiltFromTheFileList) {
  struct Case {
    const char* name;
    Files files;
    std::vector<std::string> rows;
  };
  // The root has depth 0 and starts open, as do the folders at depth 1. Deeper ones start closed,
  // which is why "a.mp3" inside "cd1" has no row. With a single real file there is no root folder
  // above it, even when padding lies beside it.
  const Case cases[] = {
      {"a single file is the one row", {{"song.flac", 5, false}}, {"0:song.flac"}},
      {"a single file beside padding", {{"song.flac", 5, false}, {".pad/3", 3, true}}, {"0:song.flac"}},
      {"one folder: name and folder open, deeper folders closed",
       {{"disc/cd1/a.mp3", 1, false}, {"disc/b.mp3", 2, false}},
       {"0:album", "1:disc", "2:cd1", "2:b.mp3"}},
      {"folders first, case ignored, a prefix first",
       {{"C.txt", 1, false},
        {"b.txt", 1, false},
        {"zz/x", 1, false},
        {"b.txt.bak", 1, false},
        {"Art/y", 1, false}},
       {"0:album", "1:Art", "2:y", "1:zz", "2:x", "1:b.txt", "1:b.txt.bak", "1:C.txt"}},
      {"both separators; names compared exactly",
       {{"d\\a", 1, false}, {"d/b", 1, false}, {"D/c", 1, false}},
       {"0:album", "1:d", "2:a", "2:b", "1:D", "2:c"}},
      {"padding files have no rows",
       {{"a", 1, false}, {".pad/7", 7, true}, {"b", 1, false}},
       {"0:album", "1:a", "1:b"}},
  };
  for (const Case& c : cases) {
    const FileTree tree = build_file_tree("album", c.files);
    EXPECT_EQ(shown(tree), c.rows) << c.name;
    // expanded runs parallel to nodes, with an entry for files too, so one index serves both.
    EXPECT_EQ(tree.expanded.size(), tree.nodes.size()) << c.name;
  }
}

TEST(TorrentTree, SizesAndFilesAreSummedUpTheTree) {
  const Files files{{"d/a", 10, false}, {".pad/6", 6, true}, {"d/e/b", 20, false}, {"c", 5, false}};
  const FileTree tree = build_file_tree("set", files);
  const FileTreeNode& root = tree.nodes[0];
  // 10 + 20 + 5: the 6 bytes of padding are left out of the sum.
  EXPECT_EQ(root.size, 35u);
  EXPECT_EQ(root.files, (std::vector<std::uint64_t>{0, 2, 3})) << "indices count the padding file";
  const FileTreeNode& d = tree.nodes[node_named(tree, "d")];
  EXPECT_EQ(d.size, 30u);
  EXPECT_EQ(d.files, (std::vector<std::uint64_t>{0, 2}));
  const FileTreeNode& b = tree.nodes[node_named(tree, "b")];
  EXPECT_EQ(b.kind, NodeKind::file);
  // The index is the place in the torrent's own file list, where padding takes slot 1. Renumbering
  // the shown files would make the selection point at the wrong ones.
  EXPECT_EQ(b.file_index, 2u);
  EXPECT_EQ(b.depth, 3u);
  // "e" lies at depth 2 and starts closed, yet its file was found above: closing hides rows and
  // removes no nodes.
  EXPECT_FALSE(tree.expanded[node_named(tree, "e")]);
}

TEST(TorrentTree, FolderChecksFollowTheirFiles) {
  const Files files{{"d/a", 1, false}, {".pad/1", 1, true}, {"d/b", 1, false}, {"c", 1, false}};
  const FileTree tree = build_file_tree("set", files);
  const FileTreeNode& d = tree.nodes[node_named(tree, "d")];
  struct Case {
    std::vector<bool> selection;
    CheckState root, folder;
  };
  // The root covers slots 0, 2 and 3 and "d" covers 0 and 2, so the false in slot 1, the padding,
  // does not keep the root from being fully checked. In the last case the selection is shorter
  // than the file list, and the missing entries count as unselected.
  const Case cases[] = {
      {{true, false, true, true}, CheckState::all, CheckState::all},
      {{true, false, false, true}, CheckState::some, CheckState::some},
      {{false, false, false, true}, CheckState::some, CheckState::none},
      {{false, false, false, false}, CheckState::none, CheckState::none},
      {{true}, CheckState::some, CheckState::some},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(node_check_state(tree.nodes[0].files, c.selection), c.root);
    EXPECT_EQ(node_check_state(d.files, c.selection), c.folder);
  }
  // With no files, "all selected" would hold trivially, so the empty case has to give none.
  EXPECT_EQ(node_check_state({}, {true}), CheckState::none) << "a node without files";

  // The toggle works on the selection itself, and folders store no check of their own. A partly
  // checked folder is filled first, so clearing it takes a second toggle.
  std::vector<bool> selection{true, false, false, false};
  toggle_node_check(d, selection);
  EXPECT_EQ(selection, (std::vector<bool>{true, false, true, false})) << "partly checked: all of it";
  toggle_node_check(d, selection);
  EXPECT_EQ(selection, (std::vector<bool>{false, false, false, false})) << "fully checked: cleared";
  toggle_node_check(tree.nodes[0], selection);
  EXPECT_EQ(selection, (std::vector<bool>{true, false, true, true})) << "the padding file stays unselected";
}

TEST(TorrentTree, ClosingAFolderHidesItsRows) {
  FileTree tree = build_file_tree("set", Files{{"d/a", 1, false}, {"d/b", 1, false}, {"c", 1, false}});
  std::vector<std::size_t> rows = visible_rows(tree);
  TreeView view;
  // The cursor is a row number: the rows are set, d, a, b, c.
  view.cursor = 1; // "d"
  // The result tells whether a folder was opened or closed; false leaves the rows as they were.
  EXPECT_FALSE(arrow_expansion(tree, view, rows, true)) << "right on an open folder";
  EXPECT_TRUE(arrow_expansion(tree, view, rows, false));
  EXPECT_EQ(shown(tree), (std::vector<std::string>{"0:set", "1:d", "1:c"}));
  // The old list still holds the rows of "a" and "b", so it must be built again after a change.
  // "c" moves from row 4 to row 2.
  rows = visible_rows(tree);
  view.cursor = 2; // "c"
  EXPECT_FALSE(arrow_expansion(tree, view, rows, false)) << "left on a file";
  EXPECT_TRUE(visible_rows(FileTree{}).empty());
}

TEST(TorrentTree, KeysMoveTheCursorAndKeepItInView) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> cursor;
    std::uint64_t first;
    TreeKey key;
    std::uint64_t rows;
    std::uint64_t cursor_after, first_after;
  };
  // The page is 5 rows. Moving down from row 4 to 5 needs first = 5 - 5 + 1 = 1. Page down from
  // row 1 stops at row 4, the last in view; from there it goes to 4 + 5 = 9, with first 5. End on
  // 20 rows puts first at 20 - 5 = 15.
  const Case cases[] = {
      {"down without a cursor", std::nullopt, 0, TreeKey::down, 20, 0, 0},
      {"up at the top", 0, 0, TreeKey::up, 20, 0, 0},
      {"down past the page scrolls one row", 4, 0, TreeKey::down, 20, 5, 1},
      {"page down inside the page goes to its last row", 1, 0, TreeKey::page_down, 20, 4, 0},
      {"page down on the last visible row moves a page", 4, 0, TreeKey::page_down, 20, 9, 5},
      {"page up below the first row goes to it", 7, 5, TreeKey::page_up, 20, 5, 5},
      {"page up on the first row moves a page", 7, 7, TreeKey::page_up, 20, 2, 2},
      {"end", 0, 0, TreeKey::end, 20, 19, 15},
      {"end on one row", 0, 0, TreeKey::end, 1, 0, 0},
      {"down on the last row", 19, 15, TreeKey::down, 20, 19, 15},
  };
  for (const Case& c : cases) {
    TreeView view;
    view.cursor = c.cursor;
    view.first = c.first;
    move_cursor(view, c.rows, 5, c.key);
    EXPECT_EQ(view.cursor, c.cursor_after) << c.name;
    EXPECT_EQ(view.first, c.first_after) << c.name;
  }
  TreeView none;
  move_cursor(none, 0, 5, TreeKey::down);
  EXPECT_FALSE(none.cursor) << "no rows, no cursor";
}

TEST(TorrentTree, TheViewSettlesAndTheWheelKeepsItsFraction) {
  TreeView view;
  view.cursor = 12;
  // The flag asks for one scroll to the cursor: row 12 becomes the last of five, so first is 12 -
  // 5 + 1 = 8.
  view.scroll_to_cursor = true;
  settle_view(view, 20, 5);
  EXPECT_EQ(view.first, 8u);
  EXPECT_FALSE(view.scroll_to_cursor);
  // With the flag cleared, the view is only clamped, to 20 - 5 = 15. It is not pulled back to the
  // cursor, though row 12 is now out of view.
  view.first = 30;
  settle_view(view, 20, 5);
  EXPECT_EQ(view.first, 15u) << "never past the last page";
  settle_view(view, 3, 5);
  EXPECT_EQ(view.first, 0u) << "everything fits";

  view.first = 2;
  // 1.5 moves one whole row, from 2 to 3, and keeps 0.5. The next 0.5 completes a row; dropping
  // the rest would leave the view at 3.
  wheel_rows(view, 1.5F);
  EXPECT_EQ(view.first, 3u);
  wheel_rows(view, 0.5F);
  EXPECT_EQ(view.first, 4u) << "the fractions add up";
  wheel_rows(view, -9.0F);
  EXPECT_EQ(view.first, 0u) << "not above the top";

  EXPECT_EQ(page_rows(58, 320), 14u);
  // A page has at least one row, even for the smaller sizes.
  EXPECT_EQ(page_rows(0, 10), 1u);
}

TEST(TorrentTree, TypingJumpsToAMatchingRow) {
  FileTree tree = build_file_tree(
      "set", Files{{"alpha", 1, false}, {"apple", 1, false}, {"banana", 1, false}, {"avocado", 1, false}});
  const std::vector<std::size_t> rows = visible_rows(tree); // set, alpha, apple, avocado, banana
  // The clock is passed in, so the pauses below are simulated by offsets from this moment and
  // nothing sleeps.
  const auto now = std::chrono::steady_clock::now();
  TreeView view;
  view.cursor = 1;
  EXPECT_TRUE(type_ahead(view, tree, rows, "a", now));
  EXPECT_EQ(view.cursor, 2u) << "one letter: the next row after the cursor";
  EXPECT_TRUE(view.scroll_to_cursor);
  // Case is ignored, and a repeated letter does not search for "aa" but steps on to the next row
  // with "a".
  EXPECT_TRUE(type_ahead(view, tree, rows, "A", now + 200ms));
  EXPECT_EQ(view.cursor, 3u) << "the same letter again: the next one";
  // From avocado the search passes banana and set, then comes round to alpha.
  EXPECT_TRUE(type_ahead(view, tree, rows, "a", now + 400ms));
  EXPECT_EQ(view.cursor, 1u) << "wrapping round";
  // 1.6 s after the last key the old text is dropped. The new search starts with this "a" alone,
  // so the "v" that follows makes "av".
  EXPECT_TRUE(type_ahead(view, tree, rows, "a", now + 2s));
  EXPECT_EQ(view.cursor, 2u) << "after a pause a new search";
  EXPECT_TRUE(type_ahead(view, tree, rows, "v", now + 2200ms));
  EXPECT_EQ(view.cursor, 3u) << "two letters: the first row from the cursor on that starts with both";
  // The text is now "avo". A longer text is tried from the cursor row itself; starting one row
  // later would leave a row that still fits.
  EXPECT_TRUE(type_ahead(view, tree, rows, "O", now + 2400ms));
  EXPECT_EQ(view.cursor, 3u) << "the cursor row itself still matches";
  EXPECT_FALSE(type_ahead(view, tree, rows, "\x01", now + 5s)) << "control characters are dropped";
  EXPECT_FALSE(type_ahead(view, tree, rows, "q", now + 8s));
  EXPECT_EQ(view.cursor, 3u) << "no match leaves the cursor";
}

TEST(TorrentTree, ASpaceTypedWithinASearchIsPartOfIt) {
  FileTree tree = build_file_tree("set", Files{{"my file.txt", 1, false}, {"my films", 1, false}});
  const std::vector<std::size_t> rows = visible_rows(tree); // set, my file.txt, my films
  const auto now = std::chrono::steady_clock::now();
  TreeView view;
  EXPECT_FALSE(type_ahead(view, tree, rows, " ", now)) << "white space starts no search";
  EXPECT_FALSE(searching(view, now));
  EXPECT_TRUE(type_ahead(view, tree, rows, "my", now + 100ms));
  EXPECT_EQ(view.cursor, 1u);
  // The window can ask this to tell whether a Space belongs to the name being typed.
  EXPECT_TRUE(searching(view, now + 200ms)) << "a Space now goes to the search";
  EXPECT_TRUE(type_ahead(view, tree, rows, " ", now + 200ms));
  // One call may bring several letters. "my fil" still fits row 1, so the cursor stays there until
  // the "m" makes "my film", which only row 2 starts with.
  EXPECT_TRUE(type_ahead(view, tree, rows, "fil", now + 300ms));
  EXPECT_TRUE(type_ahead(view, tree, rows, "m", now + 400ms));
  EXPECT_EQ(view.cursor, 2u) << "\"my film\" with its space";
  // 1.6 s after the last letter the search has run out, with no call needed to end it.
  EXPECT_FALSE(searching(view, now + 2s));
}

TEST(TorrentTree, LargeListsExposeAWindowOfRows) {
  using Rows = std::pair<std::uint64_t, std::uint64_t>;
  struct Case {
    std::uint64_t rows, first, page;
    bool assistive;
    Rows exposed;
  };
  // Each result is a first row and a count. When listened to, up to 300 rows are exposed around
  // the page: (300 - 14) / 2 = 143 rows before it, so 500 starts at 357. Near the end the window
  // slides back to 1000 - 300 = 700. Near the top it starts at 0, where 10 - 143 would wrap round
  // in unsigned numbers.
  const Case cases[] = {
      {120, 50, 14, true, {0, 120}},
      {1000, 500, 14, true, {357, 300}},
      {1000, 990, 14, true, {700, 300}},
      {1000, 10, 14, true, {0, 300}},
      // With no one listening, only the rows in view are described.
      {1000, 500, 14, false, {500, 14}},
      {1000, 990, 14, false, {990, 10}},
      {5, 0, 14, false, {0, 5}},
      {0, 0, 14, false, {0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(accessible_rows(c.rows, c.first, c.page, c.assistive), c.exposed)
        << c.rows << " rows from " << c.first << (c.assistive ? " listened to" : "");
}

TEST(BusySpinner, TheArcTurnsWithTheClockAndEverySpinnerPointsTheSameWay) {
  using winui::busy_spinner_arc, winui::k_spinner_points, winui::SpinnerPoint;
  // The arguments are the time in seconds, the centre's x and y, and the radius.
  const auto small = busy_spinner_arc(2.0F, 18, 46, 6);
  const auto large = busy_spinner_arc(2.0F, 300, 200, 12);
  for (std::size_t i = 0; i < k_spinner_points; ++i) {
    // The same direction from each centre, whatever the radius.
    EXPECT_NEAR((small[i].x - 18) / 6, (large[i].x - 300) / 12, 1e-5);
    EXPECT_NEAR((small[i].y - 46) / 6, (large[i].y - 200) / 12, 1e-5);
  }
  const auto at_zero = busy_spinner_arc(0, 0, 0, 1);
  EXPECT_NEAR(at_zero.front().x, 1, 1e-6) << "starts at angle 0";
  EXPECT_NEAR(at_zero.back().x, 0, 1e-6) << "ends three quarters round";
  EXPECT_NEAR(at_zero.back().y, -1, 1e-6);
  // Point 6 lies a quarter of the way along the arc of 1.5 pi, at 67.5 degrees, so the points are
  // evenly spaced and not merely right at both ends.
  EXPECT_NEAR(at_zero[6].y, std::sin(0.25F * 1.5F * 3.14159265F), 1e-5);
  const auto later = busy_spinner_arc(0.1F, 0, 0, 1);
  // 0.1 s at that speed is an angle of 0.5.
  EXPECT_NEAR(later.front().x, std::cos(0.5F), 1e-6) << "5 radians a second";
  // Every point falls on the centre, with no division by the radius to go wrong.
  for (const SpinnerPoint& point : busy_spinner_arc(3.0F, 7, 9, 0))
    EXPECT_EQ(point, (SpinnerPoint{7, 9})) << "radius 0: nothing visible";
}

} // namespace
} // namespace tov::torrentdlg
