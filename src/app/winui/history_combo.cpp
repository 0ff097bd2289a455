/*
 * Builds the parts of an editable combo box out of a line edit, a hand-made arrow button and a
 * popup menu. The edit and the button divide one rectangle at a shared arrow width, and both paint
 * the chevron through the same function. Key presses are taken from the toolkit's input only while
 * the edit has the focus. The one thing remembered between frames is whether the edit had the
 * focus, kept in the window's state storage; the text and the open flag belong to the caller.
 */
#include "app/winui/history_combo.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include <imgui_internal.h>

#include "app/host/frame_request.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/combo_box.hpp"
#include "app/winui/field_frame.hpp"
#include "app/winui/item.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/menu.hpp"
#include "app/winui/menu_popup.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"

namespace tov::winui {
namespace {

using theme::Role;

// The edit's area, the button and the chevron are all measured from this width; they must agree,
// or the button would overlap the text.
constexpr float k_arrow_width = 20;

ImGuiID named(std::string_view name, ImGuiID seed) {
  return ImHashStr(name.data(), name.size(), seed);
}

// The byte offset of character `n` of UTF-8 text (the end when it has fewer).
std::size_t offset_of(std::string_view text, std::size_t n) {
  // Only bytes that begin a character are counted, so the offset never falls inside one. In "éa"
  // character 1 is at byte 2, as the second byte of "é" is passed over.
  std::size_t at = 0;
  for (std::size_t seen = 0; at < text.size(); ++at)
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && seen++ == n)
      return at;
  return text.size();
}

} // namespace

std::string shortened_entry(std::string_view text) {
  const std::size_t length = char_count(text);
  // The shortest text that is cut has 73 characters and becomes 36 + 1 + 35 = 72, so no result is
  // longer than 72 characters.
  if (length < 73)
    return std::string(text);
  std::string out(text.substr(0, offset_of(text, 36)));
  out += "\xE2\x80\xA6";
  out += text.substr(offset_of(text, length - 35));
  return out;
}

void edit_combo_chevron(ImDrawList& painter, Rect rect) {
  const bool rtl = mirror_axis().has_value();
  const float x0 = rtl ? rect.left + 1 : rect.right - k_arrow_width;
  // The chevron is 8 wide, so an offset of 6 centres it in the 20 of the arrow: with the right
  // edge at 200 it spans 186 to 194. The other offsets, 2 and 10, move it towards the text in
  // either direction of reading.
  const float dx = theme::is_oressa() ? (rtl ? 10 : 2) : 6;
  const float x = x0 + dx;
  const float y = rect.top + std::floor((rect.height() - 5) / 2);
  const ImVec2 points[3] = {{x, y + 0.5F}, {x + 4, y + 4.5F}, {x + 8, y + 0.5F}};
  painter.AddPolyline(points, 3, to_imgui(colour(Role::combo_chevron)), 0, size(theme::Size::chevron_width));
}

EditResponse combo_edit(Rect rect, std::string& text) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  ImGuiStorage& memory = *ImGui::GetStateStorage();
  const ImGuiID memo = widget_id_at("combo-edit-focus", rect);
  // The frame and accent are painted before the edit runs, and only the edit tells whether it has
  // the focus, so the accent uses the previous frame's answer.
  const bool had_focus = memory.GetBool(memo, false);
  draw_field_frame(painter, rect, FieldLook::normal);
  if (had_focus)
    draw_focus_line(painter, rect);
  edit_combo_chevron(painter, rect);
  const Rect area = mirror_axis() ? Rect{rect.left + k_arrow_width, rect.top, rect.right - 3, rect.bottom}
                                  : Rect{rect.left + 3, rect.top, rect.right - k_arrow_width, rect.bottom};
  EditResponse edit = line_edit_at(area, text, true, false, 2);
  // Callers get the whole combo's rectangle, not the inset area the text was edited in.
  edit.rect = rect;
  // The accent follows in the next frame, which is asked for: the focus may
  // move without input (handed back after a choice from the list).
  if (edit.has_focus != had_focus) {
    memory.SetBool(memo, edit.has_focus);
    request_frame_within(std::chrono::milliseconds(0));
  }
  return edit;
}

Response combo_arrow_button(Rect rect, std::string_view id, bool open) {
  const Rect button = mirror_axis()
                          ? Rect{rect.left + 1, rect.top + 1, rect.left + k_arrow_width, rect.bottom - 1}
                          : Rect{rect.right - k_arrow_width, rect.top + 1, rect.right - 1, rect.bottom - 1};
  // Seeded from the current window, so the same `id` in two windows names two buttons.
  const ImGuiID widget = named(id, ImGui::GetCurrentWindow()->GetID("combo-arrow"));
  const ImRect bb(button.left, button.top, button.right, button.bottom);
  winui::add_item(bb, widget, nullptr, ImGuiItemFlags_NoNav);
  Response response{.id = widget};
  // Not focusable: a press leaves the keyboard focus where it was.
  response.clicked =
      ImGui::ButtonBehavior(bb, widget, &response.hovered, &response.held, ImGuiButtonFlags_NoNavFocus);
  // Done before the fill is chosen, so that the button's look follows the response the caller
  // receives.
  response = swallow_dismiss_click(response, button);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const float radius = std::clamp(std::round(size(theme::Size::radius_part)), 0.0F, 255.0F);
  std::optional<Role> fill;
  // An open list keeps the pressed look without the pointer. A press dragged off the button loses
  // it, as `hovered` is then false.
  if ((response.held && response.hovered) || open)
    fill = Role::combo_arrow_pressed;
  else if (response.hovered)
    fill = Role::combo_arrow_hot;
  if (fill) {
    painter.AddRectFilled(ImVec2(button.left, button.top), ImVec2(button.right, button.bottom),
                          to_imgui(colour(*fill)), radius);
    // The fill has covered the chevron that `combo_edit` painted, so it is painted again on top.
    // This relies on `combo_edit` being called first.
    edit_combo_chevron(painter, rect);
  }
  return response;
}

bool open_key_pressed(const EditResponse& edit) {
  if (!edit.has_focus)
    return false;
  ImGuiIO& io = ImGui::GetIO();
  // Alt is tested before the press is taken, so a plain Down stays available to `list_arrow_keys`.
  if (io.KeyAlt && take_key_press(io.KeyMap[ImGuiKey_DownArrow]))
    return true;
  // F4 counts only without modifiers, which leaves Alt+F4 untaken.
  return !io.KeyAlt && !io.KeyCtrl && !io.KeyShift && take_key_press(k_key_f4);
}

std::optional<std::size_t> list_arrow_keys(const EditResponse& edit, std::size_t count,
                                           std::optional<std::size_t> current) {
  if (!edit.has_focus || count == 0)
    return std::nullopt;
  keep_keys(*ImGui::GetCurrentContext(), edit, false, true, false);
  ImGuiIO& io = ImGui::GetIO();
  // Steps stop at the ends and do not wrap: of 3 entries, Down from 2 gives 2 and Up from 0 gives
  // 0, still returned as a step. Without a current entry either key gives entry 0.
  if (take_key_press(io.KeyMap[ImGuiKey_DownArrow]))
    return current ? std::min(*current + 1, count - 1) : 0;
  if (take_key_press(io.KeyMap[ImGuiKey_UpArrow]))
    return current ? (*current == 0 ? 0 : *current - 1) : 0;
  return std::nullopt;
}

void keep_combo_keys(const EditResponse& edit, bool open) {
  keep_keys(*ImGui::GetCurrentContext(), edit, false, true, open);
}

std::optional<std::size_t> history_combo(std::string_view name, Rect anchor,
                                         std::span<const std::string> entries, std::string_view empty_text,
                                         bool& open) {
  if (!open)
    return std::nullopt;
  const std::string popup = "drop-" + std::string(name);
  const std::size_t shown = std::min(entries.size(), k_history_shown);
  // Every "&" doubled: an entry forms no access key.
  std::vector<std::string> labels;
  // The labels are complete before the first row is made and outlive the popup call, so a row may
  // refer to its label's text.
  labels.reserve(shown);
  for (std::size_t i = 0; i < shown; ++i) {
    std::string label;
    // Shortening comes before doubling, so the length limit counts the characters of the entry and
    // no "&&" pair is cut in half: "a&b" becomes "a&&b".
    for (char c : shortened_entry(entries[i])) {
      label += c;
      if (c == '&')
        label += '&';
    }
    labels.push_back(std::move(label));
  }
  std::vector<chrome::MenuEntry> rows;
  rows.reserve(std::max<std::size_t>(shown, 1));
  for (std::size_t i = 0; i < shown; ++i)
    rows.push_back(chrome::MenuEntry::command(labels[i], i));
  if (rows.empty())
    rows.push_back(
        chrome::MenuEntry::command(empty_text, std::numeric_limits<chrome::MenuAction>::max(), false));
  const chrome::MenuOutcome outcome =
      chrome::menu_popup(popup, mirror_axis() ? anchor.right : anchor.left, anchor.bottom, rows);
  // The action is the row's index, and rows follow the order of `entries`, so it can be returned
  // as it is.
  if (outcome.kind == chrome::MenuOutcome::Kind::chosen && outcome.action < shown) {
    open = false;
    return static_cast<std::size_t>(outcome.action);
  }
  if (outcome.kind == chrome::MenuOutcome::Kind::chosen ||
      outcome.kind == chrome::MenuOutcome::Kind::dismissed)
    open = false;
  return std::nullopt;
}

} // namespace tov::winui
