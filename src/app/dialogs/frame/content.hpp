#pragma once
// A dialog's content, each frame: its own title bar when the theme draws
// the caption, the zoom keys, and the body, drawn directly when it fits the
// window's real area and inside a scroll pane when it does not. Answers the
// body's answer, or the closed answer in the frame the title bar's Close
// was clicked.
//
// Threads: the UI thread, inside the frame of the dialog's toolkit context.

#include <optional>
#include <string_view>
#include <utility>

#include <imgui.h>

#include "app/dialogs/frame/answer.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/scroll_pane.hpp"
#include "i18n/i18n.hpp"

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
  // The title bar also offers Minimize; Maximize, on or off; "Hide to the
  // notification area". Minimize may hide instead.
  bool minimize = false;
  std::optional<bool> maximize{};
  bool to_tray = false;
  bool minimize_hides = false;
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
  // The language's direction: the title bar mirrors across the window, the
  // body inside its box.
  bool rtl = i18n::is_rtl();
};

// The parts of one frame that do not depend on the body's type: the title
// bar and what its buttons ask, the zoom keys; inside the window-wide
// mirror region the caller holds.
struct ContentFrame {
  // The title bar's Close was clicked; its "Hide to the notification area"
  // (or Minimize, when that hides).
  bool closed = false;
  bool hidden = false;
  // The area under the title bar.
  winui::Rect body_area;
};
ContentFrame begin_content(const ContentInputs& in, winui::Rect area);

// The dialog's scroll pane: its record in the dialog's memory, and the
// identity its bars are kept under.
winui::PaneMemory pane_memory(std::string_view name);
ImGuiID pane_id(std::string_view name);

// Body: Answer(float width, float x, float y), drawing in the current
// toolkit window with its box's top-left corner at (x, y); its box is the
// innermost mirror region while it draws. Called once per frame with the
// window's whole client area.
template <class Body> auto fit_dialog_content(const ContentInputs& in, winui::Rect area, Body&& body) {
  // The title bar mirrors across the whole window, the body in its box.
  auto mirror = winui::push_mirror(in.rtl, area.left, area.left + in.window_width);
  const ContentFrame frame = begin_content(in, area);
  auto answer = winui::fit_content(frame.body_area, in.body_size, pane_id(in.name), pane_memory(in.name),
                                   in.rtl, std::forward<Body>(body));
  // The body drew in full; its answer of this frame gives way to Close.
  if (frame.closed)
    return closed_answer(answer);
  if (frame.hidden)
    return hidden_answer(answer);
  return answer;
}

} // namespace tov::dialogs
