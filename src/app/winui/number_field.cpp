/*
 * Builds whole-number input on top of the one-line editor: number_edit lets the editor take its
 * keys first, then filters, steps or clamps the resulting string and writes any change back to
 * both the caller's string and the editor. number_field puts a frame and an error edge round that,
 * and spin_box adds the arrows of spin_arrows, whose step applies to text number_edit has already
 * corrected. The text itself holds the value, so it may be empty or out of range while it is being
 * typed. What has to last between frames, the focus to hand back and the wheel's fraction, lies in
 * the toolkit's state storage under ids derived from the widget's.
 */
#include "app/winui/number_field.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <imgui_internal.h>

#include "app/winui/access.hpp"
#include "app/winui/button.hpp"
#include "app/winui/button_row.hpp"
#include "app/winui/field_frame.hpp"
#include "app/winui/item.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/scroll_bar.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "i18n/i18n.hpp"

namespace tov::winui {
namespace {

using theme::Role;

// Takes digits with at most one leading plus: "+7" gives 7, while "-7", "7a", empty text and a
// number beyond 64 bits give none.
std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  if (text.starts_with('+'))
    text.remove_prefix(1);
  // all_of is true for an empty range, so empty text needs a test of its own.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits alone do not make a value: from_chars still reports those that overflow 64 bits.
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// Unlike parse_unsigned this lets a minus sign through. from_chars accepts no plus sign, so a
// leading one is removed first.
std::optional<std::int64_t> parse_signed(std::string_view text) {
  if (text.starts_with('+'))
    text.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// Zero counts as one digit; 65535 gives 5.
std::size_t digits_of(std::uint64_t value) {
  return std::to_string(value).size();
}

// value + step within min..max, without overflow.
std::uint64_t stepped(std::int64_t value, std::int64_t step, std::uint64_t min, std::uint64_t max) {
  // 128 bits hold every sum of two signed 64-bit numbers and every unsigned 64-bit bound, so
  // neither the addition nor the comparisons can wrap. With value 3, step -10 and min 1 the sum is
  // -7 and the result 1.
  const __int128 sum = static_cast<__int128>(value) + step;
  if (sum < static_cast<__int128>(min))
    return min;
  if (sum > static_cast<__int128>(max))
    return max;
  return static_cast<std::uint64_t>(sum);
}

} // namespace

std::uint64_t parse_clamped(std::string_view text, std::uint64_t min, std::uint64_t max) {
  auto value = parse_unsigned(text);
  if (!value)
    return min;
  // std::clamp requires min <= max, so callers must pass the bounds in order.
  return std::clamp(*value, min, max);
}

bool number_valid(std::string_view text, std::uint64_t min, std::uint64_t max) {
  auto value = parse_unsigned(text);
  return value && *value >= min && *value <= max;
}

namespace {

// The room of the widest value with as many digits as `max`.
float widest_value(std::uint64_t max) {
  // Digits may differ in width in a proportional font, so each is tried in every place: for a max
  // of 65535, "00000" up to "99999".
  float widest = 0;
  for (char digit = '0'; digit <= '9'; ++digit)
    widest = std::max(widest, layout_text(dialog_font(), std::string(digits_of(max), digit)));
  return widest;
}

// The spin box's arrow column.
constexpr float k_arrows_width = 19;

} // namespace

float number_field_width(std::uint64_t max, float designed) {
  return std::max(designed, text_box_width_for(widest_value(max)));
}

float spin_box_width(std::uint64_t max, float designed) {
  return std::max(designed, text_box_width_for(widest_value(max)) + k_arrows_width);
}

// The order matters: the filter runs on what the editor left this frame, stepping on the filtered
// digits, and clamping last, so that a single write-back carries the final text.
EditResponse number_edit(Rect rect, std::string& text, std::uint64_t min, std::uint64_t max, bool enabled) {
  ImGuiIO& io = ImGui::GetIO();
  EditResponse response = line_edit_plain(rect, text, enabled);
  // Filtering the whole text rather than single keys covers pasted text too: with a max of 99999
  // "1,234 KB" becomes "1234", and with a max of 999 it is cut to "123".
  std::string kept;
  for (char c : text)
    if (c >= '0' && c <= '9')
      kept += c;
  if (kept.size() > digits_of(max))
    kept.resize(digits_of(max));
  keep_keys(*ImGui::GetCurrentContext(), response, false, true, false);
  if (response.has_focus && !io.KeyCtrl) {
    const std::pair<ImGuiKey, std::int64_t> keys[] = {
        {ImGuiKey_UpArrow, 1}, {ImGuiKey_DownArrow, -1}, {ImGuiKey_PageUp, 10}, {ImGuiKey_PageDown, -10}};
    // One key steps per frame; the break ends the search at the first one taken.
    for (auto [key, step] : keys)
      if (take_key_press(io.KeyMap[key])) {
        const auto value = parse_unsigned(kept);
        // An empty field steps from min, so with min 1 Up gives 2. The cap at INT64_MAX comes
        // before the cast, as a larger value would turn negative and stepped would then return
        // min.
        const std::int64_t from =
            value ? static_cast<std::int64_t>(
                        std::min<std::uint64_t>(*value, std::numeric_limits<std::int64_t>::max()))
                  : static_cast<std::int64_t>(
                        std::min<std::uint64_t>(min, std::numeric_limits<std::int64_t>::max()));
        kept = std::to_string(stepped(from, step, min, max));
        break;
      }
  }
  // The range is enforced only once the focus goes. Clamping at each key would make 80 impossible
  // to type where min is 10, since the first "8" would at once become "10". Empty text turns into
  // min here, and "007" into "7".
  if (response.lost_focus)
    kept = std::to_string(parse_clamped(kept, min, max));
  if (kept != text) {
    text = std::move(kept);
    set_editor_text(response.id, text);
  }
  // Parsed again because the text may have just changed. Assistive tools get a value inside the
  // range even while the text is not: empty text is reported as min, and 250 with a max of 100 as
  // 100.
  const auto value = parse_unsigned(text);
  set_access_range(response.id, {static_cast<double>(value ? std::clamp(*value, min, max) : min),
                                 static_cast<double>(min), static_cast<double>(max), 1});
  return response;
}

// The frame goes down before the editor, the error edge and focus line after it, because later
// shapes in a draw list cover earlier ones. The error test sees the text as number_edit left it,
// and a disabled field shows no error.
EditResponse number_field(Rect rect, std::string& text, std::uint64_t min, std::uint64_t max, bool enabled) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  draw_field_frame(painter, rect, enabled ? FieldLook::normal : FieldLook::disabled);
  EditResponse response = number_edit(rect, text, min, max, enabled);
  if (enabled && !number_valid(text, min, max))
    draw_error_border(painter, rect);
  if (response.has_focus)
    draw_focus_line(painter, rect);
  return response;
}

int spin_arrows(Rect rect, bool enabled, std::string_view id) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // Rounding down keeps the split on a whole point of the height; a height of 19 gives 9 above and
  // 10 below.
  const float h = std::floor(rect.height() / 2);
  const Rect halves[2] = {{rect.left, rect.top, rect.right, rect.top + h},
                          {rect.left, rect.top + h, rect.right, rect.bottom}};
  int result = 0;
  for (int index = 0; index < 2; ++index) {
    const Rect half = halves[index];
    // The id hashes the int index, 0 for up and 1 for down, with the box's id as seed. spin_box
    // rebuilds the same hash to learn whether an arrow is held, so both must change together.
    const ImGuiID half_id = ImHashData(&index, sizeof index, ImGui::GetID(id.data(), id.data() + id.size()));
    const ImRect bb(half.left, half.top, half.right, half.bottom);
    // Never a focus stop: neither Tab nor an arrow key lands on an arrow,
    // and a press leaves the keyboard focus where it was.
    winui::add_item(bb, half_id, nullptr,
                    ImGuiItemFlags_NoNav | ImGuiItemFlags_NoTabStop |
                        (enabled ? 0 : ImGuiItemFlags_Disabled));
    bool hovered = false, held = false;
    if (enabled)
      ImGui::ButtonBehavior(bb, half_id, &hovered, &held,
                            ImGuiButtonFlags_PressedOnClick | ImGuiButtonFlags_NoNavFocus);
    pass_focus_if_disabled(half_id, enabled);
    // A click asked for by an assistive tool steps the value without any pointer press.
    const bool access_click = enabled && take_access_request(half_id, AccessAction::click).has_value();
    widget_info(
        Response{.id = half_id, .clicked = access_click, .hovered = hovered, .held = held, .rect = half},
        AccessRole::button, i18n::tr(index == 0 ? "Increase" : "Decrease"), enabled, std::nullopt);
    if (access_click)
      result = index == 0 ? 1 : -1;
    if (enabled && (held || hovered)) {
      const Rect inset = half.grown(-1);
      painter.AddRectFilled(ImVec2(inset.left, inset.top), ImVec2(inset.right, inset.bottom),
                            to_imgui(colour(held ? Role::subtle_pressed : Role::subtle_hot)),
                            std::clamp(std::round(size(theme::Size::radius_part)), 0.0F, 255.0F));
    }
    const float cx = (half.left + half.right) / 2, cy = (half.top + half.bottom) / 2;
    const float dir = index == 0 ? 1 : -1;
    // y grows downwards, so a dir of 1 puts the base below the centre and the tip above it,
    // pointing up; -1 turns the triangle over.
    const ImVec2 points[3] = {{cx - 3, cy + 1.5F * dir}, {cx + 3, cy + 1.5F * dir}, {cx, cy - 1.5F * dir}};
    painter.AddConvexPolyFilled(points, 3, to_imgui(colour(enabled ? Role::text : Role::chevron_disabled)));
    if (enabled && repeat_button(half_id, Response{.id = half_id, .hovered = hovered, .held = held}))
      result = index == 0 ? 1 : -1;
  }
  return result;
}

EditResponse spin_box(Rect rect, std::string& text, std::uint64_t min, std::uint64_t max, bool enabled,
                      std::string_view id) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  draw_field_frame(painter, rect, enabled ? FieldLook::normal : FieldLook::disabled);
  const bool rtl = mirror_axis().has_value();
  // rect is already in screen terms, so mirroring only decides which side the arrows take. The
  // one-point insets keep them off the frame's edge.
  const Rect arrows = rtl ? Rect{rect.left + 1, rect.top + 1, rect.left + k_arrows_width, rect.bottom - 1}
                          : Rect{rect.right - k_arrows_width, rect.top + 1, rect.right - 1, rect.bottom - 1};
  const Rect editor = rtl ? Rect{rect.left + k_arrows_width, rect.top, rect.right, rect.bottom}
                          : Rect{rect.left, rect.top, rect.right - k_arrows_width, rect.bottom};
  EditResponse response = number_edit(editor, text, min, max, enabled);
  const int step = spin_arrows(arrows, enabled, id);
  if (step != 0) {
    // Text with no readable number steps from min, as with the keys in number_edit.
    const std::int64_t value =
        parse_signed(text).value_or(static_cast<std::int64_t>(std::min<std::uint64_t>(min, INT64_MAX)));
    text = std::to_string(stepped(value, step, min, max));
    set_editor_text(response.id, text);
  }
  // An arrow holds the pointer while pressed (for its repeat), which the
  // editor takes for a click elsewhere; the keyboard focus it had comes back
  // when the arrow lets go, so Up and Down go on stepping the box.
  {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiStorage& memory = *ImGui::GetStateStorage();
    const ImGuiID base = ImGui::GetID(id.data(), id.data() + id.size());
    const int up = 0, down = 1;
    // Must match the ids made in spin_arrows, down to the int type, since the bytes of the index
    // are hashed.
    const bool arrow_held = g.ActiveId != 0 && (g.ActiveId == ImHashData(&up, sizeof up, base) ||
                                                g.ActiveId == ImHashData(&down, sizeof down, base));
    const ImGuiID keep = ImHashStr("spin-keeps-focus", 0, base);
    // Set only if the editor loses the focus during the press, so an arrow pressed on a box that
    // was not being edited does not pull the focus into it.
    if (arrow_held && response.lost_focus)
      memory.SetBool(keep, true);
    else if (!arrow_held && memory.GetBool(keep)) {
      memory.SetBool(keep, false);
      // If another control has become active meanwhile, it keeps the focus; the note is dropped
      // either way.
      if (enabled && g.ActiveId == 0) {
        ImGui::SetActiveID(response.id, ImGui::GetCurrentWindow());
        ImGui::SetFocusID(response.id, ImGui::GetCurrentWindow());
        set_editor_text(response.id, text);
        // Lets the focus line below show in this same frame.
        response.has_focus = true;
      }
    }
  }
  if (response.has_focus)
    draw_focus_line(painter, rect);
  if (enabled && !number_valid(text, min, max))
    draw_error_border(painter, rect);
  return response;
}

// Wheel movement below one step adds up over frames: three frames of 0.4 return 0, 0 and 1 and
// leave about 0.2. Truncation goes towards zero, so -1.5 returns -1 and keeps -0.5.
std::int64_t wheel_steps(ImGuiID widget, float points_per_step, float steps_per_page) {
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  const ImGuiID rest_id = ImHashStr("wheel-rest", 0, widget);
  const float amount = storage.GetFloat(rest_id, 0) + wheel_scroll(points_per_step, steps_per_page);
  // A stored NaN would make every later sum NaN, so the rest starts again at zero. An infinite
  // amount ends up here on the next call, as infinity minus infinity leaves NaN.
  if (std::isnan(amount)) {
    storage.SetFloat(rest_id, 0);
    return 0;
  }
  const float steps = std::trunc(amount);
  storage.SetFloat(rest_id, amount - steps);
  // Casting a float outside the 64-bit range is undefined; 9.2e18 lies just below 2^63, about
  // 9.223e18.
  if (steps >= 9.2e18F)
    return INT64_MAX;
  if (steps <= -9.2e18F)
    return INT64_MIN;
  return static_cast<std::int64_t>(steps);
}

} // namespace tov::winui
