#pragma once
// "Find file": what to look for, where (file name, description, the
// addresses) and how (case, whole string), "Find" and "Cancel".
//
// Threads: the UI thread, inside the frame of the dialog's toolkit context.

#include "app/core/actions/find.hpp"
#include "app/dialogs/routine/frame/answer.hpp"

namespace tov::dialogs {

inline constexpr std::string_view k_find_name = "find";

// done on "Find" or Enter while a search is possible (text and a place),
// dismissed on "Cancel" or Escape, none otherwise.
DialogAnswer find_download_ui(float width, list::FindState& state, float x, float y);

// The "Find" button's width and left edge for its label's width `w`: kept
// between 73 and 179, centred on x 109.5 while it fits, never reaching
// "Cancel".
std::pair<float, float> find_button_place(float label_width);

} // namespace tov::dialogs
