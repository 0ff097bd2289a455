// The open-torrent window's file panel: the hint before a look-up, the wait
// display with what the peer search found, or the tree of the torrent's
// files with a tri-state check per row.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/dialogs/add_torrent/add_torrent.hpp"
#include "app/dialogs/routine/util/utilities.hpp"
#include "app/host/fonts.hpp"
#include "app/winui/access.hpp"
#include "app/winui/busy_spinner.hpp"
#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/icon.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/meter.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/scroll_bar.hpp"
#include "app/winui/text.hpp"
#include "app/winui/type_ahead.hpp"
#include "app/winui/wrap.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::dialogs {
namespace {

using theme::Role;
using torrentdlg::TorrentDialog;
using winui::on_screen;
using winui::Rect;

constexpr float k_file_row = torrentdlg::k_row_height;

// A text centred on `cx` at baseline `y`.
void centred(ImDrawList& painter, float cx, float y, std::string_view text, Role role) {
  const float w = winui::layout_text(winui::dialog_font(), text);
  winui::caption(painter, cx - w / 2, y, text, winui::colour(role));
}

void spinner_at(ImDrawList& painter, float cx, float cy, float radius) {
  // The spinner takes a screen point, so a box 2 points wide around cx is mapped and its middle
  // used. Only the x is mapped; cy goes in as it is.
  const Rect at = on_screen({cx - 1, cy, cx + 1, cy});
  winui::busy_spinner(painter, (at.left + at.right) / 2, cy, radius);
}

void wait_display(ImDrawList& painter, const TorrentDialog& dialog, float left, float right, float cx,
                  float cy) {
  // A .torrent has no peer search to report, and a magnet link has none until its first figures
  // arrive, so both get the plain spinner and one line.
  if (!dialog.is_magnet || !dialog.stats) {
    spinner_at(painter, cx, cy - 14, 12);
    centred(painter, cx, cy + 22, i18n::tr("Reading the file list..."), Role::text_muted);
    return;
  }
  spinner_at(painter, cx, cy - 34, 12);
  // Worked out anew in each frame from the latest figures and the current time, so the lines can
  // change while the look-up runs. The hint is optional and wraps 25 points inside both edges.
  const torrentdlg::SearchLines lines =
      torrentdlg::search_lines(*dialog.stats, dialog.lookup_started, torrentdlg::Clock::now());
  centred(painter, cx, cy + 2, lines.doing, Role::text);
  centred(painter, cx, cy + 22, lines.places, Role::text_muted);
  if (!lines.hint.empty())
    (void)winui::paragraph(painter, left + 25, cy + 52, lines.hint, winui::colour(Role::text_muted),
                           right - 25, 16);
}

// The cursor moved by this frame's keys while the list has focus.
void tree_keys(torrentdlg::TreeView& view, std::uint64_t rows, std::uint64_t page) {
  // KeyMap turns ImGui's key names into the indexes the key test needs. Keys are tried in the
  // listed order, and two pressed in one frame both move the cursor. The caller makes sure there
  // is at least one row.
  const auto& map = ImGui::GetIO().KeyMap;
  const std::pair<int, torrentdlg::TreeKey> keys[] = {
      {map[ImGuiKey_DownArrow], torrentdlg::TreeKey::down},
      {map[ImGuiKey_UpArrow], torrentdlg::TreeKey::up},
      {map[ImGuiKey_Home], torrentdlg::TreeKey::home},
      {map[ImGuiKey_End], torrentdlg::TreeKey::end},
      {map[ImGuiKey_PageDown], torrentdlg::TreeKey::page_down},
      {map[ImGuiKey_PageUp], torrentdlg::TreeKey::page_up},
  };
  for (const auto& [key, move] : keys)
    if (winui::key_pressed(key))
      torrentdlg::move_cursor(view, rows, page, move);
}

ImGuiID tree_row_id(std::size_t node) {
  // Built from the node's index and not its row, so a row keeps its id when folders above it open
  // or close. The tree's active row, the row's own entry and the parent of its check square must
  // use the same id.
  return winui::child_id("torrent-tree", fmt::format("node{}", node));
}

// A row as it reads: the node's name and size.
std::string row_label(const torrentdlg::FileTreeNode& node) {
  return node.name + ", " + size_text(node.size);
}

winui::AccessCheck access_check(torrentdlg::CheckState state) {
  // There is no default case, so a compiler can warn when a new state is added without an answer
  // here.
  switch (state) {
  case torrentdlg::CheckState::all:
    return winui::AccessCheck::ticked;
  case torrentdlg::CheckState::some:
    return winui::AccessCheck::mixed;
  case torrentdlg::CheckState::none:
    break;
  }
  return winui::AccessCheck::clear;
}

// What assistive technology reads of the tree: a tree named "Files" with
// the number of rows and, as its items, the rows around the view (each
// named by its node's name and size, with its place, the number of rows,
// its check, whether it is the cursor row and, for a folder, whether it is
// open). A click or focus request on a row makes it the cursor row and
// scrolls to it; an expand or collapse request on a folder answers the
// node to open or close.
std::optional<std::size_t> describe_tree(TorrentDialog& dialog, const std::vector<std::size_t>& rows,
                                         ImGuiID list_id, bool focused, Rect list_box, std::uint64_t page) {
  const torrentdlg::FileTree& tree = dialog.tree;
  torrentdlg::TreeView& view = dialog.view;
  const auto count = static_cast<std::uint64_t>(rows.size());
  // Every row number from here up to from + exposed is used as an index into rows without a
  // further test, so the range must lie within count.
  const auto [from, exposed] = torrentdlg::accessible_rows(count, view.first, page, view.assistive);
  winui::AccessNode list;
  list.id = list_id;
  list.role = winui::AccessRole::tree;
  list.label = std::string(i18n::tr("Files"));
  list.focused = focused;
  list.rect = on_screen(list_box);
  list.item_count = count;
  // The cursor row is named only if it is among the rows described below; otherwise the id would
  // point to an item that isn't there.
  if (view.cursor && *view.cursor >= from && *view.cursor < from + exposed)
    list.active_descendant = tree_row_id(rows[*view.cursor]);
  winui::add_access_node(std::move(list));

  std::optional<std::size_t> expansion;
  // Makes the entries added below children of the tree for the rest of the function, so the tree's
  // own entry has to be added before it.
  const winui::AccessParent in_tree(list_id);
  for (std::uint64_t row = from; row < from + exposed; ++row) {
    const std::size_t n = rows[row];
    const torrentdlg::FileTreeNode& node = tree.nodes[n];
    // Both numbers become floats before the subtraction, as rows above the view would wrap around
    // in unsigned arithmetic. With the first visible row 10, row 8 lies two row heights above the
    // list's top. The result matches the y at which tree_list draws the row.
    const float y0 =
        list_box.top + 1 + k_file_row * (static_cast<float>(row) - static_cast<float>(view.first));
    winui::AccessNode item;
    item.id = tree_row_id(n);
    item.role = winui::AccessRole::treeitem;
    item.label = row_label(node);
    item.selected = view.cursor == row;
    item.check = access_check(torrentdlg::node_check_state(node.files, dialog.selection));
    // Files leave this empty, which also keeps them out of the expand and collapse requests below.
    if (node.kind == torrentdlg::NodeKind::folder)
      item.expanded = static_cast<bool>(tree.expanded[n]);
    item.rect = on_screen({list_box.left, y0, list_box.right, y0 + k_file_row});
    // Counts whole rows: with first 10 and page 5, rows 10 to 14 are on screen, and row 15 is off
    // screen even if part of it is drawn.
    item.offscreen = row < view.first || row >= view.first + page;
    item.index = row;
    item.item_count = count;
    if (winui::take_access_request(item.id, winui::AccessAction::click) ||
        winui::take_access_request(item.id, winui::AccessAction::focus)) {
      // The rows are drawn after this and show the new cursor at once. The view has already been
      // settled for this frame, so the scrolling follows in the next.
      view.cursor = row;
      view.scroll_to_cursor = true;
      ImGui::SetFocusID(list_id, ImGui::GetCurrentWindow());
    }
    // Takes one request at most in a frame, and only the one that changes something: collapse for
    // an open folder, expand for a closed one.
    if (item.expanded && !expansion) {
      const auto wanted = *item.expanded ? winui::AccessAction::collapse : winui::AccessAction::expand;
      if (winui::take_access_request(item.id, wanted))
        expansion = n;
    }
    winui::add_access_node(std::move(item));
  }
  return expansion;
}

// Input comes first, then drawing, then the changes to the tree. Keys, typing and the wheel move
// the view before it is settled, the rows are drawn from it while clicks are only noted, and an
// expansion or check is applied after the last row. The list of visible rows therefore stays valid
// for the whole drawing loop.
void tree_list(ImDrawList& painter, TorrentDialog& dialog, float left, float top, float right, float bottom) {
  torrentdlg::FileTree& tree = dialog.tree;
  torrentdlg::TreeView& view = dialog.view;
  const std::vector<std::size_t> rows = torrentdlg::visible_rows(tree);
  const auto count = static_cast<std::uint64_t>(rows.size());
  // The caller passes the top of the list, 20 points below the panel's; page_rows is given the
  // panel's own top.
  const std::uint64_t page = torrentdlg::page_rows(top - 20, bottom);
  // The test keeps the unsigned subtraction from wrapping when the rows fit. With 100 rows and a
  // page of 16 the last possible first row is 84.
  const std::uint64_t first_max = count > page ? count - page : 0;
  const bool bar = count > page;
  const float inner_left = left + 1;
  const float inner_right = right - 1;
  const float w_right = bar ? inner_right - 17 : inner_right;
  // The list's own frame: its top edge lies over the header's line.
  winui::fill_rect(painter, on_screen({left, top, right, top + 1}), winui::colour(Role::list_frame));

  // The list takes the keyboard focus on a click and keeps the arrows.
  const ImGuiID list_id = winui::child_id("row-list", "torrent-tree");
  // The focus as the last frame left it: the list's own control is
  // submitted after its rows, so that the rows and their squares get the
  // pointer first.
  ImGuiContext& context = *ImGui::GetCurrentContext();
  const bool focused = context.NavId == list_id;
  bool arrow_right = false;
  bool arrow_left = false;
  // A Space typed while a search by typing runs (from an earlier frame, or
  // begun by what came before it in this one) goes to the search.
  const std::string typed = focused ? winui::typed_this_frame() : std::string();
  // True if a non-blank character comes before the first space typed: "a b" compares 0 with 1 and
  // searches, " a" compares 1 with 0 and does not. It has to be worked out before type_ahead below
  // takes in this frame's text.
  const bool space_searches = torrentdlg::searching(view, std::chrono::steady_clock::now()) ||
                              typed.find_first_not_of(" \t") < typed.find(' ');
  if (focused && count > 0) {
    tree_keys(view, count, page);
    const auto& map = ImGui::GetIO().KeyMap;
    arrow_right = winui::key_pressed(map[ImGuiKey_RightArrow]);
    arrow_left = winui::key_pressed(map[ImGuiKey_LeftArrow]);
    if (!typed.empty())
      (void)torrentdlg::type_ahead(view, tree, rows, typed, std::chrono::steady_clock::now());
  }
  const Rect wheel_area = on_screen({inner_left, top + 1, inner_right, bottom - 1});
  if (ImGui::IsMouseHoveringRect({wheel_area.left, wheel_area.top}, {wheel_area.right, wheel_area.bottom}))
    if (const float lines = winui::wheel_scroll(k_file_row, static_cast<float>(page)); lines != 0)
      torrentdlg::wheel_rows(view, lines);
  // Follows the keys, the search and the wheel, so that whatever they did to the cursor and the
  // first row is settled before the bar and the rows are drawn.
  torrentdlg::settle_view(view, count, page);
  if (bar) {
    // The bar counts in rows, not points. Its offset is rounded to a whole row, raised to 0 before
    // the cast, as a negative float has no defined unsigned value, and held at first_max: with 100
    // rows and a page of 16, 90.2 becomes 90 and then 84.
    float offset = static_cast<float>(view.first);
    if (winui::scrollbar(ImGui::GetID("bar"), on_screen({inner_right - 17, top + 1, inner_right, bottom - 1}),
                         true, static_cast<float>(count), static_cast<float>(page), 1, offset))
      view.first =
          std::min<std::uint64_t>(first_max, static_cast<std::uint64_t>(std::max(0.0F, std::round(offset))));
  }

  std::optional<std::size_t> toggle_expansion =
      describe_tree(dialog, rows, list_id, focused, {inner_left, top + 1, w_right, bottom - 1}, page);
  std::optional<std::size_t> toggle_check;
  std::optional<std::size_t> double_check;
  const Rect clip = on_screen({inner_left, top + 1, w_right, bottom - 1});
  // Cuts off the row that fits only in part at the bottom, and keeps the rows clear of the scroll
  // bar.
  painter.PushClipRect({clip.left, clip.top}, {clip.right, clip.bottom}, true);
  // Goes one row past the page to fill the space left at the bottom. The second test ends the loop
  // at the last row: with 20 rows and first 4, r stops after 15.
  for (std::uint64_t r = 0; r <= page && view.first + r < count; ++r) {
    const std::uint64_t row = view.first + r;
    const std::size_t n = rows[row];
    const torrentdlg::FileTreeNode& node = tree.nodes[n];
    const float y0 = top + 2 + k_file_row * static_cast<float>(r);
    const float x0 = inner_left + 6 + 16 * static_cast<float>(node.depth);
    const bool is_cursor = view.cursor && *view.cursor == row;
    const Rect row_rect{inner_left, y0, w_right, y0 + k_file_row};
    const Rect row_screen = on_screen(row_rect);
    const bool row_hovered =
        ImGui::IsMouseHoveringRect({row_screen.left, row_screen.top}, {row_screen.right, row_screen.bottom});
    // The cursor's colour wins over pressed and hovered, and is paler in meaning when the list
    // lacks the focus: selection_inactive instead of selection.
    if (is_cursor)
      winui::fill_rect(painter, row_screen,
                       winui::colour(focused ? Role::selection : Role::selection_inactive));
    else if (row_hovered && ImGui::IsMouseDown(ImGuiMouseButton_Left))
      winui::fill_rect(painter, row_screen, winui::colour(Role::row_pressed));
    else if (row_hovered)
      winui::fill_rect(painter, row_screen, winui::colour(Role::subtle_hot));
    // A double-click opens or closes a folder but toggles the check of a file. The arrow below
    // notes its click in the same variable, so a folder flips once even if both happen in one
    // frame.
    if (row_hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
      if (node.kind == torrentdlg::NodeKind::folder)
        toggle_expansion = n;
      else
        double_check = n;
    }
    if (node.kind == torrentdlg::NodeKind::folder) {
      const winui::Response arrow =
          winui::interact(on_screen({x0, y0, x0 + 14, y0 + k_file_row}),
                          ImGui::GetID(fmt::format("torrent-arrow-{}", n).c_str()), true, winui::TabStop::no);
      if (arrow.clicked)
        toggle_expansion = n;
      winui::draw_chevron(painter, x0 + 4, y0 + 5, tree.expanded[n]); // mirrors itself
    }
    const std::string size = size_text(node.size);
    const torrentdlg::CheckState state = torrentdlg::node_check_state(node.files, dialog.selection);
    // A working copy for the square. A partly selected folder counts as unchecked here and gets
    // the mixed mark painted over it; the selection itself changes after the loop.
    bool checked = state == torrentdlg::CheckState::all;
    {
      // The braces end this parent right after the square, so that nothing later is described as
      // part of the row.
      const winui::AccessParent in_row(tree_row_id(n));
      if (winui::check_square(x0 + 16, y0 + 2, checked, row_label(node), "torrent-node", n))
        toggle_check = n;
    }
    if (state == torrentdlg::CheckState::some)
      winui::draw_mixed_box(painter, x0 + 16, y0 + 2);
    const std::string extension = std::filesystem::path(node.name).extension().string();
    const winui::ItemIcon icon =
        node.kind == torrentdlg::NodeKind::folder
            ? winui::ItemIcon{winui::MenuImage{"folder"}}
            : winui::ItemIcon{winui::FileType{extension.empty() ? std::string() : extension.substr(1)}};
    winui::icon(painter, icon, x0 + 35, y0 + 0.5F);
    const theme::Color ink = winui::colour(is_cursor && focused ? Role::selection_text : Role::text);
    // The size is measured first because the name must end 12 points before it: a size 40 wide
    // leaves the name ending 60 points from the right edge. The name is wrapped in a first strong
    // isolate (U+2068), so a right-to-left name keeps its own direction without disturbing the
    // text around it.
    const float size_width = winui::layout_text(winui::dialog_font(), size);
    (void)winui::label_fit_tip_hashed(painter, x0 + 55, y0 + 12, i18n::isolate_bidi(U'\u2068', node.name),
                                      ink, w_right - 8 - size_width - 12, {"torrent-name", n});
    const bool muted = node.kind == torrentdlg::NodeKind::folder && !is_cursor;
    (void)winui::label_right(painter, w_right - 8, y0 + 12, size,
                             muted ? winui::colour(Role::text_muted) : ink, x0 + 55);
    if (is_cursor && focused)
      winui::focus_ring(painter, row_screen, 0);
    // Submitted after the arrow and the square, so that those get the pointer first and the row
    // takes the clicks that are left.
    const winui::Response hit =
        winui::interact(row_screen, ImGui::GetID(fmt::format("row-{}", n).c_str()), true, winui::TabStop::no);
    winui::focus_on_press(list_id, hit);
    if (hit.clicked && !is_cursor) {
      view.cursor = row;
      view.scroll_to_cursor = true;
    }
  }
  painter.PopClipRect();
  // With the focus but no cursor row in view there would be no sign of the focus, so the ring goes
  // around the whole list instead.
  if (focused && !(view.cursor && *view.cursor >= view.first && *view.cursor < view.first + page))
    winui::focus_ring(painter, on_screen({left, top, right, bottom}), 0);
  // The list's control: focused by a press, it keeps the arrows; Space on
  // it clicks it (the pointer's clicks land on the rows).
  const winui::Response list =
      winui::interact(on_screen({inner_left, top + 1, w_right, bottom - 1}), list_id, true);
  if (list.focused)
    winui::keep_keys(context, list, true, true, false);
  // A click on the list in a frame without a mouse release is taken as Space. It toggles nothing
  // when the space belongs to a search by typing.
  const bool space = focused && view.cursor && list.clicked &&
                     !ImGui::IsMouseReleased(ImGuiMouseButton_Left) && !space_searches;

  // One expansion change, then one check toggle, a frame.
  if (focused && (arrow_right || arrow_left) && torrentdlg::arrow_expansion(tree, view, rows, arrow_right)) {
  } else if (toggle_expansion && !arrow_right) {
    // The rows drawn above still show the old state; the next frame builds the list anew from this
    // flag.
    tree.expanded[*toggle_expansion] = !tree.expanded[*toggle_expansion];
  }
  // One node is chosen: the cursor's row for Space, else a double-clicked file, else a clicked
  // square. The cursor is checked against count before it is used as an index.
  const std::optional<std::size_t> checked_node = space && view.cursor && *view.cursor < count
                                                      ? std::optional(rows[*view.cursor])
                                                  : double_check ? double_check
                                                                 : toggle_check;
  if (checked_node)
    torrentdlg::toggle_check(dialog, *checked_node);
}

} // namespace

// Draws the frame and header in each case, then one of three contents. A running look-up is tested
// first, so it shows the wait even if a torrent is already described.
void torrent_file_tree_ui(TorrentDialog& dialog, float left, float top, float right, float bottom) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // The border is what remains of this larger fill after the next one covers it 1 point further
  // in, so the order of the two matters.
  winui::fill_rect(painter, on_screen({left, top, right, bottom}), winui::colour(Role::list_frame));
  winui::fill_rect(painter, on_screen({left + 1, top + 1, right - 1, bottom - 1}),
                   winui::colour(Role::field));
  winui::fill_rect(painter, on_screen({left + 1, top + 1, right - 1, top + 21}), winui::colour(Role::header));
  winui::fill_rect(painter, on_screen({left + 1, top + 20, right - 2, top + 21}),
                   winui::colour(Role::table_line));
  const theme::Color ink = winui::colour(Role::text);
  winui::caption(painter, left + 26, top + 15, i18n::tr("Name"), ink);
  (void)winui::label_right(painter, right - 25, top + 15, i18n::tr("Size"), ink, left + 26);
  const float cx = (left + right) / 2;
  // The middle of the space below the 20-point header, not of the whole panel: top 58 and bottom
  // 320 give 199.
  const float cy = (top + bottom + 20) / 2;
  if (dialog.looking_up()) {
    wait_display(painter, dialog, left, right, cx, cy);
    return;
  }
  if (!dialog.description) {
    centred(painter, cx, cy + 4, i18n::tr("Paste a magnet link or choose a .torrent file, then Look up."),
            Role::text_muted);
    return;
  }
  // The list starts at the header's bottom line, so its top edge covers that line and no double
  // line shows.
  tree_list(painter, dialog, left, top + 20, right, bottom);
}

} // namespace tov::dialogs
