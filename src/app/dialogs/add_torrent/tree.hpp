#pragma once
// The open-torrent window's file tree: folders and files built from the
// torrent's file list, their tri-state checks derived from the file
// selection, the rows a walk over the open folders shows, and the keys,
// wheel and type-ahead that move the tree's cursor. Pure data and functions;
// the panel's drawing reads them.
//
// Threads: the UI thread (any thread may use the pure functions).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/winui/type_ahead.hpp"
#include "torrent/listing.hpp"

namespace tov::torrentdlg {

enum class NodeKind : std::uint8_t { folder, file };

// One folder or file of the torrent; nodes refer to each other by index.
struct FileTreeNode {
  NodeKind kind = NodeKind::folder;
  std::uint64_t file_index = 0;      // a file's index in the full file list (padding files counted)
  std::string name;                  // one path component; the root has the torrent's name
  std::vector<std::size_t> children; // folders first, then by name ignoring case
  std::vector<std::uint64_t> files;  // every file at or below, in file-list order
  std::uint32_t depth = 0;
  std::uint64_t size = 0; // of `files`
  friend bool operator==(const FileTreeNode&, const FileTreeNode&) = default;
};

// Node 0 is the first row; `expanded` has one flag per node.
struct FileTree {
  std::vector<FileTreeNode> nodes;
  std::vector<bool> expanded;
};

// The tree of a torrent's files (padding files have no node). A single-file
// torrent's root is the file itself. The root and its direct children start
// open.
FileTree build_file_tree(std::string_view torrent_name, std::span<const torrent::TorrentFileEntry> files);

// The order of siblings: a folder before a file, then the names lower-cased
// (full Unicode), byte by byte, a prefix first.
bool compare_nodes(const FileTreeNode& a, const FileTreeNode& b);

enum class CheckState : std::uint8_t { none = 0, some = 1, all = 2 };

// none for a node without files or without a selected one, all when every
// file of it is selected, else some. Entries past the selection count as
// unselected.
CheckState node_check_state(std::span<const std::uint64_t> files, const std::vector<bool>& selection);

// A fully checked node is cleared; a partly or not checked one is fully
// checked.
void toggle_node_check(const FileTreeNode& node, std::vector<bool>& selection);

// The node of each visible row: node 0, then depth first in children order
// the children of every open folder. No rows for an empty tree.
std::vector<std::size_t> visible_rows(const FileTree& tree);

// Row geometry of the tree list.
inline constexpr float k_row_height = 17;
// The rows that fit a panel from `top` to `bottom` (at least 1).
std::uint64_t page_rows(float top, float bottom);

// The tree list's view: the cursor row, the first visible row, the part of
// a row the wheel moved past a whole one, a request to show the cursor, and
// the type-ahead text with the time of its last key.
struct TreeView {
  std::optional<std::uint64_t> cursor;
  std::uint64_t first = 0;
  float wheel_remainder = 0;
  bool scroll_to_cursor = false;
  winui::TypeAheadMemory typed;
  bool assistive = false; // assistive technology is listening (set every frame)
  friend bool operator==(const TreeView&, const TreeView&) = default;
};

enum class TreeKey : std::uint8_t { down, up, home, end, page_down, page_up };

// Moves the cursor by one key among `rows` rows of which `page` fit, and
// the first row the least needed to show it. Nothing without rows.
void move_cursor(TreeView& view, std::uint64_t rows, std::uint64_t page, TreeKey key);

// Shows the cursor when asked to (clearing the request), then keeps the
// first row within what can be scrolled.
void settle_view(TreeView& view, std::uint64_t rows, std::uint64_t page);

// Adds a wheel movement in rows: whole rows move the first row (not below
// 0), the fraction is kept for the next movement.
void wheel_rows(TreeView& view, float rows);

// The folder under the cursor opens (right) or closes (left) when it is not
// so already; true when it changed.
bool arrow_expansion(FileTree& tree, const TreeView& view, const std::vector<std::size_t>& rows, bool right);

// Typed text while the list has focus (control characters dropped, lower
// cased, added to the text typed within the last second; white space starts
// no search but within one it is a character like any other): one repeated
// character searches from the row after the cursor, a longer text from the
// cursor row; the first row whose lower-cased name starts with it, wrapping
// round, becomes the cursor. True when the cursor moved there.
bool type_ahead(TreeView& view, const FileTree& tree, const std::vector<std::size_t>& rows,
                std::string_view typed, std::chrono::steady_clock::time_point now);
// A search by typing is under way at `now`: a Space typed then is part of
// it, not the list's key.
bool searching(const TreeView& view, std::chrono::steady_clock::time_point now);

// The rows given to assistive technology: while it listens, all of up to
// 300, else 300 rows around the view; otherwise only the rows in view.
// (first row, count)
std::pair<std::uint64_t, std::uint64_t> accessible_rows(std::uint64_t rows, std::uint64_t first,
                                                        std::uint64_t page, bool assistive);

} // namespace tov::torrentdlg
