/*
 * Builds the read-only widgets from two shared steps: one registers an ImGui item over a rect and
 * reports hover, clicks and focus, the other attaches the copy keys and the copy menu to that
 * response. The boxes go through one routine that paints the frame, cuts or wraps the text and
 * then runs both steps, while copyable texts run the steps without painting their text. Ids are
 * hashed from the current window and the caller's keys, so a key must be unique in its window and
 * stay the same between frames, or the focus and an open menu are lost.
 */
#include "app/winui/readonly.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "app/core/desktop/clipboard.hpp"
#include "app/winui/access.hpp"
#include "app/winui/field_frame.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/item.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/menu_popup.hpp"
#include "app/winui/text.hpp"
#include "app/winui/wrap.hpp"
#include "i18n/placeholder.hpp"

namespace tov::winui {
namespace {

using theme::Role;

// The windowing layer's number of the Insert key.

ImGuiID hashed(ImGuiID seed, std::string_view text) {
  return ImHashStr(text.data(), text.size(), seed);
}
// Calls are chained, each result seeding the next, so the order of the key's parts counts: a and b
// swapped give another id.
ImGuiID hashed(ImGuiID seed, std::int32_t value) {
  return ImHashData(&value, sizeof value, seed);
}
// Doubles each "&" so that label parsing takes it as a plain character: "A&B" becomes "A&&B".
std::string literal_label(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '&')
      out += '&';
  }
  return out;
}

ImGuiID window_seed() {
  return ImGui::GetCurrentWindow()->ID;
}

// Clicks and, when `focusable`, the keyboard focus over the rect.
Response sense(Rect rect, ImGuiID id, bool focusable) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImRect bb(rect.left, rect.top, rect.right, rect.bottom);
  Response response{.id = id, .rect = rect};
  winui::add_item(bb, id, nullptr, focusable ? ImGuiItemFlags_Inputable : ImGuiItemFlags_NoNav);
  // These flags belong to the last item added, so the item must be registered first. Focus that
  // arrives by Tab also turns the focus highlight back on.
  if (focusable && (g.LastItemData.StatusFlags & ImGuiItemStatusFlags_FocusedByTabbing)) {
    ImGui::SetFocusID(id, window);
    g.NavDisableHighlight = false;
  }
  response.clicked = ImGui::ButtonBehavior(bb, id, &response.hovered, &response.held);
  response.focused = focusable && g.NavId == id && g.NavWindow == window;
  if (focusable)
    focus_on_press(id, response);
  return response;
}

// The lines of a wrapped box's text in its room; at least one.
std::vector<std::string> wrapped_lines(std::string_view text, float room) {
  std::vector<std::string> lines = wrap_words(text, room);
  // Callers depend on this: readonly_box reads the front line, and readonly_wrapped_height
  // subtracts one from the unsigned line count.
  if (lines.empty())
    lines.emplace_back();
  return lines;
}

Response readonly_box(Rect rect, std::string_view text, ImGuiID id, bool isolate,
                      const std::function<void(Rect)>& icon, bool wrapped = false) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  draw_field_frame(painter, rect, FieldLook::read_only);
  const std::optional<float> axis = mirror_axis();
  // A mirrored rect is turned back into layout coordinates, so the insets below are always added
  // to `left`. With the axis at 400, a rect from 300 to 380 becomes 20 to 100. The icon's square
  // is mirrored again because its painter works in screen points.
  float left = axis ? *axis - rect.right : rect.left;
  const float right = axis ? *axis - rect.left : rect.right;
  if (icon) {
    const float x = left + 3;
    const float y = rect.top + std::floor((rect.height() - 16) / 2);
    icon(axis ? Rect{*axis - x - 16, y, *axis - x, y + 16} : Rect{x, y, x + 16, y + 16});
    left += 18;
  }
  const Font font = dialog_font();
  // The text starts 5 points in and keeps 4 free at the far end: a box 200 wide leaves 191, or 173
  // beside an icon. readonly_wrapped_height takes off the same 9, and the two must agree or the
  // box gets the wrong height for its lines.
  const float room = right - left - 9;
  std::vector<std::string> lines =
      wrapped ? wrapped_lines(text, room) : std::vector<std::string>{elide_to_width(font, text, room)};
  const bool cut = !wrapped && lines.front() != text;
  // A wrapped box's lines stand as a one-line box's first line does, one
  // line step apart.
  const float first = rect.top + std::floor((k_readonly_box_height - 8) / 2) + 7;
  // For a box 23 high both forms give rect.top + 14. In a taller wrapped box the constant keeps
  // the first line near the top, where rect.height() would centre it.
  const float at = wrapped ? first : rect.top + std::floor((rect.height() - 8) / 2) + 7;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Each line is isolated by itself, since each is drawn as a separate text.
    std::string shown = std::move(lines[i]);
    if (axis && isolate)
      shown = i18n::isolate_bidi(i18n::left_to_right_isolate, shown);
    (void)caption(painter, left + 5, at + float(i) * k_readonly_line_step, shown, colour(Role::text));
  }
  const Response response = sense(rect, id, true);
  // The name is the text itself: an address's "&" is no access-key mark.
  widget_info(response, AccessRole::textbox, literal_label(text), true, std::nullopt);
  if (response.focused)
    draw_focus_line(painter, rect);
  copy_context_menu(response, text);
  // The tooltip gets the uncut text, and appears only when the box could not show it whole.
  if (cut && response.hovered)
    text_tooltip(text);
  return response;
}

} // namespace

void copy_text(std::string_view text) {
  // Nothing is read back: the clipboard answers no one here.
  (void)app::copy_text(text);
}

std::int32_t key_edge(float edge) {
  if (std::isnan(edge))
    return 0;
  constexpr float low = static_cast<float>(std::numeric_limits<std::int32_t>::min());
  if (edge <= low)
    return std::numeric_limits<std::int32_t>::min();
  if (edge >= 2147483520.0F)
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::trunc(edge));
}

// Builds its storage keys the same way as copy_context_menu, so the two must change together, and
// it must be called inside the widget's own window.
std::optional<ImVec2> copy_menu_position(const Response& response) {
  ImGuiStorage& memory = *ImGui::GetStateStorage();
  const ImGuiID key = hashed(response.id, "copy-menu");
  if (!memory.GetBool(key, false))
    return std::nullopt;
  return ImVec2(memory.GetFloat(hashed(key, "x")), memory.GetFloat(hashed(key, "y")));
}

// Handles the copy keys, then the two ways to open the menu, then the menu itself. The open flag
// and the position are stored under the widget's id and so last between frames.
void copy_context_menu(const Response& response, std::string_view text) {
  ImGuiIO& io = ImGui::GetIO();
  ImGuiStorage& memory = *ImGui::GetStateStorage();
  const ImGuiID key = hashed(response.id, "copy-menu");
  const auto open_at = [&](float x, float y) {
    memory.SetBool(key, true);
    memory.SetFloat(hashed(key, "x"), x);
    memory.SetFloat(hashed(key, "y"), y);
  };
  // The copy keys stay in the input for whatever else reads them.
  if (response.focused && io.KeyCtrl &&
      (ImGui::IsKeyPressed('C', false) || ImGui::IsKeyPressed(k_key_insert, false)))
    copy_text(text);
  if (response.hovered && ImGui::IsMouseClicked(1) && ImGui::IsMousePosValid(&io.MousePos))
    open_at(io.MousePos.x, io.MousePos.y);
  // The keyboard has no pointer position to use, so the menu opens at the box's lower left corner.
  if (response.focused && io.KeyShift && !io.KeyCtrl && take_key_press(k_key_f10)) {
    open_at(response.rect.left, response.rect.bottom);
  }
  // Read back after the opening checks, so a menu opened just now is shown in this same frame.
  const std::optional<ImVec2> at = copy_menu_position(response);
  if (!at)
    return;
  // Empty text greys the entry, but the menu still opens.
  const chrome::MenuEntry entries[] = {chrome::MenuEntry::command("&Copy", 0, !text.empty())};
  // The id makes the popup's name distinct for each widget: id 42 gives "copy-0000002A".
  const std::string name = fmt::format("copy-{:08X}", response.id);
  // The point is a screen point also in a right-to-left dialog.
  auto ltr = push_mirror(false, 0, 0);
  const chrome::MenuOutcome outcome = chrome::menu_popup(name, at->x, at->y, entries);
  if (outcome.kind == chrome::MenuOutcome::Kind::chosen)
    copy_text(text);
  // With any other outcome the flag stays set, and the menu is run again next frame.
  if (outcome.kind == chrome::MenuOutcome::Kind::chosen ||
      outcome.kind == chrome::MenuOutcome::Kind::dismissed)
    memory.SetBool(key, false);
}

Response readonly_field(Rect rect, std::string_view text, std::string_view key) {
  return readonly_box(rect, text, hashed(hashed(window_seed(), "readonly"), key), true, {});
}

Response readonly_box_a(Rect rect, std::string_view text, bool isolate_in_rtl, ReadonlyBoxKey key) {
  // The edges are part of the id, so a box that moves by a whole point becomes a new widget and
  // loses its focus and its open menu.
  const ImGuiID id = hashed(hashed(hashed(window_seed(), key.text), key.a), key.b);
  return readonly_box(rect, text, id, isolate_in_rtl, {});
}

float readonly_wrapped_height(std::string_view text, float width) {
  // Three lines take 23 + 2 * 13 = 49 points. Empty text still counts as one line and takes 23.
  return k_readonly_box_height + float(wrapped_lines(text, width - 9).size() - 1) * k_readonly_line_step;
}

Response readonly_box_wrapped(Rect rect, std::string_view text, ReadonlyBoxKey key) {
  // Hashed exactly as in readonly_box_a, so within a window the two kinds must not share a key.
  const ImGuiID id = hashed(hashed(hashed(window_seed(), key.text), key.a), key.b);
  return readonly_box(rect, text, id, false, {}, true);
}

Response readonly_box_b(Rect rect, std::string_view text, ReadonlyRowKey key,
                        const std::function<void(Rect)>& icon) {
  const ImGuiID id = hashed(hashed(window_seed(), key.text), key.a);
  return readonly_box(rect, text, id, true, icon);
}

Response copyable_text(Rect rect, std::string_view key, std::string_view text, bool tooltip) {
  // Not focusable, so `focused` stays false and the copy keys and Shift+F10 do nothing here; the
  // menu opens by right click only.
  const Response response = sense(rect, hashed(hashed(window_seed(), "copyable"), key), false);
  copy_context_menu(response, text);
  if (tooltip && response.hovered)
    text_tooltip(text);
  return response;
}

Response copyable_text_keyed(Rect rect, std::string_view key_a, std::string_view key_b, std::string_view text,
                             bool tooltip) {
  const Response response =
      sense(rect, hashed(hashed(hashed(window_seed(), "copyable"), key_a), key_b), false);
  copy_context_menu(response, text);
  if (tooltip && response.hovered)
    text_tooltip(text);
  return response;
}

void status_text(Rect rect, std::string_view key, std::string_view text) {
  const ImGuiID id = hashed(hashed(window_seed(), "readable"), key);
  const ImRect bb(rect.left, rect.top, rect.right, rect.bottom);
  // Registered without button behaviour or keyboard navigation, so it takes neither presses nor
  // focus.
  winui::add_item(bb, id, nullptr, ImGuiItemFlags_NoNav);
  (void)ImGui::ItemHoverable(bb, id);
  // Only described, with no announcement: its value follows the text every
  // frame, so a screen reader reading it sees each change.
  AccessNode node;
  node.id = id;
  node.role = AccessRole::label;
  node.value = std::string(text);
  node.rect = rect;
  add_access_node(std::move(node));
}

} // namespace tov::winui
