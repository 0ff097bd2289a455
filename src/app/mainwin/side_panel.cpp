/*
 * Draws the categories panel for one frame and carries out at most one user action on it.
 * draw_side_panel settles the width, paints caption, close button and splitter, builds the rows
 * afresh, clamps the scroll, then paints and hit-tests the visible rows. Pointer, keyboard and
 * assistive technology all compete to fill one pending action, where the first found wins, and it
 * is applied only after everything is drawn. Opening or closing a branch happens in place, while a
 * view change, hiding the panel and a menu are handed back in the result. Geometry is kept in
 * logical coordinates and mirrored at the moment of painting or hit-testing.
 */
#include "app/mainwin/side_panel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <imgui_internal.h>

#include "app/icons/themeicons.hpp"
#include "app/mainwin/tree_glyphs.hpp"
#include "app/winui/access.hpp"
#include "app/winui/button.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/image_painter.hpp"
#include "app/winui/item.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/menu.hpp"
#include "app/winui/menu_icon.hpp"
#include "app/winui/scroll_bar.hpp"
#include "app/winui/text.hpp"
#include "i18n/i18n.hpp"

namespace tov::main_window {
namespace {

using theme::Role;
using winui::colour;
using winui::Rect;

using winui::k_key_down;
using winui::k_key_end;
using winui::k_key_f10;
using winui::k_key_home;
using winui::k_key_left;
using winui::k_key_menu;
using winui::k_key_right;
using winui::k_key_tab;
using winui::k_key_up;

// A logical rectangle where it is painted and hit-tested.
Rect panel_placed(Rect r) {
  // The edges swap as they are reflected, so left stays less than right. With an axis value of
  // 800, a rectangle from 10 to 50 becomes 750 to 790.
  if (auto a = winui::mirror_axis())
    return {*a - r.right, r.top, *a - r.left, r.bottom};
  return r;
}
// A pointer x in logical terms.
float logical_x(float x) {
  // The same reflection as panel_placed, and its own inverse: 750 goes back to 50. Pointer
  // positions have to pass through here before they are compared with logical positions.
  if (auto a = winui::mirror_axis())
    return *a - x;
  return x;
}

// Four strips one point wide, all inside `r`. The rectangle must already be placed; nothing is
// mirrored here.
void outline(ImDrawList& painter, Rect r, theme::Color c) {
  winui::fill_rect(painter, {r.left, r.top, r.right, r.top + 1}, c);
  winui::fill_rect(painter, {r.left, r.bottom - 1, r.right, r.bottom}, c);
  winui::fill_rect(painter, {r.left, r.top, r.left + 1, r.bottom}, c);
  winui::fill_rect(painter, {r.right - 1, r.top, r.right, r.bottom}, c);
}

std::string count_text(const TreeNode& node) {
  return node.has_count ? chrome::count_in_parens(node.count) : std::string();
}

void badge(ImDrawList& painter, const std::string& name, float icon_x, float top) {
  // A 9-point square over the lower right part of the icon, in logical terms. It is mirrored as a
  // whole, so in a right-to-left panel it moves to the lower left.
  const Rect box = panel_placed({icon_x + 7, top + 7, icon_x + 16, top + 16});
  if (name == "tick") {
    winui::DrawListPainter surface(painter);
    // When the themed icon cannot be painted, the code goes on to look the same name up among the
    // menu icons; a name not found there either paints nothing.
    if (themeicons::paint_icon(surface, "misc-emblem-ok", {box.left, box.top, box.right, box.bottom}))
      return;
  }
  if (const themeicons::ImageSource* image = chrome::menu_icon_uri(name))
    chrome::paint_menu_icon(painter, *image, box);
}

// The dotted connector lines of the classic tree.
void connectors(ImDrawList& painter, const std::vector<TreeNode>& nodes, float x0, float y0,
                float offset_rows) {
  const theme::Color c = colour(Role::tree_lines);
  // The scroll offset counts rows, not points: with an offset of 2, row 5 is painted three rows
  // below y0.
  auto row_top = [&](std::size_t i) { return y0 + k_tree_row * (static_cast<float>(i) - offset_rows); };
  auto dotted_v = [&](float x, float from, float to) {
    for (float y = from; y <= to; ++y)
      if (static_cast<long>(std::lround(y - y0)) % 2 == 0)
        winui::pixel(painter, x, y, c);
  };
  auto dotted_h = [&](float from, float to, float y) {
    if (static_cast<long>(std::lround(y - y0)) % 2 != 0)
      return;
    for (float x = from; x <= to; x += 2)
      winui::pixel(painter, x, y, c);
  };
  // The trunk line runs between the first and the last top-level row, passing any child rows in
  // between. Both are set together, so testing `first` is enough.
  std::optional<std::size_t> first, last;
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].level == 0) {
      if (!first)
        first = i;
      last = i;
    }
  if (first)
    dotted_v(x0 + 19, row_top(*first) + 8, row_top(*last) + 8);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const float top = row_top(i);
    if (nodes[i].level == 0) {
      dotted_h(x0 + 19, x0 + 29, top + 8);
      continue;
    }
    dotted_h(x0 + 38, x0 + 48, top + 8);
    // A child with another child below it carries its line on to the next row; the last one stops
    // at its middle, 8 points down, and so forms the corner.
    const bool next_child = i + 1 < nodes.size() && nodes[i + 1].level == 1;
    dotted_v(x0 + 38, top, next_child ? top + 15 : top + 8);
  }
}

enum class ActionKind : std::uint8_t { select, toggle, hide, menu };
// `row` is an index into the node list of the same frame and means nothing after it, because the
// list is rebuilt. x and y are logical and are used by menus alone.
struct Action {
  ActionKind kind = ActionKind::select;
  std::size_t row = 0;
  float x = 0;
  float y = 0;
  TreeTarget target{}; // of a menu
};

// The rows Up, Down, Home and End move over: every row but the header.
std::vector<std::size_t> key_rows(const std::vector<TreeNode>& nodes) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (!nodes[i].target.is_header())
      out.push_back(i);
  return out;
}

// Gives 0 both when no row is selected and when the list is empty, so callers check for an empty
// list before they index with it, and check `selected` where it matters.
std::size_t selected_row(const std::vector<TreeNode>& nodes) {
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].selected)
      return i;
  return 0;
}

// Needs a list that is not empty, since it reads the current node. With selectable rows 1, 2 and 4
// and row 2 current, Down gives 4, Up gives 1 and End gives 4. Up and Down at the ends, or from a
// row that is not selectable, give no action, but Home and End still work from such a row.
std::optional<Action> keyboard_action(const std::vector<TreeNode>& nodes, bool rtl) {
  const std::vector<std::size_t> rows = key_rows(nodes);
  const std::size_t current = selected_row(nodes);
  const auto at = std::ranges::find(rows, current);
  auto select = [&](std::size_t row) { return Action{ActionKind::select, row}; };
  if (winui::take_key_press(k_key_down)) {
    if (at != rows.end() && at + 1 != rows.end())
      return select(*(at + 1));
    return std::nullopt;
  }
  if (winui::take_key_press(k_key_up)) {
    if (at != rows.end() && at != rows.begin())
      return select(*(at - 1));
    return std::nullopt;
  }
  if (winui::take_key_press(k_key_home))
    return rows.empty() || rows.front() == current ? std::nullopt : std::optional(select(rows.front()));
  if (winui::take_key_press(k_key_end))
    return rows.empty() || rows.back() == current ? std::nullopt : std::optional(select(rows.back()));
  // In a right-to-left panel the branches open towards the left, so the two arrow keys trade
  // places.
  const int open_key = rtl ? k_key_left : k_key_right;
  const int close_key = rtl ? k_key_right : k_key_left;
  const TreeNode& node = nodes[current];
  // The state is tested before the key, so an arrow that would change nothing on this row is not
  // taken.
  if (node.expand == Expand::closed && winui::take_key_press(open_key))
    return Action{ActionKind::toggle, current};
  if (node.expand == Expand::open && winui::take_key_press(close_key))
    return Action{ActionKind::toggle, current};
  return std::nullopt;
}

// Shift is deliberately not among the tested keys, so Shift+Tab switches the focus just as Tab
// does.
bool modifier_free() {
  const ImGuiIO& io = ImGui::GetIO();
  return !io.KeyCtrl && !io.KeyAlt && !io.KeySuper;
}

} // namespace

float tree_row_width(const TreeNode& node) {
  const winui::Font font = winui::dialog_font();
  // The offsets match where draw_side_panel puts the label, 51 or 70 points from the content edge,
  // less the 8 points at which the tree begins. A top-level row with a 60-point label and a
  // 20-point count takes 43 + 60 + 5 + 5 + 20 = 133.
  float w = winui::layout_text(font, i18n::tr(node.label)) + (node.level == 0 ? 43.0F : 62.0F) + 5;
  if (node.has_count)
    w += 5 + winui::layout_text(font, count_text(node));
  return w;
}

float tree_width(float panel_width) {
  // The tree keeps 2 points clear of the panel's left edge and 3 of its right edge.
  return panel_width - 5;
}

SidePanelResult draw_side_panel(app::App& app, SidePanelState& state, const winui::Rect& area) {
  // Done before anything reads the state, and again after the frame's action, because the splitter
  // and the branch toggles can change things in between.
  sync_side_panel_settings(app, state);
  const float content_left = area.left - 6;
  SidePanelResult result;
  result.list_left = content_left + 6;
  // With the panel hidden the list starts right at the area's left edge, and nothing is drawn or
  // hit-tested.
  if (!app.categories_panel_shown)
    return result;

  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const bool rtl = winui::mirror_axis().has_value();
  // The window's body is the content: its width bounds the panel's.
  const float content_width = ImGui::GetWindowWidth() - content_left;
  const float width = panel_width(app.settings.categories_width, content_width);
  const winui::Rect panel{area.left, area.top, area.left + width, area.bottom};
  // This is 4 points past the panel's right edge, exactly where the splitter ends.
  result.list_left = content_left + width + 10;
  const winui::Font font = winui::dialog_font();

  // Frame, caption and close button.
  outline(painter, panel_placed(panel), colour(Role::tree_frame));
  const float line_y = panel.top + 18;
  winui::fill_rect(painter, panel_placed({panel.left, line_y, panel.right - 1, line_y + 1}),
                   colour(Role::tree_frame));
  (void)winui::label_fit_tip(painter, content_left + 12, panel.top + 13, i18n::tr("Categories"),
                             colour(Role::menu_text), panel.right - 21, "categories-caption");

  // Filled by the first source that has something to report. The close button comes first, and
  // each later source checks that this is still empty.
  std::optional<Action> action;
  const winui::Rect close_rect{panel.right - 19, panel.top + 2, panel.right - 3, panel.top + 17};
  {
    const winui::Rect hit = panel_placed(close_rect);
    const winui::Response close =
        winui::interact(hit, winui::widget_id_at("tree-close", hit), true, winui::TabStop::no);
    if (close.hovered || close.held) {
      const float r = std::clamp(std::round(winui::size(theme::Size::radius_part)), 0.0F, 255.0F);
      const theme::Color fill = colour(close.held ? Role::subtle_pressed : Role::subtle_hot);
      painter.AddRectFilled(ImVec2(hit.left, hit.top), ImVec2(hit.right, hit.bottom), winui::to_imgui(fill),
                            r);
    }
    (void)winui::paint_text(painter, {"arial-bold", winui::size(theme::Size::font_ui_bold)}, panel.right - 15,
                            panel.top + 13, i18n::tr("x"), colour(Role::menu_text));
    winui::widget_info(close, winui::AccessRole::button, i18n::tr("Close"), true, std::nullopt);
    if (close.hovered)
      winui::text_tooltip(i18n::tr("Close"));
    if (close.clicked)
      action = Action{ActionKind::hide};
  }

  // The splitter.
  {
    const winui::Rect split = panel_placed({panel.right, panel.top, panel.right + 4, panel.bottom});
    const ImGuiID id = ImGui::GetID("tree-splitter");
    const ImRect bb(split.left, split.top, split.right, split.bottom);
    winui::add_item(bb, id);
    bool hovered = false, held = false;
    ImGui::ButtonBehavior(bb, id, &hovered, &held,
                          ImGuiButtonFlags_PressedOnClick | ImGuiButtonFlags_NoNavFocus);
    if (hovered || held)
      ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    if (held && ImGui::IsMousePosValid()) {
      // The 6 leads from the content edge to the panel, and the 2 keeps the pointer on the middle
      // of the 4-point splitter. With the panel starting at 6, a pointer at 208 asks for a width
      // of 200. A negative wish is raised to 0 before the unsigned cast, and the new width shows
      // from the next frame, as this one has already been laid out.
      const float wanted = std::round(logical_x(g.IO.MousePos.x) - content_left - 6 - 2);
      app.settings.categories_width = static_cast<std::uint32_t>(
          panel_width(static_cast<std::uint32_t>(std::max(wanted, 0.0F)), content_width));
      state.dragging = true;
    } else if (state.dragging) {
      // Reached once, on the first frame after the drag, so the list is marked changed when the
      // width has settled and not for each step of the drag.
      state.dragging = false;
      app.list_dirty = true;
    }
  }

  // The tree area, its content and scroll bars.
  const winui::Rect tree{content_left + 8, line_y, content_left + 8 + tree_width(width), panel.bottom - 4};
  winui::fill_rect(painter, panel_placed(tree), colour(Role::tree));
  // A download finishes, is added or goes only with a change of the list.
  const std::uint64_t changes = app.list_dirty.count(), length = app.items.size();
  // Counting the finished downloads is repeated only when the list's change counter or its length
  // differs from the stored pair; the third element holds the count itself.
  if (!state.finished_at || (*state.finished_at)[0] != changes || (*state.finished_at)[1] != length)
    state.finished_at = std::array{changes, length, finished_count(app)};
  std::vector<TreeNode> nodes = tree_nodes(app, (*state.finished_at)[2]);
  const float content_h = static_cast<float>(nodes.size()) * k_tree_row;
  float content_w = 0;
  // Every row is measured, including those scrolled out of view, so the horizontal range does not
  // change while scrolling vertically.
  for (const auto& node : nodes)
    content_w = std::max(content_w, tree_row_width(node));
  content_w = std::ceil(content_w);
  const float bar = winui::k_scroll_bar_width;
  // Each bar takes room from the other direction, so the need is worked out twice. Take a tree of
  // 200 by 160, a bar 16 wide and content of 210 by 150: at first only the horizontal bar is
  // needed, but it leaves a height of 144, so the vertical one is needed as well.
  const bool v1 = content_h > tree.height();
  const bool h1 = content_w > tree.width() - (v1 ? bar : 0);
  const bool need_v = content_h > tree.height() - (h1 ? bar : 0);
  const bool need_h = content_w > tree.width() - (need_v ? bar : 0);
  const winui::Rect view{tree.left, tree.top, tree.right - (need_v ? bar : 0),
                         tree.bottom - (need_h ? bar : 0)};
  // Counts whole rows, and at least one, so that paging and the scroll limits still work in a
  // panel lower than a single row.
  const float visible_rows = std::max(std::floor(view.height() / k_tree_row), 1.0F);
  // Clamped every frame, since closing a branch or enlarging the window can leave the old offset
  // past the end. scroll_y counts rows and scroll_x points: with 30 rows of which 12 are visible,
  // scroll_y ends at 18.
  state.scroll_y = std::round(
      std::clamp(state.scroll_y, 0.0F, std::max(static_cast<float>(nodes.size()) - visible_rows, 0.0F)));
  state.scroll_x = std::round(std::clamp(state.scroll_x, 0.0F, std::max(content_w - view.width(), 0.0F)));

  const winui::Rect placed_view = panel_placed(view);
  // Tests the whole tree area, bars included, so the wheel also works while the pointer is over a
  // scroll bar.
  const bool over_tree = ImGui::IsWindowHovered() && ImGui::IsMousePosValid() &&
                         panel_placed(tree).contains(g.IO.MousePos.x, g.IO.MousePos.y);
  if (over_tree) {
    const float lines = winui::wheel_scroll(k_tree_row, visible_rows);
    if (lines != 0)
      state.scroll_y += lines;
    if (g.IO.MouseWheelH != 0)
      state.scroll_x -= g.IO.MouseWheelH;
    // The wheel may have pushed the offsets out of range, and the row positions below are derived
    // from them, so they are clamped again first.
    state.scroll_y = std::round(
        std::clamp(state.scroll_y, 0.0F, std::max(static_cast<float>(nodes.size()) - visible_rows, 0.0F)));
    state.scroll_x = std::round(std::clamp(state.scroll_x, 0.0F, std::max(content_w - view.width(), 0.0F)));
  }

  // Horizontal scrolling is built into x0, from which the offsets inside a row are counted.
  // Vertical scrolling is not in y0; it enters through each row's index.
  const float x0 = content_left - state.scroll_x;
  const float y0 = tree.top;
  const bool chevrons = winui::theme_palette().tree_chevrons;
  const ImGuiID tree_id = ImGui::GetID("tree-area");
  // Set only for a selected row that is drawn in this frame, so the menu key does nothing while
  // the selection is scrolled out of view.
  std::optional<std::size_t> key_menu_row;
  bool row_took_secondary = false;
  painter.PushClipRect(ImVec2(placed_view.left, placed_view.top),
                       ImVec2(placed_view.right, placed_view.bottom), true);
  // Painted before the rows, so that selection, expanders and icons cover the lines where they
  // meet.
  connectors(painter, nodes, x0, y0, state.scroll_y);
  {
    winui::AccessParent parent(tree_id);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const TreeNode& node = nodes[i];
      const float top = y0 + k_tree_row * (static_cast<float>(i) - state.scroll_y);
      // Rows wholly outside the view get no hit area and no accessibility node, so they cannot be
      // clicked or reached there either.
      if (top + k_tree_row <= view.top || top >= view.bottom)
        continue;
      const std::string label = std::string(i18n::tr(node.label));
      const std::string count = count_text(node);
      const float label_x = x0 + (node.level == 0 ? 51.0F : 70.0F);
      const float label_w = winui::layout_text(font, label);
      if (node.selected)
        winui::fill_rect(painter, panel_placed({label_x - 2, top, label_x + label_w + 1, top + 15}),
                         colour(Role::selection_inactive));
      if (node.expand != Expand::leaf)
        paint_expander(painter, x0, top, node.expand == Expand::open, chevrons);
      const float icon_x = x0 + (node.level == 0 ? 30.0F : 49.0F);
      winui::icon(painter, node.icon, icon_x, top);
      if (node.badge)
        badge(painter, *node.badge, icon_x, top);
      (void)winui::paint_text(painter, font, label_x, top + 11, label, colour(Role::menu_text));
      if (state.focused && node.selected)
        winui::focus_ring(painter, panel_placed({label_x - 3, top, label_x + label_w + 3, top + 16}),
                          winui::size(theme::Size::radius));
      if (node.has_count)
        (void)winui::paint_text(painter, font, label_x + label_w + 5, top + 11, count,
                                colour(Role::text_muted));

      // Pointer, keyboard activation and assistive technology.
      winui::Rect hit = panel_placed({tree.left, top, tree.right, top + k_tree_row});
      // A row cut by the view's edge responds only in its visible part; otherwise it would take
      // clicks meant for the horizontal scroll bar below it.
      hit.top = std::max(hit.top, view.top);
      hit.bottom = std::min(hit.bottom, view.bottom);
      char key[32];
      // The name is built from the row's position, so ids belong to places in the list and not to
      // categories. Eight letters, at most 20 digits and the terminator fit the 32 bytes.
      std::snprintf(key, sizeof key, "tree-row%zu", i);
      const ImGuiID id = ImGui::GetID(key);
      const ImRect bb(hit.left, hit.top, hit.right, hit.bottom);
      winui::add_item(bb, id, nullptr, ImGuiItemFlags_NoTabStop);
      bool hovered = false, held = false;
      const bool clicked = ImGui::ButtonBehavior(bb, id, &hovered, &held, ImGuiButtonFlags_NoNavFocus);
      winui::AccessNode access;
      access.id = id;
      access.role = winui::AccessRole::treeitem;
      access.label = node.has_count ? label + " " + count : label;
      access.selected = node.selected;
      if (node.expand != Expand::leaf)
        access.expanded = node.expand == Expand::open;
      access.level = node.level + 1;
      access.context_menu = true;
      access.rect = hit;
      winui::add_access_node(std::move(access));
      const bool has_children = node.expand != Expand::leaf;
      if (!action && has_children) {
        // Only the request that fits the present state is looked for, so asking an open branch to
        // expand does not close it.
        const auto request =
            node.expand == Expand::closed ? winui::AccessAction::expand : winui::AccessAction::collapse;
        if (winui::take_access_request(id, request))
          action = Action{ActionKind::toggle, i};
      }
      if (!action && winui::take_access_request(id, winui::AccessAction::click))
        action = Action{ActionKind::select, i};
      if (!action && winui::take_access_request(id, winui::AccessAction::show_context_menu))
        action = Action{ActionKind::menu, i, tree.left + 24, top + k_tree_row, node.target};
      const float px = logical_x(g.IO.MousePos.x);
      // The 15 points around the expander, in logical terms, so the test also holds when the panel
      // is mirrored. A click there toggles a branch; elsewhere on the row it selects.
      const bool on_expander = px >= x0 + 11 && px < x0 + 26;
      if (!action && clicked)
        action = Action{has_children && on_expander ? ActionKind::toggle : ActionKind::select, i};
      // The expander is left out because single clicks on it toggle already.
      if (!action && hovered && has_children && !on_expander && ImGui::IsMouseDoubleClicked(0))
        action = Action{ActionKind::toggle, i};
      if (!action && hovered && ImGui::IsMouseClicked(1)) {
        action = Action{ActionKind::menu, i, px, g.IO.MousePos.y, node.target};
        row_took_secondary = true;
      }
      if (node.selected)
        key_menu_row = i;
    }
  }
  // Must come before the scroll bars are drawn: they lie outside the view and would be clipped
  // away.
  painter.PopClipRect();
  // Tab moves the focus between the panel and the list, never onto its bars.
  ImGui::PushItemFlag(ImGuiItemFlags_NoTabStop, true);
  if (need_v) {
    // The vertical bar works in rows with a step of 1, the horizontal one in points with a step of
    // one row height. The rows are already painted, so a moved bar shows its effect in the next
    // frame.
    float offset = state.scroll_y;
    if (winui::scrollbar(ImGui::GetID("tree-v"),
                         panel_placed({view.right, tree.top, tree.right, view.bottom}), true,
                         static_cast<float>(nodes.size()), visible_rows, 1, offset))
      state.scroll_y = std::round(offset);
  }
  if (need_h) {
    float offset = state.scroll_x;
    if (winui::scrollbar(ImGui::GetID("tree-h"),
                         panel_placed({tree.left, view.bottom, view.right, tree.bottom}), false, content_w,
                         view.width(), k_tree_row, offset))
      state.scroll_x = std::round(offset);
  }
  ImGui::PopItemFlag();
  if (need_v && need_h)
    winui::fill_rect(painter, panel_placed({view.right, view.bottom, tree.right, tree.bottom}),
                     colour(Role::scroll_corner));

  // The tree as a whole: a secondary click no row took opens the menu of the
  // first selected row.
  {
    winui::AccessNode access;
    access.id = tree_id;
    access.role = winui::AccessRole::tree;
    access.label = std::string(i18n::tr("Categories"));
    access.rect = panel_placed(tree);
    winui::add_access_node(std::move(access));
    // Covers the empty space below the last row and the scroll bars. The flag keeps a click
    // already taken by a row from being handled a second time.
    if (!action && !row_took_secondary && over_tree && ImGui::IsMouseClicked(1)) {
      const std::size_t first = selected_row(nodes);
      // selected_row also gives 0 when nothing is selected, so the row is checked before a menu is
      // opened for it.
      if (!nodes.empty() && nodes[first].selected)
        action =
            Action{ActionKind::menu, first, logical_x(g.IO.MousePos.x), g.IO.MousePos.y, nodes[first].target};
    }
  }

  // Keys: only with no menu open and no other widget holding the focus.
  // NOTE: the toolkit names a control for the window's navigation when the
  // window gets the focus; that is no focus the user gave, so a NavId
  // counts only while its cue shows (set by Tab or a key).
  const bool others_focused =
      g.IO.WantTextInput || g.ActiveId != 0 || (g.NavId != 0 && !g.NavDisableHighlight);
  if (!state.menus_open && !others_focused && modifier_free()) {
    if (winui::take_key_press(k_key_tab)) {
      result.close_popups = true;
      // Tab pressed in the panel hands the focus to the list; pressed elsewhere it brings the
      // focus here. The old state has to be read before it is flipped.
      if (state.focused)
        result.list_takes_focus = true;
      state.focused = !state.focused;
    } else if (state.focused && !action && !nodes.empty()) {
      action = keyboard_action(nodes, rtl);
    }
  }
  if (state.focused && !action && key_menu_row) {
    // Shift is tested first, so that F10 alone is not taken here.
    const bool shift_f10 = g.IO.KeyShift && winui::take_key_press(k_key_f10);
    if (shift_f10 || winui::take_key_press(k_key_menu)) {
      // Worked out again from the current offset, which a scroll bar may have moved since the rows
      // were painted.
      const float top = y0 + k_tree_row * (static_cast<float>(*key_menu_row) - state.scroll_y);
      action = Action{ActionKind::menu, *key_menu_row, tree.left + 24, top + k_tree_row,
                      nodes[*key_menu_row].target};
    }
  }

  // The one action of the frame.
  if (action) {
    // Acting on the panel gives it the focus, which also withdraws a handover to the list that Tab
    // asked for in the same frame.
    state.focused = true;
    result.list_takes_focus = false;
    // Clears the toolkit's own navigation target, which could otherwise count as another focused
    // widget and keep the panel's keys from working.
    if (g.NavId != 0)
      g.NavId = 0;
    switch (action->kind) {
    case ActionKind::select: {
      const TreeNode& node = nodes[action->row];
      // Choosing a header opens or closes its branch. The view is dereferenced only for the other
      // rows.
      if (node.target.is_header())
        toggle_branch(app, node.branch);
      else
        result.command = app::command::ShowView{*node.target.view};
      break;
    }
    case ActionKind::toggle:
      toggle_branch(app, nodes[action->row].branch);
      break;
    case ActionKind::hide:
      // The panel does not hide itself: it hands the command back and stays drawn for the rest of
      // this frame.
      result.command = app::command::ToggleCategories{};
      break;
    case ActionKind::menu: {
      // Back to the window's points: the popup mirrors its own place.
      float x = action->x;
      if (auto a = winui::mirror_axis())
        x = *a - x;
      result.menu = TreeMenuRequest{action->target, x, action->y};
      break;
    }
    }
  }
  sync_side_panel_settings(app, state);
  return result;
}

} // namespace tov::main_window
