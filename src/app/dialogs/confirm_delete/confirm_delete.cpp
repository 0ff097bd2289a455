#include "app/dialogs/confirm_delete/confirm_delete.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <imgui.h>

#include "app/core/actions/confirm.hpp"
#include "app/dialogs/routine/frame/memory.hpp"
#include "app/theme/palette.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/text.hpp"
#include "app/winui/wrap.hpp"
#include "i18n/i18n.hpp"

namespace tov::dialogs {
namespace {

using winui::on_screen;

using winui::Rect;

constexpr float k_confirm_line = 13;

// The lines the question is drawn as. A line broken by the text itself
// stays broken; when its first line is wider than the column, the break
// moves back to the end of that line's first sentence, so that the
// sentence still stands on a line of its own and the rest wraps below it.
std::vector<std::string> question_parts(std::string text, float width) {
  const std::size_t newline = text.find('\n');
  if (newline == std::string::npos)
    return {std::move(text)};
  const std::string_view first = std::string_view(text).substr(0, newline);
  std::string rest = text.substr(newline + 1);
  if (winui::layout_text(winui::dialog_font(), first) <= width)
    return {std::string(first), std::move(rest)};
  const std::size_t end = first.find(". ");
  if (end == std::string_view::npos)
    return {std::move(text)};
  return {std::string(first.substr(0, end + 1)), std::string(first.substr(end + 2)) + " " + rest};
}

// The question; gives the points everything below it moves down.
float question(ImDrawList& painter, const app::RemoveRequest& request, float x, float y, float right,
               float step) {
  int lines = 0;
  for (const std::string& part : question_parts(app::removal_question(request), right - x))
    lines += winui::paragraph(painter, x, y + float(lines) * step, part, winui::colour(theme::Role::text),
                              right, step);
  set_extra_lines(k_confirm_delete_name, static_cast<std::uint64_t>(std::max(lines, 0)), 3);
  return lines > 3 ? float(lines - 3) * k_confirm_line : 0.0F;
}

struct Pressed {
  winui::Response yes;
  winui::Response no;
};

Pressed classic_body(ImDrawList& painter, app::RemoveRequest& request, float x, float y) {
  const float e = question(painter, request, x + 11, y + 21, x + 362, k_confirm_line);
  (void)winui::check_box(x + 24, y + 60 + e, request.delete_files, app::removal_files_label(request), true);
  const Rect yes{x + 94, y + 86 + e, x + 167, y + 107 + e};
  const Rect no{x + 207, y + 86 + e, x + 280, y + 107 + e};
  Pressed pressed{winui::button(on_screen(yes), "Yes", winui::ButtonKind::default_, true),
                  winui::button(on_screen(no), "No", winui::ButtonKind::normal, false)};
  (void)winui::check_box(x + 24, y + 120 + e, request.dont_ask_again,
                         i18n::tr("Don't show this dialog again"), true);
  return pressed;
}

// NOTE: the badge's mark is drawn here (a triangle with "!"): the icon
// sets carry no warning sign to tint.
void warning_badge(ImDrawList& painter, float x, float y) {
  const theme::Color error = winui::colour(theme::Role::error);
  const float toward = theme::dark_mode() ? 0.80F : 0.88F;
  const Rect badge = on_screen({x + 22, y + 20, x + 66, y + 64});
  painter.AddRectFilled(ImVec2(badge.left, badge.top), ImVec2(badge.right, badge.bottom),
                        winui::to_imgui(palette::mix(error, winui::colour(theme::Role::list), toward)), 14);
  const float cx = (badge.left + badge.right) / 2;
  const float cy = y + 42;
  painter.AddTriangle(ImVec2(cx, cy - 10), ImVec2(cx + 11, cy + 9), ImVec2(cx - 11, cy + 9),
                      winui::to_imgui(error), 2);
  painter.AddRectFilled(ImVec2(cx - 1, cy - 4), ImVec2(cx + 1, cy + 3), winui::to_imgui(error));
  painter.AddRectFilled(ImVec2(cx - 1, cy + 5), ImVec2(cx + 1, cy + 7), winui::to_imgui(error));
}

Pressed oressa_body(ImDrawList& painter, float width, app::RemoveRequest& request, float x, float y) {
  warning_badge(painter, x, y);
  const float e = question(painter, request, x + 82, y + 34, x + 418, 19);
  (void)winui::check_box(x + 82, y + 98 + e, request.delete_files, app::removal_files_label(request), true);
  (void)winui::check_box(x + 82, y + 124 + e, request.dont_ask_again,
                         i18n::tr("Don't show this dialog again"), true);
  winui::fill_rect(painter, {x, y + 160 + e, x + width, y + 218 + e}, winui::colour(theme::Role::header));
  winui::fill_rect(painter, {x, y + 160 + e, x + width, y + 161 + e}, winui::colour(theme::Role::list_frame));
  const auto button_width = [](std::string_view label) {
    return std::clamp(winui::text_width(label, 90), 90.0F, 170.0F);
  };
  const float yes_width = button_width("Yes");
  const float no_width = button_width("No");
  const Rect yes{x + 418 - yes_width, y + 172 + e, x + 418, y + 206 + e};
  const Rect no{yes.left - 10 - no_width, y + 172 + e, yes.left - 10, y + 206 + e};
  return {winui::button(on_screen(yes), "Yes", winui::ButtonKind::default_, true),
          winui::button(on_screen(no), "No", winui::ButtonKind::normal, false)};
}

} // namespace

ConfirmDeleteSize confirm_delete_size() {
  return theme::is_oressa() ? k_confirm_delete_oressa : k_confirm_delete_classic;
}

ConfirmDeleteAnswer confirm_delete_ui(float width, app::RemoveRequest& request, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // Inside a mirrored region (the window-wide one) the body stays mirrored.
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  const Pressed pressed =
      theme::is_oressa() ? oressa_body(painter, width, request, x, y) : classic_body(painter, request, x, y);
  const winui::Response& yes_pressed = pressed.yes;
  const winui::Response& no_pressed = pressed.no;
  using Choice = ConfirmDeleteAnswer::Choice;
  if (no_pressed.clicked)
    return {Choice::no, false};
  if (yes_pressed.clicked)
    return {request.delete_files ? Choice::delete_files : Choice::keep_files, request.dont_ask_again};
  // The box goes with "no answer yet" too: a window closed now answers
  // with it.
  return {Choice::none, request.dont_ask_again};
}

} // namespace tov::dialogs
