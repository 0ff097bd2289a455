// The General page: starting, the clipboard, browser integration, deleting
// and the notification area; the browsers whose downloads are captured;
// the windows of the browser integration.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/options/pages.hpp"
#include "app/options/row_list.hpp"
#include "app/options/sub_windows.hpp"
#include "app/options/widgets.hpp"
#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/rows.hpp"
#include "app/winui/text.hpp"
#include "app/winui/wrap.hpp"
#include "i18n/i18n.hpp"

namespace tov::options {
namespace {

using winui::on_screen;
using winui::Rect;

// The browsers' list: a check square and a name a row, no header. Space
// switches the selected browser; Delete, Enter and a double click do
// nothing here.
void browsers(OptionsState& state, float x, float y) {
  settings::Settings& w = state.working;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  RowListState& list = state.general_list;
  list.name = std::string(i18n::tr("Capture downloads from the following browsers:"));
  list_well(painter, {x + 30, y + 244, x + 392, y + 322});
  // The rows are built in the order of `w.browsers`, so a row's number is also its place there.
  // Both the painting below and the Space switch index `w.browsers` by it; sorting or filtering
  // the rows alone would switch the wrong browser.
  std::vector<Row> rows;
  rows.reserve(w.browsers.size());
  for (const settings::BrowserEntry& browser : w.browsers)
    rows.push_back({browser.name});
  const auto paint = [&](const RowPaint& row) {
    // Taken by non-const reference: the square has to work on the entry in the working copy, not
    // on a copy of it.
    settings::BrowserEntry& browser = w.browsers[row.row];
    (void)winui::check_square(x + 36, row.box.top + 2, browser.captured, browser.name, "browser", row.row);
    winui::paint_text(painter, winui::dialog_font(), x + 54, row.box.top + 12, browser.name, row.ink);
  };
  // The body lies one unit inside the well on each side, so the rows don't paint over its edge.
  // The `hit_inset` of 21, counted from the body's left at x + 31, comes to x + 52: right of the
  // check square at x + 36 and just left of the name at x + 54.
  const RowListEvents events = row_list_rows({.body = {x + 31, y + 245, x + 391, y + 321},
                                              .rows = rows,
                                              .id = "browsers",
                                              .paint = paint,
                                              .hit_inset = 21,
                                              .enter_activates = false},
                                             list);
  // The selection is kept in the state from frame to frame, apart from the browsers it points
  // into, so it is tested against the present count before it is used as an index.
  if (events.toggled && list.selected && *list.selected < w.browsers.size())
    w.browsers[*list.selected].captured = !w.browsers[*list.selected].captured;
}

// A label against a button at the page's right edge; gives whether the
// button was clicked.
bool labelled_button(ImDrawList& painter, float x, float y, float top, float baseline, std::string_view label,
                     std::string_view button, bool enabled, float cut_at = 22) {
  // The button is as wide as its translated text needs, from 73 to 160, and stays fixed at its
  // right end; what it gains in width is taken from the label.
  const float w = std::clamp(winui::text_width(button, 73), 73.0F, 160.0F);
  const theme::Color ink = winui::colour(enabled ? theme::Role::text : theme::Role::text_disabled);
  const std::string_view text = i18n::tr(label);
  // The label ends 6 units before the button. With the narrowest button, 73 wide, that is x + 313,
  // and with the usual `cut_at` of 22 a line has 313 + 1 - 22 = 292 units before it is split in
  // two.
  const float right = x + 392 - w - 6;
  // A label too long for its line takes two, centred on the button's row;
  // only what two lines cannot hold is cut, whole under the pointer.
  const std::vector<std::string> lines =
      winui::layout_text(winui::dialog_font(), text) <= right + 1 - (x + cut_at)
          ? std::vector<std::string>{std::string(text)}
          : winui::two_line_split(winui::dialog_font(), text, right + 1 - (x + cut_at));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Two lines stand 13 units apart around the baseline a single line would have: for a baseline
    // of 379 they are at 372 and 385. A split that gives any other number of lines leaves them on
    // the baseline itself.
    const float at = y + baseline + (lines.size() == 2 ? (i == 0 ? -7.0F : 6.0F) : 0.0F);
    const winui::LabelRect shown = winui::label_right(painter, right, at, lines[i], ink, x + cut_at);
    // The tip shows the whole label, not just the line that was cut. The baseline goes into its
    // key because it differs for each of the page's three labelled buttons, which keeps their tips
    // apart.
    if (shown.cut)
      winui::full_text_tip_d(shown.rect, "general-right", fmt::format("{}", baseline), text);
  }
  // The button is drawn either way, but a click counts only when it is enabled, so a caller may
  // act on the result without testing `enabled` again.
  return winui::button(on_screen({x + 392 - w, y + top, x + 392, y + top + 21}), button,
                       enabled ? winui::ButtonKind::normal : winui::ButtonKind::disabled, false)
             .clicked &&
         enabled;
}

} // namespace

// Runs once a frame: each control is drawn and its change taken in the same pass. Edits go to
// `state.working`, and a button that opens a further window does so by assigning that window's
// starting values to `state.sub_window`, which replaces whatever it held.
void general_page(OptionsState& state, const PageContext&, float x, float y) {
  settings::Settings& w = state.working;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  page_header(painter, x, y, page_of(PageId::general).icon, "Browser/System Integration", false, 260, 63,
              405);
  // A portable copy travels with its data: it never starts with the computer.
  if (state.portable)
    w.launch_on_startup = false;
  // The value is forced off before the box is drawn, so a portable copy shows it unchecked and
  // disabled, even when the loaded settings had it on.
  const winui::Response startup = check(x + 30, y + 94, w.launch_on_startup,
                                        "Launch Kestrun Download Manager on startup", !state.portable);
  winui::hover_text_over(startup.rect, "Started with the computer, it waits in the notification area");
  (void)check(x + 30, y + 113, w.clipboard_autostart, "Offer to download links copied to the clipboard");
  (void)check(x + 30, y + 133, w.mv2_extensions, "Extend the availability of Manifest 2 Chrome extensions",
              false);
  (void)check(x + 30, y + 152, w.advanced_integration, "Use advanced browser integration");
  (void)check(x + 30, y + 172, w.confirm_delete, "Confirm before deleting downloads");
  (void)check(x + 30, y + 191, w.minimize_to_tray, "Minimize to the notification area");
  const winui::Response tray =
      check(x + 30, y + 210, w.close_to_tray, "Keep running when closing the window");
  winui::hover_text_over(tray.rect,
                         "Checked, closing the window keeps TOV running: it hides in the notification "
                         "area when available, or minimizes to the taskbar otherwise, and downloads "
                         "continue; unchecked, closing quits TOV");
  group_box(painter, x, y, 16, 234, 392, 160, "Capture downloads from the following browsers:");
  browsers(state, x, y);
  // Placed again for the labels of the language, in the same order.
  const winui::RowEntry under_list[] = {{"Test browser integration...", x + 30, 180},
                                        {"Add browser...", x + 286, 106}};
  // Both buttons are placed in one call, so that a long translation of one can make the other give
  // way. `places` keeps the order of `under_list`, each entry a left end and a width. As designed
  // they run from x + 30 to x + 210 and from x + 286 to x + 392.
  const winui::RowPlaces places = winui::layout_labels(under_list, 8, x + 30, 260);
  // The test window is built from the working copy, so it goes by the choices as they stand on the
  // page, including those not yet confirmed with OK.
  if (winui::button(on_screen({places[0].first, y + 328, places[0].first + places[0].second, y + 349}),
                    "Test browser integration...", winui::ButtonKind::normal, false)
          .clicked)
    state.sub_window = test_window(state.working);
  (void)winui::button(on_screen({places[1].first, y + 328, places[1].first + places[1].second, y + 349}),
                      "Add browser...", winui::ButtonKind::disabled, false);
  winui::etched_line(painter, x + 34, y + 356, 357);
  if (labelled_button(painter, x, y, 365, 379, "Customize keys to prevent or force downloading with TOV",
                      "Keys...", true))
    state.sub_window = KeysWindow{w.capture_opened};
  (void)labelled_button(painter, x, y, 406, 419, "Customize TOV menu items in context menu of browsers",
                        "Edit...", false);
  // The label may begin at x + 6 instead of x + 22, which gives it 16 units more: 308 instead of
  // 292 beside a button 73 wide.
  if (labelled_button(painter, x, y, 438, 452, "Customize TOV Download panels in browsers", "Edit...", true,
                      6))
    state.sub_window = PanelsWindow{w.video_panel_sites, w.video_panel};
}

} // namespace tov::options
