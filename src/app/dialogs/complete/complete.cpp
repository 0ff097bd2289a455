/*
 * Draws the "Download complete" windows and carries out the button pressed in them. Two tables of
 * positions, classic and design, feed one body, `complete_body`, which draws everything and
 * returns at most one answer per frame. `show_complete` runs that body for each open state and
 * acts on the answer. Open is the one action that finishes later: its result arrives through a
 * slot kept in the state, and a later frame reads it and closes the window or leaves it. The other
 * buttons close the window at once, while dragging the file out keeps it.
 */
#include "app/dialogs/complete/complete.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "app/core/app/asks.hpp"
#include "app/core/desktop/open_told.hpp"
#include "app/dialogs/open_with/open_with.hpp"
#include "app/dialogs/routine/util/utilities.hpp"
#include "app/host/fonts.hpp"
#include "app/host/viewport.hpp"
#include "app/icons/fileicons.hpp"
#include "app/model/profile_folder.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/icon.hpp"
#include "app/winui/image_painter.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/readonly.hpp"
#include "app/winui/rows.hpp"
#include "app/winui/text.hpp"
#include "base/log.hpp"
#include "i18n/i18n.hpp"
#include "i18n/number.hpp"
#include "i18n/placeholder.hpp"

namespace tov::dialogs {
namespace {

using winui::on_screen;
using winui::Rect;

// Where each part of the window goes, in points from the body's top-left corner; `complete_body`
// adds x and y. `design` also selects how some parts are drawn, not only where. `notes_limit` is
// the x position at which the notes must end, not a width.
struct CompleteLayout {
  bool design;
  ImVec2 size;
  ImVec2 icon;
  ImVec2 title;
  ImVec2 size_line;
  ImVec2 notes;
  float notes_limit;
  ImVec2 address_label;
  Rect address;
  ImVec2 saved_label;
  Rect saved;
  float buttons_y;
  float button_h;
  ImVec2 check;
  Rect drag; // the drag-out handle
};

// The values are given by position, so they must stay in the order of the struct's fields. The
// buttons run from 157 to 178, and the check box and the drag handle stand below them within the
// 215 points of height.
CompleteLayout classic_complete_layout() {
  return {false,
          k_complete_size,
          {10, 11},
          {51, 21},
          {51, 34},
          {51, 52},
          444,
          {11, 72},
          {11, 78, 445, 101},
          {11, 117},
          {11, 124, 445, 147},
          157,
          21,
          {24, 191},
          {414, 187, 441, 207}};
}

// The same order of fields for the larger window. The buttons (244 to 278), the check box and the
// drag handle all lie on the band that `complete_body` fills from 232 to the bottom at 318.
CompleteLayout design_complete_layout() {
  return {true,
          k_complete_design_size,
          {32, 30},
          {88, 40},
          {88, 62},
          {88, 80},
          478,
          {24, 108},
          {22, 116, 478, 150},
          {24, 172},
          {22, 180, 478, 214},
          244,
          34,
          {24, 290},
          {444, 284, 478, 310}};
}

// Shifts a rectangle of the layout to the body's corner and then converts it for the screen. With
// the body at (100, 50) the classic handle {414, 187, 441, 207} becomes {514, 237, 541, 257}
// before `on_screen`.
Rect moved_by(Rect r, float x, float y) {
  return on_screen({x + r.left, y + r.top, x + r.right, y + r.bottom});
}

// A 16-point mark of a file leaving its box, centred in the handle: the
// box open at its top right and an arrow out of it.
void paint_drag_glyph(ImDrawList& painter, Rect rect, theme::Color ink) {
  const float cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
  const ImU32 colour = winui::to_imgui(ink);
  // All points are measured from the centre. In a handle centred at (100, 50) the mark spans 93 to
  // 107 across and 43 to 57 down; the box's right side stops at 52 and its top edge at 98, which
  // leaves the corner free for the arrow.
  const float l = cx - 7, t = cy - 7, r = cx + 7, b = cy + 7;
  painter.AddLine({l, cy - 2}, {l, b}, colour, 1.5F);
  painter.AddLine({l, b}, {r, b}, colour, 1.5F);
  painter.AddLine({r, b}, {r, cy + 2}, colour, 1.5F);
  painter.AddLine({l, cy - 2}, {cx - 2, cy - 2}, colour, 1.5F);
  painter.AddLine({cx - 2, cy + 3}, {r, t}, colour, 1.5F);
  painter.AddLine({r - 6, t}, {r, t}, colour, 1.5F);
  painter.AddLine({r, t}, {r, t + 6}, colour, 1.5F);
}

// Draws one window's body for either layout. The check box writes straight into the state;
// everything else the user does comes back as the answer, for `show_complete` to carry out.
CompleteAnswer complete_body(const CompleteLayout& layout, CompleteState& state, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto mirror =
      winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + layout.size.x);
  const theme::Color ink = winui::colour(theme::Role::text);
  const app::CompleteNotice& notice = state.notice;
  // Painted first, because later drawing covers earlier drawing: the icon goes on the tile, and
  // the buttons and the check box on the band.
  if (layout.design) {
    const Rect tile = on_screen({x + 22, y + 20, x + 74, y + 72});
    painter.AddRectFilled({tile.left, tile.top}, {tile.right, tile.bottom},
                          winui::to_imgui(winui::colour(theme::Role::plane)), 16);
    const Rect band = on_screen({x, y + 232, x + 500, y + 318});
    winui::fill_rect(painter, band, winui::colour(theme::Role::plane));
    winui::fill_rect(painter, {band.left, band.top, band.right, band.top + 1},
                     winui::colour(theme::Role::group_line));
  }
  {
    // The theme's "cat-folder-open" where its icon set has one, else the
    // desktop's or the built-in open folder: a theme without an icon set
    // (every built-in one) still shows the folder.
    const Rect square = winui::icon_rect(winui::FileTypeLarge{}, x + layout.icon.x, y + layout.icon.y);
    winui::DrawListPainter surface(painter);
    fileicons::paint_file_icon(surface, fileicons::FolderOpen{},
                               {square.left, square.top, square.right, square.bottom});
  }
  // The handle the file is dragged out from, beside the check box.
  const Rect drag_area = moved_by(layout.drag, x, y);
  // ImGui places an item at the cursor, so the cursor is moved to the handle first. The invisible
  // button only takes the mouse; the face and the mark are painted by hand below.
  ImGui::SetCursorScreenPos({drag_area.left, drag_area.top});
  ImGui::PushID(static_cast<int>(notice.id));
  (void)ImGui::InvisibleButton("drag-out", {drag_area.width(), drag_area.height()});
  ImGui::PopID();
  // These queries speak of the last item submitted, so they must be read before another item is
  // added.
  const bool handle_hovered = ImGui::IsItemHovered();
  // ImGui reports dragging only once the mouse has moved past its threshold, so a plain click on
  // the handle starts nothing.
  const bool dragging_out = ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
  if (handle_hovered || ImGui::IsItemActive())
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  (void)winui::draw_button_face(painter, drag_area,
                                handle_hovered ? winui::ButtonState::hot : winui::ButtonState::normal);
  paint_drag_glyph(painter, drag_area, ink);
  winui::hover_text_over(drag_area, "Drag the file into a folder or an app");
  // `size` counts only in the design layout, which draws its labels in bold; the classic caption
  // ignores it.
  const auto label = [&](ImVec2 place, std::string_view english, float size) {
    if (layout.design)
      winui::paint_text(painter, winui::Font{"tahoma-bold", size}, x + place.x, y + place.y,
                        i18n::tr(english), ink);
    else
      winui::caption(painter, x + place.x, y + place.y, i18n::tr(english), ink);
  };
  label(layout.title, "Download complete", 16);
  const std::string size_line =
      i18n::format_named(i18n::tr("Downloaded {size} ({bytes} Bytes)"),
                         {{"size", size_text(notice.size)}, {"bytes", i18n::format_count(notice.size)}});
  winui::caption(painter, x + layout.size_line.x, y + layout.size_line.y, size_line, ink);
  if (!notice.notes.empty()) {
    std::string notes;
    // Joins the notes with one space between them and none in front: "a" and "b" give "a b".
    for (const auto& note : notice.notes)
      notes += (notes.empty() ? "" : " ") + note;
    (void)winui::label_fit_tip_hashed(painter, x + layout.notes.x, y + layout.notes.y, notes, ink,
                                      x + layout.notes_limit, {"complete-notice", notice.id});
  }
  label(layout.address_label, "Address", 12);
  (void)winui::readonly_field(moved_by(layout.address, x, y), notice.url, "complete-url");
  label(layout.saved_label, "The file saved as", 12);
  (void)winui::readonly_field(moved_by(layout.saved, x, y), model::path_for_display(notice.path),
                              "complete-saved");

  // Open, Open with..., Open folder, Close.
  constexpr std::array<std::string_view, 4> k_labels{"Open", "Open with...", "Open folder", "Close"};
  // `places` and `pressed` are indexed by label (0 Open, 1 Open with..., 2 Open folder, 3 Close),
  // whatever the order on the screen. The answers below therefore mean the same in both layouts.
  std::array<Rect, 4> places;
  const float by = y + layout.buttons_y;
  // The order on the screen from the left, which is the Tab order.
  std::array<std::size_t, 4> order{0, 1, 2, 3};
  if (layout.design) {
    // Open, Open folder, Open with..., Close from the left.
    order = {0, 2, 1, 3};
    float left = x + 22;
    // Each button is as wide as its label needs, within 84 to 160 points, with gaps of 8. A first
    // button 100 wide runs from x + 22 to x + 122, and the next one starts at x + 130.
    for (std::size_t i : order) {
      const float w = std::clamp(winui::text_width(k_labels[i], 84), 84.0F, 160.0F);
      places[i] = {left, by, left + w, by + layout.button_h};
      left += w + 8;
    }
  } else {
    // As designed for English, laid out again for longer labels.
    constexpr std::array<float, 4> k_left{12, 115, 219, 354};
    std::array<winui::RowEntry, 4> designed;
    for (std::size_t i = 0; i < 4; ++i)
      designed[i] = {k_labels[i], k_left[i], 90};
    const winui::RowPlaces row = winui::layout_labels_rev(designed, 13, 444, 200);
    // The row gives a left edge and a width for each label, while `places` wants both edges.
    for (std::size_t i = 0; i < 4; ++i)
      places[i] = {x + row[i].first, by, x + row[i].first + row[i].second, by + layout.button_h};
  }
  std::array<winui::Response, 4> pressed;
  // Submitted in screen order because ImGui's Tab key follows the order of submission. Only Open,
  // index 0, is the default button.
  for (std::size_t i : order)
    pressed[i] = winui::button(on_screen(places[i]), k_labels[i],
                               i == 0 ? winui::ButtonKind::default_ : winui::ButtonKind::normal, i == 0);
  (void)winui::check_box(x + layout.check.x, y + layout.check.y, state.dont_show_again,
                         i18n::tr("Don't show this dialog again"), true);
  if (pressed[0].clicked)
    return {CompleteAnswer::Kind::open};
  if (pressed[1].clicked)
    return {CompleteAnswer::Kind::open_with};
  if (pressed[2].clicked)
    return {CompleteAnswer::Kind::open_folder};
  if (pressed[3].clicked)
    return {CompleteAnswer::Kind::close};
  // Comes after the buttons, so a click on one of them wins over a drag.
  if (dragging_out)
    return {CompleteAnswer::Kind::drag_out};
  return {};
}

// Offers the file to the desktop as a drag. Nothing happens when the file is gone or the host set
// no hook. The error code form of `exists` does not throw, and a path that cannot be examined
// counts as missing. A drag that fails to start is only logged.
void drag_out(app::App& app, const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec) || !app.hooks.drag_files_out)
    return;
  if (auto started = app.hooks.drag_files_out({path}); !started)
    log::logger("tolvane::app")->warn("drag out: {}", started.error());
}

} // namespace

std::string complete_name(std::uint64_t id) {
  return fmt::format("complete-{}", id);
}

CompleteAnswer download_complete_classic_ui(CompleteState& state, float x, float y) {
  return complete_body(classic_complete_layout(), state, x, y);
}

CompleteAnswer download_complete_ui(CompleteState& state, float x, float y) {
  return complete_body(design_complete_layout(), state, x, y);
}

bool open_file(app::App& app, const std::filesystem::path& path) {
  return app::open_file_told(app, path);
}

// A download that already has a window keeps it as it is, with its ticked box and any pending
// Open; the new request is dropped.
void open_complete(DialogStates& states, app::CompleteWindow request) {
  // Built before the notice is moved into the state below.
  const std::string name = complete_name(request.notice.id);
  if (states.find<CompleteState>(name))
    return;
  reset_window_state(name);
  states.open(name, CompleteState{std::move(request.notice), false});
}

void show_complete(app::App& app, DialogWindows& windows, DialogStates& states) {
  // Read once for all windows of the frame, so that each window's size and body agree: 500 by 318
  // with the design body, 455 by 215 with the classic one.
  const bool design = theme::is_oressa();
  for (const std::string& name : states.names()) {
    CompleteState* state = states.find<CompleteState>(name);
    if (!state)
      continue;
    // Every way of closing goes through here, Escape included, because the tick takes effect only
    // now: ticking the box and leaving the window open changes no setting yet. The state is read
    // before it is closed.
    const auto close = [&] {
      if (state->dont_show_again) {
        app.settings.show_complete = false;
        app.list_dirty = true;
      }
      states.close(name);
    };
    // A program took the file: done. None did: the notice says why, and
    // the window stays for another try.
    if (state->opening)
      if (std::optional<bool> opened = state->opening->take()) {
        // Cleared for either answer, so that the slot is not asked again after its one result.
        state->opening.reset();
        if (*opened) {
          // The state has just been closed, so the rest of this pass must not draw from it.
          close();
          continue;
        }
      }
    // The native window may not exist yet, hence the test. The flag is only ever set here: losing
    // the focus later does not clear it.
    if (viewport::NativeWindow* window = windows.window(name);
        window && viewport::Viewport::has_focus(*window))
      state->was_focused = true;
    const DialogWindowSpec spec{.name = name,
                                .title = k_complete_title,
                                .size = design ? k_complete_design_size : k_complete_size,
                                .by_itself = true,
                                .minimize = true,
                                .cascade = "complete-",
                                .escape = EscapeKey::close,
                                .enter = EnterKey::default_button};
    const CompleteAnswer answer = show_dialog_window(windows, spec, [state, design](float, float x, float y) {
      return design ? download_complete_ui(*state, x, y) : download_complete_classic_ui(*state, x, y);
    });
    if (answer.is_none())
      continue;
    // A copy, which stays valid whatever the actions below do to the states.
    const std::filesystem::path path = state->notice.path;
    bool closes = true;
    switch (answer.kind) {
    case CompleteAnswer::Kind::open: {
      // Whether a program takes the file is known only later, so the window waits. If the call
      // itself returns false no slot is kept, and the window simply stays.
      closes = false;
      const app::ResultSlot<bool> slot;
      // The callback holds its own copies of the slot and of `wake` and never touches the state,
      // since the window may be gone when the answer comes. It stores before it wakes, so the
      // frame that follows finds the answer. Pressing Open again replaces the slot in the state,
      // and the earlier answer is then not read.
      if (app::open_file_told(app, path, [slot, wake = app.wake](bool opened) {
            slot.store(opened);
            if (wake)
              wake();
          }))
        state->opening = slot;
      break;
    }
    case CompleteAnswer::Kind::open_with:
      start_open_with(app, states, state->notice.id, path);
      break;
    case CompleteAnswer::Kind::open_folder:
      reveal_in_explorer(path, app::tell_open_failure(app, path.parent_path()));
      break;
    case CompleteAnswer::Kind::drag_out:
      // The window stays, so the same file can be dragged out again.
      closes = false;
      drag_out(app, path);
      break;
    // Close arrives here and needs no action of its own: `closes` is still true. `none` was
    // skipped above.
    default:
      break;
    }
    // Done last, because the actions above still read the state, such as the id handed to
    // `start_open_with`.
    if (closes)
      close();
  }
}

} // namespace tov::dialogs
