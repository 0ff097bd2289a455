/*
 * Draws the band in one pass per frame and gathers clicks as numbered actions for the caller.
 * draw_shell_header paints the background first, then as much of the icon and wordmark as the menu
 * row leaves uncovered, then the three buttons, and last the search box in the span
 * shell_search_span finds. Nothing is kept between frames here: the search text belongs to the
 * caller and is edited in place, and the result is built anew by each call.
 */
#include "app/mainwin/shell_header.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include <imgui_internal.h>

#include "app/icons/window_icon.hpp"
#include "app/mainwin/frame_layout.hpp"
#include "app/mainwin/shell_widgets.hpp"
#include "app/winui/access.hpp"
#include "app/winui/image_painter.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "i18n/i18n.hpp"

namespace tov::main_window {
namespace {

using oressa::colors;
using oressa::OressaColors;
using winui::Rect;

// Translation context of the wordmark's two lines. The search hint and the button labels are
// looked up without it.
constexpr std::string_view k_context = "Kestrun shell";
const winui::Font k_title_font{"tahoma-bold", 13.5F};
const winui::Font k_sub_font{"tahoma", 11.5F};
const winui::Font k_search_font{"tahoma", 13};

// Paints nothing when there is no icon source. The white tint leaves the picture's own colours as
// they are.
void paint_program_icon(ImDrawList& painter, Rect rect) {
  const themeicons::ImageSource* source = app::program_icon_source();
  if (!source)
    return;
  const Rect r = winui::on_screen(rect);
  winui::DrawListPainter surface(painter);
  surface.draw_image(*source, {r.left, r.top, r.right, r.bottom}, theme::Color{255, 255, 255, 255});
}

void search_box(std::string& text, float left, float right, float CT, ShellHeaderResult& out) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const OressaColors c = colors();
  const Rect box{left, CT + 12, right, CT + 48};
  // The editor keeps its own 10 points of padding in this look: its text
  // starts 36 points into the box and ends 10 before its right edge.
  const Rect edit{box.left + 26, box.top + 4, box.right, box.bottom - 4};
  const Rect edit_on_screen = winui::on_screen(edit);
  // The box is painted before the editor runs, yet its look depends on whether the editor has the
  // focus. So the editor's id is worked out ahead from the same on-screen rectangle that line_edit
  // gets below; if the two ids differed, the focused look would not appear.
  ImGui::PushOverrideID(winui::text_box_id(edit_on_screen));
  const ImGuiID editor = ImGui::GetID("##edit");
  ImGui::PopID();
  const bool focused = ImGui::GetActiveID() == editor;
  if (focused) {
    // A halo with no fill: a 3-point stroke around the box grown by 2, with the accent scaled to
    // 18%, so an alpha of 255 becomes 46. The box itself is then painted over its inner part.
    oressa::pill(painter, box.grown(2), 13, theme::Color{0, 0, 0, 0}, oressa::scaled(c.accent, 0.18F), 3);
    oressa::pill(painter, box, 11, c.surface, c.accent);
  } else {
    oressa::pill(painter, box, 11, c.surface_hover, c.surface_edge);
  }
  const float mid = (box.top + box.bottom) / 2;
  oressa::icon(painter, "search", {box.left + 12, mid - 8, box.left + 28, mid + 8}, c.disabled);
  const std::string_view hint = i18n::tr("Search file names");
  // The hint starts at 36 points, where typed text starts too: 26 to the editor plus its 10 of
  // padding.
  if (text.empty())
    (void)winui::paint_text(painter, k_search_font, box.left + 36, mid + 5, hint, c.disabled);
  const winui::EditResponse edited =
      winui::line_edit(edit_on_screen, text, true, false, 10, c.text, winui::TextAlign::left, k_search_font);
  winui::set_access_label(edited.id, std::string(hint));
  out.search_changed = edited.changed;
  out.search_shown = true;
}

} // namespace

float shell_wordmark_width() {
  return std::max(winui::layout_text(k_title_font, i18n::tr_in(k_context, "Download Manager")),
                  winui::layout_text(k_sub_font, i18n::tr_in(k_context, "Kestrun")));
}

// The 138 points hold the three buttons, the leftmost starting at 126, and a gap of 12; 16 more
// keep the box off the menu row. For a header ending at 1000, a menu row ending at 600 leaves 246
// and gives 616 to 862. One ending at 400 leaves 446, held to 260, and gives 602 to 862. One
// ending at 700 leaves 146, which is below the least room, so there is no span.
std::optional<std::pair<float, float>> shell_search_span(float menu_row_right, float right) {
  const float room = (right - 138) - menu_row_right - 16;
  if (!(room >= k_least_search_room))
    return std::nullopt;
  const float width = std::min(room, k_widest_search_box);
  return std::pair{right - 138 - width, right - 138};
}

ShellHeaderResult draw_shell_header(std::string& search_text, const winui::Rect& area,
                                    const winui::Rect& menu_row) {
  ShellHeaderResult out;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const OressaColors c = colors();
  const float L = area.left, CT = area.top, R = area.right;

  winui::fill_rect(painter, winui::on_screen({L, CT, R, CT + 60}), c.surface);
  winui::fill_rect(painter, winui::on_screen({L, CT + 59, R, CT + 60}), c.surface_edge);

  // The menu row of a narrow header starts over the wordmark, or over the
  // icon too: what it covers is left out.
  if (menu_row.left >= L + k_shell_menu_after_icon)
    paint_program_icon(painter, {L + 18, CT + 13, L + 52, CT + 47});
  // Strictly greater, unlike the icon's test: a menu row starting exactly at this offset leaves
  // room for the icon but none for the wordmark.
  if (menu_row.left > L + k_shell_menu_after_icon) {
    (void)winui::paint_text(painter, k_title_font, L + 62, CT + 27,
                            i18n::tr_in(k_context, "Download Manager"), c.text);
    (void)winui::paint_text(painter, k_sub_font, L + 62, CT + 44, i18n::tr_in(k_context, "Kestrun"),
                            c.disabled);
  }

  // Right to left: Options, the palette, Scheduler.
  if (oressa::icon_button({R - 50, CT + 13, R - 16, CT + 47}, "gear", "header", "options",
                          i18n::tr("Options")))
    out.actions.push_back({8});
  // Read once for both the picture and the label. The id salt stays "dark" in either palette, so
  // the button keeps its identity when its picture changes.
  const bool dark = c.dark;
  if (oressa::icon_button({R - 88, CT + 13, R - 54, CT + 47}, dark ? "sun" : "moon", "header", "dark",
                          i18n::tr(dark ? "Light mode" : "Dark mode")))
    out.actions.push_back({9});
  if (oressa::icon_button({R - 126, CT + 13, R - 92, CT + 47}, "calendar", "header", "scheduler",
                          i18n::tr("Scheduler")))
    out.actions.push_back({7});

  // Without room the box is not drawn; its text still filters the list.
  if (const auto span = shell_search_span(menu_row.right, R))
    search_box(search_text, span->first, span->second, CT, out);
  return out;
}

} // namespace tov::main_window
