/*
 * Sizes dialog buttons from their translated labels, places them in rows and times a held button's
 * repeats. `buttons_right` and `buttons_left` only compute places, whereas `button_row` also draws
 * the buttons and returns their responses in entry order.
 */
#include "app/winui/button_row.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>

#include <imgui_internal.h>

#include "app/host/frame_request.hpp"
#include "app/winui/text.hpp"
#include "i18n/i18n.hpp"

namespace tov::winui {
namespace {

constexpr double k_first_repeat = 0.4;
constexpr double k_repeat_every = 0.05;

std::string unmarked(std::string_view text) {
  std::string out(text);
  std::erase(out, '&');
  return out;
}

std::chrono::milliseconds after_seconds(double seconds) {
  // Rounded up, so that the frame does not come just before the moment waited for: 0.0333 seconds
  // gives 34 ms.
  return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
}

} // namespace

float label_button_width(std::string_view english) {
  const float w = layout_text(dialog_font(), i18n::tr(english));
  return std::max(std::ceil(w + 24), 73.0F);
}

float button_width(std::string_view english, float minimum, float maximum) {
  // The label keeps 8 points each side: one that would come nearer the
  // frame widens the button, up to the maximum.
  const float w = layout_text(dialog_font(), unmarked(i18n::tr(english)));
  // `std::clamp` requires ordered bounds, so a minimum above the maximum wins: 73 and 60 give 73.
  return std::clamp(std::ceil(w + 16), minimum, std::max(minimum, maximum));
}

ButtonPlaces buttons_right(float right, float gap, std::span<const ButtonEntry> entries, float maximum) {
  ButtonPlaces places(entries.size());
  // Starts one gap too far right, which the first step takes back. With right 300, gap 8 and
  // widths 73 and 80, the last button starts at 220 and the first at 139.
  float edge = right + gap;
  for (std::size_t i = entries.size(); i-- > 0;) {
    const float w = button_width(entries[i].label, entries[i].minimum, maximum);
    edge -= w + gap;
    places[i] = {edge, w};
  }
  return places;
}

ButtonPlaces buttons_left(float gap, std::span<const ButtonEntry> entries, float maximum) {
  ButtonPlaces places;
  places.reserve(entries.size());
  float x = 11;
  for (const ButtonEntry& entry : entries) {
    const float w = button_width(entry.label, entry.minimum, maximum);
    places.emplace_back(x, w);
    x += w + gap;
  }
  return places;
}

std::vector<Response> button_row(float x, float y, float width, float y_offset,
                                 std::span<const RowButton> buttons) {
  std::vector<float> widths;
  widths.reserve(buttons.size());
  float total = 0;
  for (const RowButton& button : buttons)
    total += widths.emplace_back(label_button_width(button.label));
  // The empty case is split off because `size() - 1` would wrap round to a huge number.
  const float gaps = buttons.empty() ? 0 : 8.0F * static_cast<float>(buttons.size() - 1);
  float at = x + width - total - gaps;
  const float top = y + y_offset;
  std::vector<Response> responses;
  responses.reserve(buttons.size());
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    Rect rect{at, top, at + widths[i], top + 21};
    // Mirroring swaps the sides to keep left below right: about axis 300, 146 to 219 becomes 81 to
    // 154.
    if (auto axis = mirror_axis())
      rect = {*axis - rect.right, rect.top, *axis - rect.left, rect.bottom};
    responses.push_back(push_button(rect, i18n::tr(buttons[i].label), buttons[i].kind, false));
    if (buttons[i].kind == ButtonKind::default_)
      as_default_button(responses.back());
    at += widths[i] + 8;
  }
  return responses;
}

bool repeat_button(ImGuiID id, const Response& response) {
  // When the held arrow fires next, in seconds of the toolkit's input clock,
  // kept in the toolkit's per-widget memory as the bits of the double (no
  // bits: not held).
  ImGuiStorage& memory = *ImGui::GetStateStorage();
  const ImGuiID slot = ImHashStr("repeat-at", 0, id);
  if (!response.held) {
    memory.SetVoidPtr(slot, nullptr);
    return false;
  }
  if (!response.hovered) {
    request_frame_within(std::chrono::milliseconds(50));
    return false;
  }
  const double now = ImGui::GetTime();
  // Zero can mean "not held" because a stored time is at least 0.4. The cast compiles only where
  // pointers are as wide as a double.
  const auto bits = reinterpret_cast<std::uintptr_t>(memory.GetVoidPtr(slot));
  bool fire = bits == 0;
  double next = now + k_first_repeat;
  if (bits != 0) {
    next = std::bit_cast<double>(bits);
    if (now >= next) {
      fire = true;
      // Counted from the planned time, not from `now`, so late frames do not stretch the rhythm. A
      // press at 10.0 fires at once and plans 10.4; a frame at 10.41 fires and plans 10.45.
      next += k_repeat_every;
    }
  }
  memory.SetVoidPtr(slot, reinterpret_cast<void*>(std::bit_cast<std::uintptr_t>(next)));
  request_frame_within(after_seconds(std::max(next - now, 0.01)));
  return fire;
}

} // namespace tov::winui
