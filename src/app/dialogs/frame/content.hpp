#pragma once
// A dialog's content, each frame: its own title bar when the theme draws
// the caption, the zoom keys, and the body, drawn directly when it fits the
// window's real area and inside a scroll pane when it does not. Answers the
// body's answer, or the closed answer in the frame the title bar's Close
// was clicked.
//
// Threads: the UI thread, inside the frame of the dialog's toolkit context.

#include <string_view>

#include <imgui.h>

#include "app/dialogs/frame/answer.hpp"
#include "app/winui/paint.hpp"

namespace tov::viewport {
class NativeWindow;
}

namespace tov::dialogs {

// What the window routine hands the content host each frame.
struct ContentInputs {
  // The width the routine gave the window (points): the title bar's width
  // and the window-wide mirror region.
  float window_width = 0;
  bool own_title_bar = false;
  // The title bar also offers Minimize.
  bool minimize = false;
  // The dialog's name: the key of its memory (scroll pane, native frame).
  std::string_view name;
  // Translated.
  std::string_view title;
  // 32 with a drawn title bar, else 0.
  float title_bar_height = 0;
  // What the body needs, in points.
  ImVec2 body_size{};
  // The dialog's native window; none when it is drawn embedded in the main
  // window.
  viewport::NativeWindow* window = nullptr;
};

// The parts of one frame that do not depend on the body's type.
struct ContentFrame {
  bool closed = false;
  // Where the body goes this frame: its top-left corner and width.
  float x = 0;
  float y = 0;
  float width = 0;
  bool in_pane = false;
};
ContentFrame begin_content(const ContentInputs& in, winui::Rect area);
void end_content(const ContentInputs& in, const ContentFrame& frame);

// Body: Answer(float width, float x, float y), drawing in the current
// toolkit window with its box's top-left corner at (x, y).
template <class Body> auto fit_dialog_content(const ContentInputs& in, winui::Rect area, Body&& body) {
  const ContentFrame frame = begin_content(in, area);
  auto answer = body(frame.width, frame.x, frame.y);
  end_content(in, frame);
  if (frame.closed)
    return closed_answer(answer);
  return answer;
}

} // namespace tov::dialogs
