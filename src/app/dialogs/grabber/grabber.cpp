/*
 * Runs the link grabber window, from the links handed in to the downloads made of them.
 * show_grabber does one frame: it starts link checks, collects their outcomes and a picked folder,
 * and has grabber_ui draw the state; the answer then closes the window and may lead to
 * add_grabbed. GrabberState holds what lasts between frames, while display rows are rebuilt from
 * it and are only positions in its rows and packages. Keys, mouse and assistive technology all act
 * on that state, so a package opened by one of them shows its links at the next rebuild.
 */
#include "app/dialogs/grabber/grabber.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <imgui_internal.h>

#include "app/core/actions/add.hpp"
#include "app/core/actions/address_intake.hpp"
#include "app/core/actions/address_list.hpp"
#include "app/core/actions/link_check.hpp"
#include "app/core/actions/pickers.hpp"
#include "app/core/actions/queue_ops.hpp"
#include "app/core/actions/start.hpp"
#include "app/core/app/engine_settings.hpp"
#include "app/core/desktop/clipboard.hpp"
#include "app/dialogs/routine/util/utilities.hpp"
#include "app/host/frame_request.hpp"
#include "app/model/category_folder.hpp"
#include "app/model/category_lookup.hpp"
#include "app/winui/access.hpp"
#include "app/winui/button.hpp"
#include "app/winui/button_row.hpp"
#include "app/winui/check.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/icon.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/row_list.hpp"
#include "app/winui/scroll_bar.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "app/winui/type_ahead.hpp"
#include "engine/download/engine_context.hpp"
#include "i18n/i18n.hpp"
#include "i18n/number.hpp"
#include "i18n/placeholder.hpp"
#include "ipc/envelope.hpp"

namespace tov::dialogs {
namespace {

using grabber::DisplayRow;
using grabber::GrabberRow;
using grabber::GrabberState;
using grabber::RowCheck;
using winui::on_screen;
using winui::Rect;

using winui::k_key_down;
using winui::k_key_end;
using winui::k_key_home;
using winui::k_key_left;
using winui::k_key_right;
using winui::k_key_space;
using winui::k_key_up;
using winui::k_key_v;
// Drawing, mouse bands, the number of rows in view and the rectangles given to assistive
// technology all derive from this height. The offsets inside a row, such as y + 13 for its text,
// are constants that do not follow it.
constexpr float k_row_height = 18;
// The picker is started under this name and its answer is taken back by it, so both calls have to
// use the same one.
constexpr std::string_view k_grabber_picker = "grabber-folder";

// Offline and failed share the error colour; a kind not named here is drawn muted, as neither good
// nor bad news.
theme::Color check_colour(const RowCheck& check) {
  switch (check.kind) {
  case RowCheck::Kind::online:
    return winui::colour(theme::Role::success);
  case RowCheck::Kind::offline:
  case RowCheck::Kind::failed:
    return winui::colour(theme::Role::error);
  default:
    return winui::colour(theme::Role::text_muted);
  }
}

// Counts just the rows that grabber::shown lets through. One of them with an unknown size drops
// the total: sizes 5, 7 and unknown give three files and no sum, since 12 would read as the size
// of the whole package.
std::string package_summary(const GrabberState& state, std::size_t package) {
  std::size_t files = 0;
  std::uint64_t bytes = 0;
  bool every_size = true;
  for (const GrabberRow& row : state.rows)
    if (row.package == package && grabber::shown(state, row)) {
      ++files;
      if (row.size)
        bytes += *row.size;
      else
        every_size = false;
    }
  std::string count = i18n::tr_plural(files, "{n} file", "{n} files");
  if (!every_size)
    return "(" + count + ")";
  return "(" + count + ", " + size_text(bytes) + ")";
}

// Anything short of a full set ticks everything, and only a full set is cleared: 2 of 5 becomes 5,
// and 5 of 5 becomes 0. Rows that are not shown keep the tick they have.
void set_package_checks(GrabberState& state, std::size_t package) {
  const auto [checked, all] = grabber::package_counts(state, package);
  const bool on = checked < all;
  for (GrabberRow& row : state.rows)
    if (row.package == package && grabber::shown(state, row))
      row.checked = on;
}

// A display row's action: toggling a link, or a package's checks.
void toggle(GrabberState& state, const DisplayRow& row) {
  if (row.is_package)
    set_package_checks(state, row.index);
  else
    state.rows[row.index].checked = !state.rows[row.index].checked;
}

// Moves the focus first and then acts on the row it landed on, so Down and Space in one frame
// toggle the new row. Opening a package changes the state only; rows stays as it was built, so its
// indices hold to the end of the call.
void list_keys(GrabberState& state, const std::vector<DisplayRow>& rows, std::size_t in_view) {
  if (rows.empty())
    return;
  // rows.size() means that nothing is focused. Down or Up then goes to the first row, as it also
  // does when the list has shrunk past the old focus; otherwise both stop at the ends of the list.
  std::size_t at = state.view.focused.value_or(rows.size());
  const std::size_t last = rows.size() - 1;
  std::optional<std::size_t> to;
  if (winui::take_key_press(k_key_down))
    to = at >= rows.size() ? 0 : std::min(at + 1, last);
  if (winui::take_key_press(k_key_up))
    to = at >= rows.size() ? 0 : (at == 0 ? 0 : at - 1);
  if (winui::take_key_press(k_key_home))
    to = 0;
  if (winui::take_key_press(k_key_end))
    to = last;
  if (winui::take_key_press(winui::k_key_page_down))
    to = grabber::page_step(state.view.focused, state.view.first, in_view, rows.size(), true);
  if (winui::take_key_press(winui::k_key_page_up))
    to = grabber::page_step(state.view.focused, state.view.first, in_view, rows.size(), false);
  // A space typed within a search is part of it, not the toggle.
  const std::optional<std::string> search =
      winui::type_ahead_search(state.view.typed, winui::typed_this_frame(), ImGui::GetTime());
  if (search)
    to = grabber::typed_row(state, rows, *search);
  if (to) {
    state.view.focused = *to;
    state.view.scroll_to_focus = true;
  }
  // The focus can lie past the end once a collapsed package has shortened the list, and rows must
  // not be read there.
  if (!state.view.focused || *state.view.focused > last)
    return;
  const DisplayRow& row = rows[*state.view.focused];
  // The press is taken before the search is looked at, so a space that belongs to a search is used
  // up here as well; only the toggle is left out.
  if (winui::take_key_press(k_key_space) && !search)
    toggle(state, row);
  // The row's kind is tested first, so on a link Left and Right are not taken at all.
  if (row.is_package && winui::take_key_press(k_key_right))
    state.packages[row.index].expanded = true;
  if (row.is_package && winui::take_key_press(k_key_left))
    state.packages[row.index].expanded = false;
}

// The list and its rows as assistive technology reads them: a list named
// "Links", each display row an item with its place in the list.
void describe_links(GrabberState& state, const std::vector<DisplayRow>& rows, ImGuiID list_id, Rect rows_box,
                    bool focused) {
  // Has to agree with the count in links_list_ui. For the 258-pixel list that grabber_ui asks for,
  // that is (258 - 24) / 18 = 13 there and 235 / 18 = 13 here, both rounded down.
  const std::size_t in_view = std::max<std::size_t>(1, std::size_t(rows_box.height() / k_row_height));
  const auto [from, to] =
      winui::exposed_rows(rows.size(), state.view.first, std::min(rows.size(), state.view.first + in_view));
  // An id is the row's place hashed with the list's id, so it belongs to the position and not to
  // the link: when a package above collapses, the same id names another row.
  const auto row_id = [&](std::size_t at) { return ImHashData(&at, sizeof at, list_id); };
  winui::AccessNode list;
  list.id = list_id;
  list.role = winui::AccessRole::listbox;
  list.label = std::string(i18n::tr("Links"));
  list.focused = focused;
  list.rect = on_screen(rows_box);
  list.item_count = rows.size();
  // Named only when the focused row is among those described below, so the list does not point to
  // an item that has no node.
  if (state.view.focused && *state.view.focused >= from && *state.view.focused < to)
    list.active_descendant = row_id(*state.view.focused);
  winui::add_access_node(std::move(list));
  const winui::AccessParent in_list(list_id);
  for (std::size_t at = from; at < to; ++at) {
    const DisplayRow& row = rows[at];
    std::vector<std::string> parts;
    winui::AccessNode item;
    if (row.is_package) {
      parts = {state.packages[row.index].name, package_summary(state, row.index)};
      const auto [checked, all] = grabber::package_counts(state, row.index);
      // Clear is tested first, so a package with nothing counted, 0 of 0, reads as clear and not
      // as ticked.
      item.check = checked == 0    ? winui::AccessCheck::clear
                   : checked < all ? winui::AccessCheck::mixed
                                   : winui::AccessCheck::ticked;
      item.expanded = state.packages[row.index].expanded;
    } else {
      const GrabberRow& link = state.rows[row.index];
      parts = {link.file_name, link.size ? size_text(*link.size) : std::string(),
               std::string(grabber::check_text(link.check))};
      item.check = link.checked ? winui::AccessCheck::ticked : winui::AccessCheck::clear;
    }
    std::string label;
    // Empty parts are skipped, so a link of unknown size does not leave two commas in a row.
    for (const std::string& part : parts)
      if (!part.empty())
        label += (label.empty() ? "" : ", ") + part;
    item.id = row_id(at);
    item.role = winui::AccessRole::option;
    item.label = std::move(label);
    item.selected = state.view.focused == at;
    // Rows described but outside the view are drawn nowhere and get no rectangle. With first at 8,
    // row 10 lies (10 - 8) * 18 = 36 pixels below the top of the box.
    if (at >= state.view.first && at < state.view.first + in_view) {
      const float top = rows_box.top + float(at - state.view.first) * k_row_height;
      item.rect = on_screen({rows_box.left, top, rows_box.right, top + k_row_height});
    } else {
      item.offscreen = true;
    }
    item.index = at;
    item.item_count = rows.size();
    // Acts like a mouse click on the row: it moves the focus and leaves the tick alone. The list
    // takes the keyboard focus too, since list_keys runs only while the list holds it.
    if (winui::take_access_request(item.id, winui::AccessAction::click)) {
      state.view.focused = at;
      state.view.scroll_to_focus = true;
      ImGui::SetFocusID(list_id, ImGui::GetCurrentWindow());
    }
    winui::add_access_node(std::move(item));
  }
}

} // namespace

// A window already open is kept with its packages and edits, and the new links go into it. Folders
// and defaults are read from the app only when the state is first made, so a setting changed later
// does not reach an open window from here.
void open_grabber(app::App& app, DialogStates& states, std::vector<grabber::LinkEntry> links,
                  std::string_view source) {
  GrabberState* state = states.find<GrabberState>(k_grabber_name);
  if (!state) {
    GrabberState first;
    first.folders = {app.downloads_dir, app.settings.category_dirs};
    first.hide_web_pages = app.settings.grabber_hide_pages;
    first.default_delete_after = app.settings.extract_delete;
    state = &states.open(k_grabber_name, std::move(first));
  }
  // Compares the text exactly, so one address written in two ways counts as two. It holds app by
  // reference.
  const grabber::InList in_list = [&app](std::string_view address) {
    return std::ranges::any_of(app.items, [&](const model::Item& item) { return item.url == address; });
  };
  grabber::add_links(*state, links, source, in_list);
}

// Works from one set of rows, taken before any input is handled. Wheel, keys and scrolling to the
// focus move the view first; it is then clamped, and only after that are the rows drawn. What a
// key or click opens or closes therefore changes the list a frame later.
void links_list_ui(GrabberState& state, Rect rect) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto [left, top, right, bottom] = rect;
  const Rect screen = on_screen(rect);
  winui::fill_rect(painter, screen, winui::colour(theme::Role::field));
  painter.AddRect(ImVec2(screen.left + 0.5F, screen.top + 0.5F),
                  ImVec2(screen.right - 0.5F, screen.bottom - 0.5F),
                  winui::to_imgui(winui::colour(theme::Role::field_border)));
  const theme::Color ink = winui::colour(theme::Role::text);
  const theme::Color muted = winui::colour(theme::Role::text_muted);
  winui::fill_rect(painter, on_screen({left + 1, top + 20, right - 1, top + 21}),
                   winui::colour(theme::Role::group_line));
  winui::caption(painter, left + 26, top + 15, i18n::tr("Name"), ink);
  (void)winui::label_right(painter, right - 133, top + 15, i18n::tr("Size"), ink, right - 200);
  winui::caption(painter, right - 125, top + 15, i18n::tr("Status"), ink);

  const std::vector<DisplayRow> rows = grabber::display_rows(state);
  // Tests the links and not the display rows: when links exist but are all hidden, the list is
  // blank and has no hint. Returning here also leaves out the keys, the Tab stop and the
  // description for assistive technology.
  if (state.rows.empty()) {
    const std::string_view hint =
        i18n::tr("Paste links here (Ctrl+V), or send a page's links from the browser.");
    const float w = winui::layout_text(winui::dialog_font(), hint);
    winui::caption(painter, std::floor((left + right - w) / 2), std::floor((top + 22 + bottom) / 2 + 4), hint,
                   muted);
    return;
  }
  // The 24 pixels are the 22 above the first row and 2 at the foot. A row that fits only in part
  // is not counted, and a list too low for one row still counts as one.
  const std::size_t in_view = std::max<std::size_t>(1, std::size_t((bottom - top - 24) / k_row_height));
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  const bool over = screen.contains(mouse.x, mouse.y);
  if (over && ImGui::GetIO().MouseWheel != 0) {
    // A full notch moves three rows. Finer wheels send fractions, whose rest is kept: half a notch
    // up gives -1.5, so one row now and -0.5 left over; the next half makes -2, and the two
    // together come to three rows.
    state.view.wheel_rest += -ImGui::GetIO().MouseWheel * 3;
    const float whole = std::trunc(state.view.wheel_rest);
    state.view.wheel_rest -= whole;
    const long next = long(state.view.first) + long(whole);
    // With fewer rows than fit, the unsigned difference wraps and turns negative as a long, so the
    // upper bound becomes 0 and the clamp keeps a valid range.
    state.view.first = std::size_t(std::clamp<long>(next, 0, std::max<long>(0, long(rows.size() - in_view))));
  }
  // The keys are the list's while it holds the keyboard focus (a click in
  // it, or Tab), not while the pointer merely rests on it.
  const ImGuiID list_id = winui::child_id("row-list", "grabber-list");
  const bool focused_list = ImGui::GetCurrentContext()->NavId == list_id;
  if (focused_list && !state.text_focus)
    list_keys(state, rows, in_view);
  if (state.view.scroll_to_focus && state.view.focused) {
    // Scrolls just far enough: with 13 rows in view, a focus on row 20 below the view sets first
    // to 8, making it the last row shown. The flag is cleared so that the wheel can later move the
    // view away from the focus.
    const std::size_t at = *state.view.focused;
    if (at < state.view.first)
      state.view.first = at;
    else if (at >= state.view.first + in_view)
      state.view.first = at + 1 - in_view;
    state.view.scroll_to_focus = false;
  }
  // Links may have been hidden or packages collapsed since the last frame. With 30 rows and 13 in
  // view, first can be 17 at most; a larger one would leave blank space under the last row.
  state.view.first = std::min(state.view.first, rows.size() > in_view ? rows.size() - in_view : 0);

  const bool bar = rows.size() > in_view;
  const float rows_right = right - 1 - (bar ? winui::k_scroll_bar_width : 0);
  const float r = left + 1;
  for (std::size_t shown = 0; shown < in_view && state.view.first + shown < rows.size(); ++shown) {
    const std::size_t at = state.view.first + shown;
    const DisplayRow& row = rows[at];
    const float y = top + 22 + float(shown) * k_row_height;
    const Rect band = on_screen({r, y, rows_right, y + k_row_height});
    const bool hovered = band.contains(mouse.x, mouse.y);
    const bool focused = state.view.focused == at;
    if (focused)
      winui::fill_rect(
          painter, band,
          winui::colour(focused_list ? theme::Role::selection : theme::Role::selection_inactive));
    else if (hovered)
      winui::fill_rect(painter, band, winui::colour(theme::Role::highlight_hot));
    // The selected text colour goes only with the full selection fill, which needs the keyboard
    // focus on the list; on the inactive fill the row keeps its normal ink.
    const bool lit = focused && focused_list;
    const theme::Color row_ink = lit ? winui::colour(theme::Role::selection_text) : ink;
    bool clicked_box = false;
    if (row.is_package) {
      grabber::GrabberPackage& package = state.packages[row.index];
      const bool open = package.expanded;
      // The chevron: right when collapsed, down when expanded.
      const float cx = r + 10, cy = y + 5;
      const ImVec2 a = open ? ImVec2(cx, cy + 2) : ImVec2(cx + 1, cy);
      const ImVec2 b = open ? ImVec2(cx + 4, cy + 6) : ImVec2(cx + 5, cy + 4);
      const ImVec2 c = open ? ImVec2(cx + 8, cy + 2) : ImVec2(cx + 1, cy + 8);
      const Rect ca = on_screen({a.x, a.y, a.x, a.y}), cb = on_screen({b.x, b.y, b.x, b.y}),
                 cc = on_screen({c.x, c.y, c.x, c.y});
      painter.AddLine(ImVec2(ca.left, ca.top), ImVec2(cb.left, cb.top), winui::to_imgui(row_ink), 1.5F);
      painter.AddLine(ImVec2(cb.left, cb.top), ImVec2(cc.left, cc.top), winui::to_imgui(row_ink), 1.5F);
      const auto [checked, all] = grabber::package_counts(state, row.index);
      // The square works on a copy, so nothing written to it reaches the links; set_package_checks
      // decides instead. With 2 of 5 ticked the square shows a tick, and a click ticks all five.
      bool any = checked > 0;
      if (winui::check_square(r + 22, y + 2, any, package.name, "grabber-pkg", row.index)) {
        set_package_checks(state, row.index);
        clicked_box = true;
      }
      // The package's icon, and its name keeping its own direction.
      winui::icon(painter, winui::Themed{"cat-folder", "folder"}, r + 41, y + 1);
      const winui::LabelRect name = winui::label_fit_tip_hashed(
          painter, r + 61, y + 13, i18n::isolate_bidi(i18n::first_strong_isolate, package.name), row_ink,
          right - 265, {"grabber-pkg-name", row.index});
      // After the name as laid out (its painted rectangle is mirrored in a
      // right-to-left window).
      (void)winui::label_fit_tip_hashed(painter, r + 61 + name.rect.width() + 8, y + 13,
                                        package_summary(state, row.index), row_ink, rows_right - 8,
                                        {"grabber-pkg-what", row.index});
      const Rect arrow = on_screen({r + 6, y, r + 20, y + k_row_height});
      // The arrow's hit area is the full height of the row, larger than the lines drawn, and it
      // leaves the row's focus as it was.
      if (ImGui::IsMouseClicked(0) && arrow.contains(mouse.x, mouse.y)) {
        package.expanded = !package.expanded;
        clicked_box = true;
      }
    } else {
      GrabberRow& link = state.rows[row.index];
      clicked_box =
          winui::check_square(r + 40, y + 2, link.checked, link.file_name, "grabber-link", row.index);
      // The file type's icon, and the name keeping its own direction.
      winui::icon(painter, winui::file_type_of(link.file_name), r + 59, y + 1);
      winui::label_fit_tip_hashed(painter, r + 79, y + 13,
                                  i18n::isolate_bidi(i18n::first_strong_isolate, link.file_name), row_ink,
                                  right - 203, {"grabber-name", row.index});
      if (link.size)
        (void)winui::label_right(painter, right - 133, y + 13, size_text(*link.size), row_ink, right - 200);
      // The row ends before the scroll bar when one shows.
      winui::label_fit_tip_hashed(painter, right - 125, y + 13, grabber::check_text(link.check),
                                  lit ? row_ink : check_colour(link.check), rows_right - 6,
                                  {"grabber-state", row.index});
    }
    // A box or arrow has already used its click. Without clicked_box the same press would also
    // move the focus, and a double-click could change the row once more.
    if (hovered && !clicked_box && (ImGui::IsMouseClicked(0) || ImGui::IsMouseClicked(1))) {
      state.view.focused = at;
      ImGui::SetFocusID(list_id, ImGui::GetCurrentWindow());
      // ImGui reports the second press as a click and a double-click in the same frame, so this
      // test can sit inside the click's branch.
      if (ImGui::IsMouseDoubleClicked(0)) {
        if (row.is_package)
          state.packages[row.index].expanded = !state.packages[row.index].expanded;
        else
          toggle(state, row);
      }
    }
  }
  if (bar) {
    // The bar counts in rows, not pixels. A drag may end between two rows and is rounded, 4.6 to
    // 5, then held to the last full view. The rows above are already drawn, so they follow in the
    // next frame.
    float offset = float(state.view.first);
    if (winui::scrollbar(winui::child_id("grabber-list", "bar"),
                         on_screen({rows_right, top + 1, right - 1, bottom - 1}), true, float(rows.size()),
                         float(in_view), 1, offset))
      state.view.first = std::min(rows.size() - in_view, std::size_t(std::lround(offset)));
  }
  // The list itself is a Tab stop; it keeps the arrows for its rows.
  const Rect body = on_screen({left + 1, top + 1, right - 1, bottom - 1});
  const winui::Response list = winui::interact(body, list_id, true);
  winui::keep_keys(*ImGui::GetCurrentContext(), list, true, true, false);
  describe_links(state, rows, list_id, {r, top + 22, rows_right, bottom - 1}, focused_list);
  if (focused_list && winui::keyboard_in_use()) {
    // The ring goes round the focused row while it is in view. With no focus, or with it scrolled
    // away, the whole list gets the ring, so the keyboard's place stays visible.
    const std::optional<std::size_t> at = state.view.focused;
    if (at && *at >= state.view.first && *at < state.view.first + in_view) {
      const float y = top + 22 + float(*at - state.view.first) * k_row_height;
      winui::focus_ring(painter, on_screen({r, y, rows_right, y + k_row_height}), 0);
    } else {
      winui::focus_ring(painter, body, 0);
    }
  }
  // The package fields follow the focus, and a focused link selects the package it belongs to. The
  // bound is needed because the focus may lie past the end of a shortened list.
  if (state.view.focused && *state.view.focused < rows.size()) {
    const DisplayRow& row = rows[*state.view.focused];
    state.selected_package = row.is_package ? row.index : state.rows[row.index].package;
  }
}

// The order within the frame matters: paste and list come first, then the counts, then the fields
// of the package the list has just selected, and the bottom buttons last. Edits go straight into
// the state; the answer only says which button was pressed.
GrabberAnswer grabber_ui(GrabberState& state, float width, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  const theme::Color ink = winui::colour(theme::Role::text);
  const theme::Color faint = winui::colour(theme::Role::text_disabled);

  // Ctrl+V outside the package's fields pastes links into the list.
  if (!state.text_focus && ImGui::GetIO().KeyCtrl && winui::take_key_press(k_key_v))
    if (auto text = app::clipboard_text()) {
      // Handled before the list is drawn, so pasted links can show in the same frame. No in-list
      // test goes with them, unlike the links that open_grabber adds.
      std::vector<grabber::LinkEntry> links;
      for (const app::ListEntry& entry : app::find_addresses(*text))
        links.push_back(grabber::from_list_entry(entry));
      grabber::add_links(state, links, i18n::tr("Pasted"), nullptr);
    }

  (void)winui::label_fit_tip(painter, x + 11, y + 20,
                             i18n::format_named(i18n::tr("Source: {source}"), {{"source", state.source}}),
                             ink, x + 629, "grabber-source");
  links_list_ui(state, {x + 11, y + 30, x + 629, y + 288});
  (void)winui::check_box(x + 11, y + 299, state.hide_web_pages, i18n::tr("Hide web pages"), true);
  // Counted after the box above but before Check all and Uncheck all are handled, so this caption
  // follows those two buttons a frame later.
  const auto [checked, all] = grabber::counts(state);
  winui::caption(painter, x + 53 + winui::layout_text(winui::dialog_font(), i18n::tr("Hide web pages")),
                 y + 310,
                 i18n::format_named(i18n::tr("{n} of {total} selected"),
                                    {{"n", i18n::format_count(checked)}, {"total", i18n::format_count(all)}}),
                 ink);
  const winui::RowButton checks[] = {{"Check all"}, {"Uncheck all"}};
  const std::vector<winui::Response> check_row = winui::button_row(x, y + 296, 629, 0, checks);
  if (check_row[0].clicked)
    grabber::check_all(state, true);
  if (check_row[1].clicked)
    grabber::check_all(state, false);

  // Built anew because the list may have opened or closed a package, and the box may have hidden
  // links, since links_list_ui built its own.
  const std::vector<DisplayRow> rows = grabber::display_rows(state);
  const auto is_shown_package = [&](std::size_t p) {
    return std::ranges::find(rows, DisplayRow{true, p}) != rows.end();
  };
  // The selected package can drop out of the list when its links are hidden. The first one shown
  // then takes over, so the fields do not edit a package the user can't see.
  if (!is_shown_package(state.selected_package)) {
    auto first = std::ranges::find_if(rows, &DisplayRow::is_package);
    state.selected_package = first != rows.end() ? first->index : 0;
  }
  const bool has_package = is_shown_package(state.selected_package);
  // With no package shown, the disabled fields still need strings and flags to refer to. This one
  // is emptied each frame so that nothing stays in it.
  static grabber::GrabberPackage none;
  grabber::GrabberPackage& package = has_package ? state.packages[state.selected_package] : none;
  if (!has_package)
    none = {};

  const std::string_view group = i18n::tr("Package");
  winui::group_frame(painter, on_screen({x + 11, y + 330, x + 629, y + 436}),
                     std::pair{x + 18, x + 22 + winui::layout_text(winui::dialog_font(), group)});
  winui::caption(painter, x + 20, y + 334, group, has_package ? ink : faint);
  // Both fields start after the wider of the two captions, so they line up: 29 is the captions'
  // start at 21 plus a gap of 8. A 100-pixel caption gives 129, and one of 40 gives 69, raised to
  // 80.
  const float h = std::clamp(std::max(winui::layout_text(winui::dialog_font(), i18n::tr("Name:")),
                                      winui::layout_text(winui::dialog_font(), i18n::tr("Save to:"))) +
                                 29,
                             80.0F, 160.0F);
  // 348 is the caption's start at 340 plus the same gap: a 60-pixel caption puts the field at 408.
  // The limit of 470 leaves the field at least 151 pixels, and label_fit gets the space that
  // remains for a longer caption.
  const float p = std::min(winui::layout_text(winui::dialog_font(), i18n::tr("Password:")) + 348, 470.0F);
  const float b =
      std::max(73.0F, std::ceil(winui::layout_text(winui::dialog_font(), i18n::tr("Browse")) + 24));
  (void)winui::label_fit(painter, x + 21, y + 360, i18n::tr("Name:"), ink, x + h - 4);
  const winui::EditResponse name =
      winui::text_field(on_screen({x + h, y + 345, x + 328, y + 368}), package.name, has_package, false);
  (void)winui::label_fit(painter, x + 340, y + 360, i18n::tr("Password:"), ink, x + p - 4);
  const winui::EditResponse password =
      winui::text_field(on_screen({x + p, y + 345, x + 621, y + 368}), package.password, has_package, true);
  // Named for what it opens, not by its caption alone.
  winui::set_access_label(password.id, std::string(i18n::tr("Archive password")));
  winui::set_access_automation_id(password.id, "grabber-password");
  (void)winui::label_fit(painter, x + 21, y + 391, i18n::tr("Save to:"), ink, x + h - 4);
  const winui::EditResponse folder = winui::text_field(on_screen({x + h, y + 376, x + 621 - b - 8, y + 399}),
                                                       package.folder, has_package, false);
  // Says what an empty folder means, as add_grabbed treats a job without one. It is painted over
  // the field and so is left out while the field has the focus.
  if (has_package && package.folder.empty() && !folder.has_focus)
    (void)winui::label_fit_tip(painter, x + h + 5, y + 391, i18n::tr("Each file's category folder"),
                               winui::colour(theme::Role::text_muted), x + 621 - b - 12, "grabber-each");
  if (winui::button(on_screen({x + 621 - b, y + 377, x + 621, y + 398}), "Browse",
                    has_package ? winui::ButtonKind::normal : winui::ButtonKind::disabled, false)
          .clicked &&
      has_package) {
    // Only noted here; show_grabber starts the picker at its next call. The package is remembered
    // as well, because the selection may move on while the picker is open.
    state.browse_from = package.folder;
    state.browse_package = state.selected_package;
  }
  // The box writes straight into the package, so a change is found by comparing with the value
  // before it. The edited flags mark what the user chose, apart from values that were filled in.
  const bool extract_before = package.extract;
  (void)winui::check_box(x + 21, y + 411, package.extract, i18n::tr("Extract when done"), has_package);
  (void)winui::check_box(x + 63 + winui::layout_text(winui::dialog_font(), i18n::tr("Extract when done")),
                         y + 411, package.delete_after, i18n::tr("Delete archives after extracting"),
                         has_package && package.extract);
  if (has_package) {
    if (folder.changed)
      package.folder_edited = true;
    if (package.extract != extract_before)
      package.extract_edited = true;
  }
  // Read in the next frame, since Ctrl+V and the list's keys are handled before these fields are
  // drawn. Without it, typing a name could also move or toggle rows.
  state.text_focus = name.has_focus || password.has_focus || folder.has_focus;

  // Counted again, so that after Check all or Uncheck all the buttons below match the ticks in
  // this same frame.
  const auto [ticked, shown_rows] = grabber::counts(state);
  (void)shown_rows;
  const bool can_add = ticked > 0;
  const winui::RowButton bottom[] = {
      {"Add to queue", can_add ? winui::ButtonKind::normal : winui::ButtonKind::disabled},
      {"Start", can_add ? winui::ButtonKind::default_ : winui::ButtonKind::disabled},
      {"Cancel"},
  };
  const std::vector<winui::Response> answers = winui::button_row(x, y + 446, 629, 0, bottom);
  // With nothing ticked, Cancel is the only button that answers; the other two test can_add as
  // well as being drawn disabled.
  if (answers[2].clicked)
    return {GrabberAnswer::Kind::cancel};
  if (can_add && answers[1].clicked)
    return {GrabberAnswer::Kind::start};
  if (can_add && answers[0].clicked)
    return {GrabberAnswer::Kind::add_to_queue};
  return {};
}

// Makes one download of each file and returns the ids in the order they were added. A file whose
// address can't be parsed, or that finds no free name in its folder, is skipped without stopping
// the rest; a refusal by add_item stops everything after it.
std::vector<std::uint64_t> add_grabbed(app::App& app, const std::vector<grabber::GrabberPackageJob>& jobs,
                                       bool start) {
  // One above the highest id in use, so new packages don't merge with those already listed: ids 3
  // and 7 give 8, and a list without packages gives 1. A job uses up its id even when all its
  // files are skipped.
  std::uint64_t next_package = 1;
  for (const model::Item& item : app.items)
    if (item.package)
      next_package = std::max(next_package, item.package->id + 1);
  std::vector<std::uint64_t> ids;
  bool refused = false;
  for (const grabber::GrabberPackageJob& job : jobs) {
    if (refused)
      break;
    const std::uint64_t package_id = next_package++;
    for (const grabber::PackageFile& file : job.files) {
      auto address = url::Url::parse(file.link.url);
      if (!address)
        continue;
      const model::Category category = model::category_for_file(file.file_name);
      // A folder set on the package holds for all its files; without one each file goes to the
      // folder of its own category, so one package may be spread over several.
      const std::filesystem::path folder =
          !job.folder.empty()
              ? std::filesystem::path(job.folder)
              : model::category_folder(category, app.downloads_dir, app.settings.category_dirs);
      const std::optional<std::filesystem::path> dest = app::fit_free_name(app, folder, file.file_name);
      if (!dest)
        continue;
      // What the browser handed over goes with the download, as it does for
      // a link the browser sends alone.
      std::shared_ptr<const ipc::Envelope> request;
      // The request stays null for a plain link, so an envelope exists only when there is
      // something to carry.
      if (file.link.referer || file.link.cookies || file.link.user_agent || file.link.private_) {
        ipc::Envelope made;
        made.url = file.link.url;
        made.referer = file.link.referer;
        made.cookies = file.link.cookies;
        made.user_agent = file.link.user_agent;
        made.private_ = file.link.private_;
        request = std::make_shared<const ipc::Envelope>(std::move(made));
      }
      // The item gets the address without its password; the full address goes to
      // remember_typed_login once the item exists.
      const auto id = app::add_item(app, address->without_password().serialize(), *dest, category,
                                    std::move(request), app::AddSource::link_grabber);
      // A refusal (no id left, the list full) refuses the links after it
      // too; what was added before it is kept, saved and started.
      if (!id) {
        refused = true;
        break;
      }
      // A sign-in the link carries is the download's own, as at every door.
      app::remember_typed_login(app, *address, std::nullopt);
      // The id was handed out just above, so the item is in the list and find is used without a
      // test.
      model::Item& item = *app.find(*id);
      // The name, options and password of the package are copied onto each of its items; the
      // shared id is what ties them together.
      item.package = model::PackageTag{package_id, job.name, job.extract, job.delete_after, job.password};
      item.name_from_url = !file.size.has_value();
      if (file.size)
        item.size = file.size;
      // The first queue takes them all and has to exist. It is the one started below.
      app.queues.front().items.push_back(*id);
      ids.push_back(*id);
    }
  }
  app.list_dirty = true;
  // Done once, after the loop, so the whole batch is queued before any of it starts. If nothing
  // could be added, the queue is left as it was.
  if (start && !ids.empty())
    app::start_queue(app, 0);
  return ids;
}

void show_grabber(app::App& app, DialogWindows& windows, DialogStates& states) {
  GrabberState* state = states.find<GrabberState>(k_grabber_name);
  if (!state)
    return;
  // Without the setting or an engine no check starts, and the rows wait as they are.
  if (app.settings.grabber_check && app.engine)
    for (const std::size_t index : grabber::start_checks(*state)) {
      const GrabberRow& row = state->rows[index];
      // The check is given the referer, cookies and browser name that came with the link, since a
      // server may answer differently without them.
      ipc::Envelope context;
      context.referer = row.link.referer;
      context.cookies = row.link.cookies;
      context.user_agent = row.link.user_agent;
      auto [settings, headers] =
          app::engine_settings_for_address(app, row.address, std::nullopt, &context, false);
      settings = download::with_context(std::move(settings), app.engine);
      // The task gets the row's slot and address, not the row, so it does not depend on where the
      // row lies while it runs. collect_outcomes picks the answer up from the state.
      app.engine->runtime().detach(app::link_check_task(row.address, std::move(headers), std::move(settings),
                                                        row.check_slot, app.wake));
    }
  // A probe wakes the window when it ends; the look every 250 ms keeps the
  // rows moving should a wake be missed while probes still run.
  if (grabber::collect_outcomes(*state))
    winui::request_frame_within(std::chrono::milliseconds(250));
  // The folder picker runs on a worker; a picked folder is the package's.
  if (auto from = std::exchange(state->browse_from, std::nullopt))
    app::start_picker(app, k_grabber_picker, app::untitled_folder_request(*from));
  // The index is tested again because the answer comes in a later frame than the request. It
  // counts as an edit, like typing in the field.
  if (auto picked = app::take_picked_path(app, k_grabber_picker))
    if (state->browse_package && *state->browse_package < state->packages.size()) {
      grabber::GrabberPackage& package = state->packages[*state->browse_package];
      package.folder = picked->string();
      package.folder_edited = true;
    }
  const GrabberAnswer answer =
      show_dialog_window(windows, grabber_window(),
                         [state](float width, float x, float y) { return grabber_ui(*state, width, x, y); });
  if (answer.is_none())
    return;
  // Closing removes the state from states, so the pointer must not be used after this.
  if (answer.kind == GrabberAnswer::Kind::cancel) {
    states.close(k_grabber_name);
    return;
  }
  // The jobs are made before the close, since they are built from the state that the close
  // removes.
  const std::vector<grabber::GrabberPackageJob> jobs = grabber::package_jobs(*state);
  states.close(k_grabber_name);
  (void)add_grabbed(app, jobs, answer.kind == GrabberAnswer::Kind::start);
}

} // namespace tov::dialogs
