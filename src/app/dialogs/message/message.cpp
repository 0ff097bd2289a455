/*
 * Draws the bodies of the message windows: a notice with OK, a notice that also offers a folder
 * button, and a yes/no question. Each wraps its message, stores the number of lines under the
 * window's key so that the window can grow, and moves its buttons down by the same amount. The
 * mirror object must live until the body returns, as the rectangles are converted while it is in
 * force.
 */
#include "app/dialogs/message/message.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "app/dialogs/routine/frame/memory.hpp"
#include "app/winui/button.hpp"
#include "app/winui/button_row.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/text.hpp"
#include "app/winui/wrap.hpp"
#include "i18n/i18n.hpp"

namespace tov::dialogs {
namespace {

using winui::on_screen;

using winui::Rect;

constexpr float k_line = 13;

// A notice's message, wrapped to the window; the height its lines past the
// first add above the buttons (the window grows by them too).
float notice_paragraph(float width, std::string_view message, std::string_view key, float x, float y) {
  const int lines = winui::paragraph(*ImGui::GetWindowDrawList(), x + 16, y + 24, message,
                                     winui::colour(theme::Role::text), x + width - 16, k_line);
  // At least one line is stored, which also keeps a negative number out of the unsigned cast. The
  // last argument is the number of lines the plain layout already holds and must agree with the
  // line below: three lines add 26 points.
  set_extra_lines(key, static_cast<std::uint64_t>(std::max(lines, 1)), 1);
  return lines > 1 ? float(lines - 1) * k_line : 0.0F;
}

} // namespace

// The width is estimated from the character count, not measured. 50 characters give 5.6 * 50 + 40
// = 320 points; 10 would give 96 and are raised to 260, and 100 would give 600 and are cut to 480.
float message_width(std::string_view message) {
  const float wanted = 5.6F * static_cast<float>(winui::char_count(message)) + 40.0F;
  return std::clamp(wanted, 260.0F, 480.0F);
}

DialogAnswer ok_message_ui(float width, std::string_view message, std::string_view key, float x, float y) {
  // Inside a mirrored region (the window-wide one) the body stays mirrored.
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  const float extra = notice_paragraph(width, message, key, x, y);
  // Rounding down keeps the button on a whole offset from x: a width of 400 gives 163, not 163.5.
  const float left = x + std::floor((width - 73) / 2);
  const Rect ok{left, y + 47 + extra, left + 73, y + 68 + extra};
  const winui::Response pressed = winui::button(on_screen(ok), "OK", winui::ButtonKind::default_, true);
  if (pressed.clicked)
    return DialogAnswer::dismissed;
  return DialogAnswer::none;
}

DialogAnswer folder_message_ui(float width, std::string_view message, std::string_view key, float x,
                               float y) {
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  const float extra = notice_paragraph(width, message, key, x, y);
  const float folder_w = winui::label_button_width("Open folder");
  // The two buttons are centred as one group with a gap of 8. A folder button 90 wide in a window
  // of 400 starts at floor((400 - 171) / 2) = 114.
  const float left = x + std::floor((width - (folder_w + 8 + 73)) / 2);
  const Rect folder{left, y + 47 + extra, left + folder_w, y + 68 + extra};
  const Rect ok{folder.right + 8, folder.top, folder.right + 81, folder.bottom};
  const winui::Response open =
      winui::button(on_screen(folder), "Open folder", winui::ButtonKind::normal, false);
  const winui::Response pressed = winui::button(on_screen(ok), "OK", winui::ButtonKind::default_, true);
  // The two answers differ so the caller can tell them apart: done asks for the folder, dismissed
  // only closes the notice.
  if (open.clicked)
    return DialogAnswer::done;
  if (pressed.clicked)
    return DialogAnswer::dismissed;
  return DialogAnswer::none;
}

DialogAnswer yes_no_ui(float width, std::string_view message, std::string_view key, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  // The text and buttons use fixed places that suit a window 400 wide; width sets only the
  // mirror's right edge.
  const int lines =
      winui::paragraph(painter, x + 11, y + 22, message, winui::colour(theme::Role::text), x + 389, k_line);
  // The plain layout has room for three lines, so only those beyond count: five lines move the
  // buttons down by 26 points.
  set_extra_lines(key, static_cast<std::uint64_t>(std::max(lines, 0)), 3);
  const float extra = lines > 3 ? float(lines - 3) * k_line : 0.0F;
  const Rect yes{x + 234, y + 64 + extra, x + 307, y + 85 + extra};
  const Rect no{x + 316, y + 64 + extra, x + 389, y + 85 + extra};
  const winui::Response yes_pressed = winui::button(on_screen(yes), "Yes", winui::ButtonKind::default_, true);
  const winui::Response no_pressed = winui::button(on_screen(no), "No", winui::ButtonKind::normal, false);
  // No is tested first, so it wins if both buttons report a click in one frame.
  if (no_pressed.clicked)
    return DialogAnswer::dismissed;
  if (yes_pressed.clicked)
    return DialogAnswer::done;
  return DialogAnswer::none;
}

} // namespace tov::dialogs
