#pragma once
// Whole-number fields: a one-line box that keeps only digits, at most as
// many as the maximum has, steps with Up, Down, Page Up and Page Down, shows
// an error edge while its text is no number in range and brings it into
// range when the focus leaves; the spin box adds two arrow buttons that
// repeat while held. Also whole wheel steps for a control.
//
// Threads: the UI thread, inside a frame of a toolkit context.

#include <cstdint>
#include <string>
#include <string_view>

#include <imgui.h>

#include "app/winui/edit_menu.hpp"
#include "app/winui/paint.hpp"

namespace tov::winui {

// The text's decimal value within min..max; empty or malformed text gives min.
std::uint64_t parse_clamped(std::string_view text, std::uint64_t min, std::uint64_t max);
// Whether the text is a number within min..max.
bool number_valid(std::string_view text, std::uint64_t min, std::uint64_t max);

EditResponse number_edit(Rect rect, std::string& text, std::uint64_t min, std::uint64_t max, bool enabled);
EditResponse number_field(Rect rect, std::string& text, std::uint64_t min, std::uint64_t max, bool enabled);
EditResponse spin_box(Rect rect, std::string& text, std::uint64_t min, std::uint64_t max, bool enabled,
                      std::string_view id);
// The width that shows every value up to `max` whole in the dialog font, or
// `designed` when that is wider: of a number field, and of a spin box with
// its arrows.
float number_field_width(std::uint64_t max, float designed);
float spin_box_width(std::uint64_t max, float designed);
// -1, 0 or +1: the arrow that fired this frame.
int spin_arrows(Rect rect, bool enabled, std::string_view id);

// Whole wheel steps of this frame for the widget; the fraction is kept.
std::int64_t wheel_steps(ImGuiID widget, float points_per_step, float steps_per_page);

} // namespace tov::winui
