#pragma once
// What runs in a dialog's window each frame: the window's close request is
// read before anything is drawn; one borderless panel in the theme's
// `window` colour (no padding, border or rounding) fills the window, or,
// embedded, sits as a floating panel in the main window; the content host
// draws the body in full; and when the window was asked to close, the
// body's answer gives way to the closed answer.
//
// Threads: the UI thread, in the frame of the toolkit context drawn into.

#include <cstdint>
#include <string>

#include <imgui.h>

#include "app/dialogs/routine/frame/answer.hpp"
#include "app/dialogs/routine/frame/content.hpp"
#include "app/dialogs/routine/frame/upkeep.hpp"
#include "app/winui/paint.hpp"

namespace tov::dialogs {

// Where the panel goes in the context drawn into.
struct DialogPanel {
  ImU32 fill = 0;
  // The whole window (a dialog's own), or a floating panel of the main
  // window at `position` (set only when `move`) with the content size
  // `size`.
  bool floating = false;
  ImVec2 position{};
  bool move = false;
  ImVec2 size{};
  // The floating panel's toolkit name ("Title###dialog-name"); with a title
  // bar of the toolkit's own when the theme draws none.
  std::string label{};
  bool toolkit_title_bar = false;
};

DialogPanel native_panel(ImU32 fill);

// Opens the panel and gives the content's area (toolkit coordinates);
// `end_panel` closes it.
winui::Rect begin_panel(const DialogPanel& panel, std::uint64_t opening);
void end_panel();

// One frame of the dialog's content in its panel. Body: Answer(float width,
// float x, float y).
template <class Body>
auto dialog_viewport_ui(const DialogPanel& panel, const ContentInputs& inputs, std::uint64_t opening,
                        Body&& body) {
  const bool close = viewport_close_requested();
  const winui::Rect area = begin_panel(panel, opening);
  auto answer = fit_dialog_content(inputs, area, body);
  end_panel();
  if (close)
    return closed_answer(answer);
  return answer;
}

} // namespace tov::dialogs
