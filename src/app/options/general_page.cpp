// The General page: starting, the clipboard, browser integration, deleting
// and the notification area; the browsers whose downloads are captured;
// the windows of the browser integration.
#include <algorithm>
#include <cmath>

#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include "app/options/pages.hpp"
#include "app/options/row_list.hpp"
#include "app/options/sub_windows.hpp"
#include "app/options/widgets.hpp"
#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/scroll_bar.hpp"
#include "app/winui/text.hpp"
#include "app/winui/wrap.hpp"
#include "i18n/i18n.hpp"

namespace tov::options {
namespace {

using winui::on_screen;
using winui::Rect;

// The browsers' list: a check square and a name a row, no header.
void browsers(OptionsState& state, float x, float y) {
  settings::Settings& w = state.working;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  RowListState& list = state.general_list;
  list.name = std::string(i18n::tr("Capture downloads from the following browsers:"));
  list_well(painter, {x + 30, y + 244, x + 392, y + 322});
  const Rect body = {x + 31, y + 245, x + 391, y + 321};
  // The rows take the pointer before the body they lie on.
  const ImGuiID box_id = winui::child_id("row-list", "browsers");
  struct {
    bool focused;
    bool hovered;
  } box{ImGui::GetCurrentContext()->NavId == box_id,
        ImGui::IsMouseHoveringRect({body.left, body.top}, {body.right, body.bottom})};
  constexpr std::uint64_t k_visible = 4;
  const std::uint64_t count = w.browsers.size();
  if (box.focused && count > 0) {
    if (winui::key_pressed(GLFW_KEY_DOWN))
      list.selected = list.selected ? std::min(*list.selected + 1, count - 1) : 0;
    if (winui::key_pressed(GLFW_KEY_UP))
      list.selected = list.selected && *list.selected > 0 ? *list.selected - 1 : 0;
    if (list.selected && *list.selected < count && winui::key_pressed(GLFW_KEY_SPACE))
      w.browsers[*list.selected].captured = !w.browsers[*list.selected].captured;
    (void)winui::key_pressed(GLFW_KEY_DELETE);
    if (list.selected) {
      if (*list.selected < list.first_row)
        list.first_row = *list.selected;
      else if (*list.selected >= list.first_row + k_visible)
        list.first_row = *list.selected - k_visible + 1;
    }
  }
  if (box.hovered) {
    const float t = list.scroll_fraction + winui::wheel_scroll(17, float(k_visible));
    list.scroll_fraction = t - std::trunc(t);
    list.first_row =
        static_cast<std::uint64_t>(std::max<std::int64_t>(0, std::int64_t(list.first_row) + std::int64_t(t)));
  }
  list.first_row = std::min(list.first_row, count > k_visible ? count - k_visible : 0);
  for (std::uint64_t r = list.first_row; r < std::min(count, list.first_row + k_visible); ++r) {
    const float top = y + 246 + 17 * float(r - list.first_row);
    const bool selected = list.selected == r;
    const Rect row = {x + 31, top, x + 391, top + 17};
    if (selected)
      winui::fill_rect(painter, on_screen(row),
                       winui::colour(box.focused ? theme::Role::selection : theme::Role::selection_inactive));
    (void)winui::check_square(x + 36, top + 2, w.browsers[r].captured, w.browsers[r].name, "browser", r);
    const theme::Color ink =
        winui::colour(selected && box.focused ? theme::Role::selection_text : theme::Role::text);
    winui::paint_text(painter, winui::dialog_font(), x + 54, top + 12, w.browsers[r].name, ink);
    const winui::Response hit =
        winui::interact(on_screen({x + 52, top, x + 391, top + 17}),
                        winui::child_id("browser-row", w.browsers[r].name), true, winui::TabStop::no);
    if (hit.clicked) {
      list.selected = r;
      ImGui::SetFocusID(box_id, ImGui::GetCurrentWindow());
    }
  }
  const winui::Response focus_box = winui::interact(on_screen(body), box_id, true);
  winui::keep_keys(*ImGui::GetCurrentContext(), focus_box, false, true, false);
  if (box.focused && winui::keyboard_in_use())
    winui::focus_ring(painter, on_screen(body), 0);
}

// A label against a button at the page's right edge; gives whether the
// button was clicked.
bool labelled_button(ImDrawList& painter, float x, float y, float top, float baseline, std::string_view label,
                     std::string_view button, bool enabled) {
  const float w = std::clamp(winui::text_width(button, 73), 73.0F, 160.0F);
  const theme::Color ink = winui::colour(enabled ? theme::Role::text : theme::Role::text_disabled);
  const std::string_view text = i18n::tr(label);
  const float right = x + 392 - w - 6;
  // A label too long for its line takes two, centred on the button's row;
  // only what two lines cannot hold is cut, whole under the pointer.
  const std::vector<std::string> lines =
      winui::layout_text(winui::dialog_font(), text) <= right + 1 - (x + 22)
          ? std::vector<std::string>{std::string(text)}
          : winui::two_line_split(winui::dialog_font(), text, right + 1 - (x + 22));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const float at = y + baseline + (lines.size() == 2 ? (i == 0 ? -7.0F : 6.0F) : 0.0F);
    const winui::LabelRect shown = winui::label_right(painter, right, at, lines[i], ink, x + 22);
    if (shown.cut)
      winui::full_text_tip_d(shown.rect, "labelled", label, text);
  }
  return winui::button(on_screen({x + 392 - w, y + top, x + 392, y + top + 21}), button,
                       enabled ? winui::ButtonKind::normal : winui::ButtonKind::disabled, false)
             .clicked &&
         enabled;
}

} // namespace

void general_page(OptionsState& state, const PageContext&, float x, float y) {
  settings::Settings& w = state.working;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  page_header(painter, x, y, page_of(PageId::general).icon, "Browser/System Integration", false, 260, 63,
              405);
  // A portable copy travels with its data: it never starts with the computer.
  if (state.portable)
    w.launch_on_startup = false;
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
  if (winui::button(on_screen({x + 30, y + 328, x + 210, y + 349}), "Test browser integration...",
                    winui::ButtonKind::normal, false)
          .clicked)
    state.sub_window = test_window(state.working);
  (void)winui::button(on_screen({x + 286, y + 328, x + 392, y + 349}), "Add browser...",
                      winui::ButtonKind::disabled, false);
  winui::etched_line(painter, x + 34, y + 356, 357);
  if (labelled_button(painter, x, y, 365, 379, "Customize keys to prevent or force downloading with TOV",
                      "Keys...", true))
    state.sub_window = KeysWindow{w.capture_opened};
  (void)labelled_button(painter, x, y, 406, 419, "Customize TOV menu items in context menu of browsers",
                        "Edit...", false);
  if (labelled_button(painter, x, y, 438, 452, "Customize TOV Download panels in browsers", "Edit...", true))
    state.sub_window = PanelsWindow{w.video_panel_sites, w.video_panel};
}

} // namespace tov::options
