#pragma once
// The download limit's notice: its two lines one under the other, each cut
// with "..." when too long (the whole line then under the pointer), and
// "OK".
//
// Threads: the UI thread, inside the frame of the dialog's toolkit context.

#include "app/core/app/asks.hpp"
#include "app/dialogs/routine/frame/answer.hpp"

namespace tov::dialogs {

// dismissed on "OK", Enter or Escape (with any modifiers); none otherwise.
DialogAnswer notice_ui(float width, const app::LimitNotice& notice, float x, float y);

} // namespace tov::dialogs
