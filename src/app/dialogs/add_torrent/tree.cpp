/*
 * Builds a folder tree from a torrent's flat file list and moves a cursor and scroll position over
 * it. Nodes sit in one vector and refer to each other by index, with the root at 0; check marks
 * live apart, in a selection indexed by file. visible_rows flattens the open part of the tree into
 * a list of node indexes, and the view's cursor and first row are positions in that list, not node
 * indexes. A change of expansion therefore calls for a new row list before the cursor is used
 * again.
 */
#include "app/dialogs/add_torrent/tree.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/text_case.hpp"
#include "torrent/file_order.hpp"

namespace tov::torrentdlg {
namespace {

constexpr std::uint64_t k_accessible_rows = 300;

// A path's components; a path of none is one component.
std::vector<std::string_view> components(std::string_view path) {
  // build_file_tree relies on getting at least one part: with none, a file would count in the
  // root's totals but have no row.
  std::vector<std::string_view> parts = torrent::path_components(path);
  if (parts.empty())
    parts.push_back(path);
  return parts;
}

// Expects keys already lowercased, as both callers provide.
bool sorts_before(NodeKind a_kind, const std::string& a_key, NodeKind b_kind, const std::string& b_key) {
  return torrent::listed_before(a_kind == NodeKind::folder, a_key, b_kind == NodeKind::folder, b_key);
}

// Code points of UTF-8 text, each as its bytes.
std::vector<std::string_view> code_points(std::string_view text) {
  // A byte of the form 10xxxxxx continues the piece before it. Bytes 61 C3 A9 give pieces of one
  // and two bytes. Each piece has at least one byte, so malformed text still ends the loop and
  // loses nothing.
  std::vector<std::string_view> points;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t next = i + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
      ++next;
    points.push_back(text.substr(i, next - i));
    i = next;
  }
  return points;
}

// Typed text without control characters (below U+0020, U+007F to U+009F).
std::string printable(std::string_view typed) {
  std::string kept;
  for (std::string_view point : code_points(typed)) {
    const auto lead = static_cast<unsigned char>(point[0]);
    if (lead < 0x20 || lead == 0x7F)
      continue;
    // U+0080 to U+009F are encoded as C2 80 to C2 9F; C2 A0, the no-break space, is kept.
    if (point.size() == 2 && lead == 0xC2 && static_cast<unsigned char>(point[1]) <= 0x9F)
      continue;
    kept += point;
  }
  return kept;
}

// Scrolls no further than needed. With first 10 and page 5, cursor 17 gives first 13, which shows
// rows 13 to 17. The page must be at least 1, which the callers ensure.
void reveal(TreeView& view, std::uint64_t cursor, std::uint64_t page) {
  if (cursor < view.first)
    view.first = cursor;
  else if (cursor >= view.first + page)
    view.first = cursor - page + 1;
}

} // namespace

FileTree build_file_tree(std::string_view torrent_name, std::span<const torrent::TorrentFileEntry> files) {
  FileTree tree;
  auto& nodes = tree.nodes;
  nodes.push_back(FileTreeNode{NodeKind::folder, 0, std::string(torrent_name), {}, {}, 0, 0});
  std::size_t real_files = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const torrent::TorrentFileEntry& file = files[i];
    if (file.padding)
      continue;
    ++real_files;
    nodes[0].files.push_back(i);
    nodes[0].size += file.length;
    std::size_t cur = 0;
    const std::vector<std::string_view> parts = components(file.path);
    for (std::size_t k = 0; k < parts.size(); ++k) {
      const bool last = k + 1 == parts.size();
      std::optional<std::size_t> found;
      // Only folders are shared between files. The last part always gets a node of its own, so
      // repeated paths, or a file named like a folder, keep separate rows.
      if (!last)
        for (std::size_t child : nodes[cur].children)
          if (nodes[child].kind == NodeKind::folder && nodes[child].name == parts[k]) {
            found = child;
            break;
          }
      if (!found) {
        FileTreeNode node;
        node.kind = last ? NodeKind::file : NodeKind::folder;
        node.file_index = i;
        node.name = std::string(parts[k]);
        node.depth = nodes[cur].depth + 1;
        // Growing the vector can move the nodes, so they are held by index across this call, never
        // by reference.
        nodes.push_back(std::move(node));
        found = nodes.size() - 1;
        nodes[cur].children.push_back(*found);
      }
      cur = *found;
      // Each node on the path records the file and its size, so a folder's check state and total
      // need no walk through its children. A 5-byte "a/b" adds 5 to the root, a and b.
      nodes[cur].files.push_back(i);
      nodes[cur].size += file.length;
    }
  }
  // The sort keys once per node, not once per comparison.
  std::vector<std::string> keys;
  // Keys match nodes by index. Sorting rearranges only the child lists, not the nodes, so the keys
  // stay valid throughout; the swap below has to come after it.
  keys.reserve(nodes.size());
  for (const FileTreeNode& node : nodes)
    keys.push_back(text::lower(node.name));
  for (FileTreeNode& node : nodes)
    std::ranges::stable_sort(node.children, [&](std::size_t a, std::size_t b) {
      return sorts_before(nodes[a].kind, keys[a], nodes[b].kind, keys[b]);
    });
  // A lone file needs no root above it, so the root's first child takes slot 0, where visible_rows
  // starts. The emptied root lands in the child's old slot, which nothing refers to, and the other
  // indexes remain valid.
  if (real_files <= 1 && !nodes[0].children.empty()) {
    const std::size_t only = nodes[0].children.front();
    nodes[only].depth = 0;
    nodes[0].children.clear();
    nodes[0].files.clear();
    std::swap(nodes[0], nodes[only]);
  }
  // Filled after the swap, since it must match the final node order. The root and the folders
  // directly below it start open.
  tree.expanded.reserve(nodes.size());
  for (const FileTreeNode& node : nodes)
    tree.expanded.push_back(node.depth < 2);
  return tree;
}

bool compare_nodes(const FileTreeNode& a, const FileTreeNode& b) {
  return sorts_before(a.kind, text::lower(a.name), b.kind, text::lower(b.name));
}

// Zero is tested first, so a node without files reads as none, not all. An index beyond the
// selection counts as unchecked.
CheckState node_check_state(std::span<const std::uint64_t> files, const std::vector<bool>& selection) {
  const auto selected = std::ranges::count_if(
      files, [&](std::uint64_t index) { return index < selection.size() && selection[index]; });
  if (selected == 0)
    return CheckState::none;
  return static_cast<std::size_t>(selected) == files.size() ? CheckState::all : CheckState::some;
}

// A partly checked folder becomes fully checked, and only a full one is cleared: with one of two
// files ticked, the first click ticks both and the second clears both. Padding entries stay
// untouched, as no node lists them.
void toggle_node_check(const FileTreeNode& node, std::vector<bool>& selection) {
  const bool value = node_check_state(node.files, selection) != CheckState::all;
  for (std::uint64_t index : node.files)
    if (index < selection.size())
      selection[index] = value;
}

std::vector<std::size_t> visible_rows(const FileTree& tree) {
  std::vector<std::size_t> rows;
  if (tree.nodes.empty())
    return rows;
  // Depth first without recursion: a deep path must not exhaust the stack.
  std::vector<std::pair<std::size_t, std::size_t>> stack{{0, 0}};
  rows.push_back(0);
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    const bool open = node < tree.expanded.size() && tree.expanded[node];
    if (!open || next >= tree.nodes[node].children.size()) {
      stack.pop_back();
      continue;
    }
    // The counter must advance before emplace_back, which can reallocate the stack and leave
    // `node` and `next` dangling.
    const std::size_t child = tree.nodes[node].children[next++];
    rows.push_back(child);
    stack.emplace_back(child, 0);
  }
  return rows;
}

std::uint64_t page_rows(float top, float bottom) {
  const float fit = std::floor((bottom - top - 24) / k_row_height);
  // Tested before the cast, because converting a negative float to an unsigned type is undefined.
  // At least one row is reported however small the area.
  return fit < 1 ? 1 : static_cast<std::uint64_t>(fit);
}

void move_cursor(TreeView& view, std::uint64_t rows, std::uint64_t page, TreeKey key) {
  if (rows == 0)
    return;
  // A page of 0 would make `page - 1` wrap around below.
  page = std::max<std::uint64_t>(page, 1);
  const std::optional<std::uint64_t> c = view.cursor;
  std::uint64_t target = 0;
  switch (key) {
  case TreeKey::down:
    target = c ? *c + 1 : 0;
    break;
  case TreeKey::up:
    target = c && *c > 0 ? *c - 1 : 0;
    break;
  case TreeKey::home:
    target = 0;
    break;
  case TreeKey::end:
    target = rows - 1;
    break;
  case TreeKey::page_down: {
    const std::uint64_t last = view.first + page - 1;
    // The first press goes to the last row in view, the next ones a page further. With first 10
    // and page 5, cursor 12 goes to 14, then to 19.
    target = !c || *c < last ? last : *c + page;
    break;
  }
  case TreeKey::page_up:
    // Mirrors page_down: to the first row in view, then a page up, stopping at 0 instead of
    // wrapping.
    target = !c || *c > view.first ? view.first : (*c > page ? *c - page : 0);
    break;
  }
  // Catches overshoot from down and page_down; the early return guarantees that rows - 1 does not
  // wrap.
  target = std::min(target, rows - 1);
  view.cursor = target;
  reveal(view, target, page);
}

void settle_view(TreeView& view, std::uint64_t rows, std::uint64_t page) {
  page = std::max<std::uint64_t>(page, 1);
  // Acts once per request, so later wheel scrolling can leave the cursor out of view.
  if (view.scroll_to_cursor && view.cursor) {
    reveal(view, *view.cursor, page);
    view.scroll_to_cursor = false;
  }
  // Sets the lower limit that wheel_rows leaves open: 20 rows and a page of 6 allow first to be at
  // most 14.
  const std::uint64_t first_max = rows > page ? rows - page : 0;
  view.first = std::min(view.first, first_max);
}

// Carries fractions over between events: three moves of 0.4 scroll one row and leave about 0.2.
// Truncation toward zero makes both directions behave alike.
void wheel_rows(TreeView& view, float rows) {
  const float total = rows + view.wheel_remainder;
  const float whole = std::trunc(total);
  view.wheel_remainder = total - whole;
  const auto steps = static_cast<std::int64_t>(whole);
  if (steps < 0 && static_cast<std::uint64_t>(-steps) > view.first)
    view.first = 0;
  else
    view.first = static_cast<std::uint64_t>(static_cast<std::int64_t>(view.first) + steps);
}

// True only if a folder really opened or closed; `rows` is then out of date and has to be made
// again.
bool arrow_expansion(FileTree& tree, const TreeView& view, const std::vector<std::size_t>& rows, bool right) {
  if (!view.cursor || *view.cursor >= rows.size())
    return false;
  const std::size_t node = rows[*view.cursor];
  if (node >= tree.nodes.size() || tree.nodes[node].kind != NodeKind::folder || node >= tree.expanded.size())
    return false;
  if (tree.expanded[node] == right)
    return false;
  tree.expanded[node] = right;
  return true;
}

namespace {

double seconds_of(std::chrono::steady_clock::time_point now) {
  return std::chrono::duration<double>(now.time_since_epoch()).count();
}

} // namespace

bool type_ahead(TreeView& view, const FileTree& tree, const std::vector<std::size_t>& rows,
                std::string_view typed, std::chrono::steady_clock::time_point now) {
  if (rows.empty())
    return false;
  const std::optional<std::string> search =
      winui::type_ahead_search(view.typed, printable(typed), seconds_of(now));
  if (!search)
    return false;
  // Names in row order, so the position of a match can serve directly as the cursor. The rows must
  // come from this tree, as their indexes are not checked.
  std::vector<std::string> shown;
  shown.reserve(rows.size());
  for (const std::size_t node : rows)
    shown.push_back(text::lower(tree.nodes[node].name));
  const std::optional<std::size_t> found = winui::type_ahead_match(shown, view.cursor, *search);
  if (!found)
    return false;
  view.cursor = *found;
  // The view itself moves at the next settle_view.
  view.scroll_to_cursor = true;
  return true;
}

bool searching(const TreeView& view, std::chrono::steady_clock::time_point now) {
  return !view.typed.text.empty() && seconds_of(now) - view.typed.time <= winui::k_type_ahead_seconds;
}

// Returns the first row and the count. Without assistive use that is the visible page, cut at the
// end of the list.
std::pair<std::uint64_t, std::uint64_t> accessible_rows(std::uint64_t rows, std::uint64_t first,
                                                        std::uint64_t page, bool assistive) {
  if (!assistive) {
    const std::uint64_t from = std::min(first, rows);
    return {from, std::min(page, rows - from)};
  }
  if (rows <= k_accessible_rows)
    return {0, rows};
  // Places the page mid-window: 1000 rows, first 500 and page 20 give half 140 and start 360, so
  // rows 360 to 659. Near the end the start is capped at 700, which keeps the window full.
  const std::uint64_t half = page > k_accessible_rows ? 0 : (k_accessible_rows - page) / 2;
  const std::uint64_t from = first > half ? first - half : 0;
  return {std::min(rows - k_accessible_rows, from), k_accessible_rows};
}

} // namespace tov::torrentdlg
