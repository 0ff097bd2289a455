/*
 * Draws the body of the search window for one frame and reports which button ended it. The fields
 * and ticks write straight into the caller's query, so the search itself is left to the caller,
 * who reads the query once the answer is `done`. The buttons are placed from the label's width, so
 * that a long translation grows to the left.
 */
#include "app/dialogs/find/find.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "i18n/i18n.hpp"

namespace tov::dialogs {
namespace {

using winui::on_screen;

using winui::Rect;

} // namespace

std::pair<float, float> find_button_place(float label_width) {
  const float w = std::clamp(label_width, 73.0F, 179.0F);
  // A width of 73 gives left 73; 100 gives floor(59.5) = 59. From 161 on, the 190 - w limit takes
  // over, so the right edge stays at 190, 8 short of "Cancel"; at 179 the left edge is 11, the
  // margin.
  const float left = std::max(11.0F, std::min(190.0F - w, std::floor(73.0F + (73.0F - w) / 2.0F)));
  return {w, left};
}

DialogAnswer find_download_ui(float width, list::FindState& state, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // Read before the text field runs: while focused it keeps Enter and
  // Escape from what is drawn after it.
  // Inside a mirrored region (the window-wide one) the body stays mirrored.
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  const theme::Color ink = winui::colour(theme::Role::text);
  list::FindQuery& query = state.query;
  winui::caption(painter, x + 11, y + 21, i18n::tr("Find:"), ink);
  const winui::EditResponse box =
      winui::text_field(on_screen({x + 11, y + 31, x + 335, y + 54}), query.text, true, false);
  // Focus is given once per opening; asking for it each frame would pull it back from whatever the
  // user moved to.
  if (!state.focus_given) {
    winui::focus_editor(box.id);
    state.focus_given = true;
  }
  (void)winui::check_box(x + 11, y + 60, query.in_name, i18n::tr("File name or part of the name"), true);
  (void)winui::check_box(x + 11, y + 82, query.in_description,
                         i18n::tr("Description or part of the description"), true);
  (void)winui::check_box(x + 11, y + 104, query.in_site,
                         i18n::tr("Site name/Download link/Parent web page/Referer"), true);
  winui::etched_line(painter, x + 11, y + 143, 324);
  (void)winui::check_box(x + 23, y + 159, query.match_case, i18n::tr("Match case"), true);
  (void)winui::check_box(x + 23, y + 180, query.whole, i18n::tr("Match whole string only"), true);

  // Worked out after the fields and ticks are drawn, so an edit made in this frame already counts
  // for the button below.
  const bool possible = list::can_find(query);
  const auto [w, left] = find_button_place(winui::text_width("Find", 73));
  const Rect find = on_screen({x + left, y + 207, x + left + w, y + 228});
  const winui::Response find_pressed = winui::button(
      find, "Find", possible ? winui::ButtonKind::default_ : winui::ButtonKind::disabled, possible);
  // `find` has already been through `on_screen`, so the hover test covers the place where the
  // button was drawn.
  if (!possible && ImGui::IsMouseHoveringRect(ImVec2(find.left, find.top), ImVec2(find.right, find.bottom)))
    winui::text_tooltip(i18n::tr("Type what to find, and tick at least one place to look"));
  const winui::Response cancel_pressed = winui::button(on_screen({x + 198, y + 207, x + 271, y + 228}),
                                                       "Cancel", winui::ButtonKind::normal, false);
  if (cancel_pressed.clicked)
    return DialogAnswer::dismissed;
  if (possible && find_pressed.clicked)
    return DialogAnswer::done;
  return DialogAnswer::none;
}

} // namespace tov::dialogs
