#pragma once
// A dialog's content, each frame: its own title bar when the theme draws
// the caption, the zoom keys, Escape and Enter as the window's spec says,
// and the body, drawn directly when it fits the
// window's real area and inside a scroll pane when it does not. Answers the
// body's answer, or the closed answer in the frame the title bar's Close
// was clicked.
//
// Threads: the UI thread, inside the frame of the dialog's toolkit context.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include <imgui.h>

#include "app/dialogs/routine/frame/answer.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/scroll_pane.hpp"
#include "i18n/i18n.hpp"

namespace tov::viewport {
class NativeWindow;
}

namespace tov::dialogs {

// What Escape means for a window: it closes it with its closed answer (as
// Cancel or the close box do), or nothing.
enum class EscapeKey : std::uint8_t { nothing, close };
// What Enter (without Alt, Ctrl, Shift or the command key) means: it
// presses the default button when no control took it (a focused button
// takes it for itself), it closes the window whatever has the focus, or
// nothing. A press a control of the body claimed (winui::claim_key) means
// nothing to the window.
enum class EnterKey : std::uint8_t { nothing, default_button, close };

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
  EscapeKey escape = EscapeKey::nothing;
  EnterKey enter = EnterKey::nothing;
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
  // This frame's Escape and Enter as the window reads them, before the
  // title bar or the body could take them.
  bool escape = false;
  bool enter = false;
};
ContentFrame begin_content(const ContentInputs& in, winui::Rect area);
// After the body: whether Escape or Enter close the window in this frame;
// an Enter for the default button presses it in the next frame.
bool keys_close(const ContentInputs& in, const ContentFrame& frame, const winui::KeyClaims& claims,
                bool answered);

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
  const winui::KeyClaims claims;
  const ContentFrame frame = begin_content(in, area);
  auto answer = winui::fit_content(frame.body_area, in.body_size, pane_id(in.name), pane_memory(in.name),
                                   in.rtl, std::forward<Body>(body));
  // The body drew in full; its answer of this frame gives way to Close.
  if (frame.closed)
    return closed_answer(answer);
  if (frame.hidden)
    return hidden_answer(answer);
  if (keys_close(in, frame, claims, !no_answer_yet(answer)))
    return closed_answer(answer);
  return answer;
}

} // namespace tov::dialogs
