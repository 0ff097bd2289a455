#pragma once
// The download limit's notice: its two lines one under the other, each cut
// with "..." when too long even for the widest window (the whole line then
// under the pointer), and "OK".
//
// Threads: the UI thread, inside the frame of the dialog's toolkit context.

#include "app/core/app/asks.hpp"
#include "app/dialogs/routine/frame/answer.hpp"

namespace tov::dialogs {

// The window's designed width, and the width that holds `notice`'s lines:
// the designed one or wider, up to twice it.
inline constexpr float k_notice_width = 420;
float notice_width(const app::LimitNotice& notice);

// dismissed on "OK", Enter or Escape (with any modifiers); none otherwise.
DialogAnswer notice_ui(float width, const app::LimitNotice& notice, float x, float y);

} // namespace tov::dialogs
