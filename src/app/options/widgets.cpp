/*
 * Draws the pieces the options pages share, turning page points into screen positions through
 * on_screen and English texts into the current language through i18n::tr. The painting helpers
 * keep no state of their own: page_header builds on page_icon and text_end_aligned, and caption on
 * shown_caption. The input helpers wrap the toolkit's controls, and ok_cancel_buttons passes its
 * clicks to ok_cancel_answer, which holds the rule apart from any drawing.
 */
#include "app/options/widgets.hpp"

#include <algorithm>

#include "app/icons/themeicons.hpp"
#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/image_painter.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/multiline_box.hpp"
#include "app/winui/text.hpp"
#include "i18n/i18n.hpp"

namespace tov::options {

using winui::on_screen;
using winui::Rect;

void shown_caption(ImDrawList& painter, float x, float y, std::string_view shown, theme::Role role) {
  winui::paint_text(painter, winui::dialog_font(), x, y, shown, winui::colour(role));
}

void caption(ImDrawList& painter, float x, float y, std::string_view english, theme::Role role) {
  shown_caption(painter, x, y, i18n::tr(english), role);
}

void group_box(ImDrawList& painter, float x, float y, float dx, float dy, float width, float height,
               std::string_view caption) {
  const winui::Font font = winui::dialog_font();
  const std::string whole(i18n::tr(caption));
  // The 18 points are 9 on each side of the caption. The gap in the frame runs from left + 7 to
  // left + 11 + w, which leaves 2 points free before and after the text.
  const std::string cut = winui::elide_to_width(font, whole, width - 18);
  const float w = winui::layout_text(font, cut);
  const float left = x + dx, top = y + dy;
  const Rect box = on_screen({left, top, left + width, top + height});
  winui::group_frame(painter, box, std::pair{left + 7, left + 11 + w});
  winui::paint_text(painter, font, left + 9, top + 4, cut, winui::colour(theme::Role::text));
  const Rect text = on_screen({left + 9, top - 9, left + 9 + w, top + 5});
  if (cut != whole)
    winui::full_text_tip_d(text, "group", caption, whole);
}

void text_end_aligned(ImDrawList& painter, winui::Font font, float x, float y, std::string_view english) {
  const std::string_view shown = i18n::tr(english);
  float at = x;
  // The start moves by the difference in width: with English 100 points wide and a translation of
  // 130, the text starts at x - 30, so both end at x + 100.
  if (shown != english)
    at = x + winui::layout_text(font, english) - winui::layout_text(font, shown);
  winui::paint_text(painter, font, at, y, shown, winui::colour(theme::Role::text));
}

void page_icon(ImDrawList& painter, int icon, Rect square) {
  // A negative number shows picture 0; cast straight to an unsigned index it would become a huge
  // one.
  const themeicons::IconImage image =
      themeicons::icon_image(static_cast<std::size_t>(std::max(icon, 0)), true);
  const Rect at = on_screen(square);
  winui::DrawListPainter(painter).draw_image(image.source, {at.left, at.top, at.right, at.bottom},
                                             image.tint);
}

void page_header(ImDrawList& painter, float x, float y, int icon, std::string_view title, bool bold,
                 float title_x, float line_x, float line_right) {
  page_icon(painter, icon, {x + 21, y + 54, x + 53, y + 86});
  const float size = winui::size(theme::Size::font_dialog);
  const winui::Font font{bold ? "tahoma-bold" : "tahoma", size};
  // A title wider than its place ends 4 points before the line's end.
  const float room = x + line_right - 4 - (x + title_x);
  // With title_x 60 and line_right 400 the room is 336. An English title 350 wide is 14 over, so
  // it starts at x + 46 instead of x + 60; a title that fits is not moved.
  const float over = winui::layout_text(font, title) - room; // the translation ends where English does
  text_end_aligned(painter, font, x + title_x - std::max(over, 0.0F), y + 69, title);
  winui::etched_line(painter, x + line_x, y + 78, line_right - line_x + 2);
}

winui::Response check(float x, float y, bool& value, std::string_view english, bool enabled) {
  return winui::check_box(x, y, value, i18n::tr(english), enabled);
}

winui::Response check_lines(float x, float y, bool& value, std::string_view english, bool enabled) {
  return winui::check_box(x, y, value, i18n::tr(english), enabled, 2);
}

void text_area(Rect rect, std::string& text, std::string_view id, bool enabled, winui::LineWrap wrap) {
  (void)winui::multiline_text_box(on_screen(rect), text, id, enabled, wrap);
}

// Cancel and Escape win over OK in the same frame and work while OK is disabled. Enter counts as
// OK only while OK is enabled.
OkCancel ok_cancel_answer(bool ok_enabled, bool ok_clicked, bool cancel_clicked, bool enter, bool escape) {
  if (cancel_clicked || escape)
    return OkCancel::cancel;
  if (!ok_enabled)
    return OkCancel::none;
  return ok_clicked || enter ? OkCancel::ok : OkCancel::none;
}

OkCancel ok_cancel_buttons(float x, float y, float dx, float dy, bool ok_enabled) {
  const float left = x + dx, top = y + dy;
  const winui::Response ok =
      winui::button(on_screen({left, top, left + 73, top + 21}), "OK",
                    ok_enabled ? winui::ButtonKind::default_ : winui::ButtonKind::disabled, ok_enabled);
  const winui::Response cancel = winui::button(on_screen({left + 81, top, left + 154, top + 21}), "Cancel",
                                               winui::ButtonKind::normal, false);
  // Enter and Escape are the window's: they press OK and close as Cancel.
  return ok_cancel_answer(ok_enabled, ok.clicked, cancel.clicked, false, false);
}

} // namespace tov::options
