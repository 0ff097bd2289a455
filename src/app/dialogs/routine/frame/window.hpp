#pragma once
// The one routine through which every secondary window is shown, each
// frame, while its dialog is open: its size fitted to the screen, its place
// over the main window (worked out once per opening and per zoom, so that a
// window the user moved stays), its native window (owned by the main
// window, opened hidden and shown from its second frame), the content host
// around the body, the window's upkeep, and its end when a pass of the main
// window goes by without it. Where no native window can open (or
// TOV_EMBED_DIALOGS=1), the same content runs in a floating panel of the
// main window at the same place and size.
//
// Threads: the UI thread, inside the main window's frame.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <imgui.h>

#include "app/dialogs/routine/frame/content.hpp"
#include "app/dialogs/routine/frame/memory.hpp"
#include "app/dialogs/routine/frame/upkeep.hpp"
#include "app/dialogs/routine/frame/viewport_fn.hpp"
#include "app/host/fit_window.hpp"
#include "app/host/viewport.hpp"
#include "app/winui/paint.hpp"

namespace tov::dialogs {

struct DialogWindowSpec {
  // Unique among the open dialogs ("about", "confirm-Redownload",
  // "properties-7"): the key of its window and memory, the name the crash
  // report's window notes give.
  std::string_view name;
  // English; the window shows its translation.
  std::string_view title;
  // What the body needs, in points, without a title bar.
  ImVec2 size{};
  // A question that stays in front.
  bool on_top = false;
  // Opened by the program, not by the user (a download finished, a notice,
  // a question of the model's): it takes no focus from the window in use.
  bool by_itself = false;
  // The title bar's buttons besides Close: Minimize; Maximize, shown on or
  // off (none: not shown); "Hide to the notification area", which answers
  // the body's hidden case (closed when it has none).
  bool minimize = false;
  std::optional<bool> maximize{};
  bool to_tray = false;
  // Minimize hides the window to the notification area instead.
  bool minimize_hides = false;
  // The user may resize the window also under the window manager's frame.
  bool resizable = false;
  // The program's own title bar whatever the look asks for: buttons the
  // window manager's caption cannot show ("Hide to the notification area")
  // stay on the window.
  bool own_caption_always = false;
  // The start of the names of one kind of window, one per download
  // ("complete-"): a new one opens offset from the last of its kind still
  // open instead of on top of it. Empty: centred, as every dialog.
  std::string_view cascade{};
  // The window size (title bar included) its place is worked out for, when
  // not its own: a window whose height changes while it is open (a
  // download's window with or without its details) opens where one of the
  // full size would.
  std::optional<ImVec2> placed_as{};
  // Where a window that comes back opens (points), in place of a place
  // worked out afresh: a download's window hidden in the notification area
  // returns where it was.
  std::optional<ImVec2> reopen_at{};
  // What Escape and Enter mean for the window.
  EscapeKey escape = EscapeKey::nothing;
  EnterKey enter = EnterKey::nothing;
  // The dialog whose question this window is ("file-info" for its "Create
  // folder"), when that one is open: the window manager keeps the window
  // with it and lets it take the focus from it, which it refuses a window
  // of the main one's while its sibling has the focus. Empty: the main
  // window's.
  std::string_view owner{};
};

// The rules of size and place, on plain values (points).

// The wanted size limited to the room on the screen (each side at least
// 120): a side cut short needs a scroll bar across the other, 17 points
// more there before that side is limited too. Unchanged without a room.
ImVec2 fit_size(ImVec2 wanted, std::optional<main_window::Size> room);

// The remembered place when it was worked out at `zoom`; else centred over
// `main_rect` (outer size taken as 6 wider and 29 taller for the frame),
// kept 16 / zoom from the work area's right edge and 40 / zoom from its
// bottom and never before its left or top, rounded half away from zero, and
// remembered with the zoom. None, and nothing remembered, without a main
// window.
std::optional<ImVec2> centred_position(DialogMemory& memory, ImVec2 size, float zoom,
                                       std::optional<winui::Rect> main_rect,
                                       std::optional<winui::Rect> work_area);

// What the native frame is prepared for: the width and the height, plus
// 1,000,000 while the theme draws the caption, so that a change of caption
// style counts as a change.
// The place of a window opened while the last of its kind is open at
// `last`: 24 points right of it and 24 down, or `centred` again where that
// would not keep clear of the work area's right or bottom edge as
// `centred_position` does.
ImVec2 cascaded_position(ImVec2 last, ImVec2 centred, ImVec2 size, float zoom,
                         std::optional<winui::Rect> work_area);

std::pair<float, float> frame_marker(ImVec2 fitted, bool own_caption);
// The native frame needs preparing: the scale changed, or it was prepared
// for another marker (or never).
bool frame_needs_preparing(const DialogMemory& memory, std::pair<float, float> marker, bool scale_changed);

// True when `stored` holds no pass or one more than a pass before `now`
// (a later stored pass counts as `now`); stores `now` in every case.
bool first_pass_after_gap(std::optional<std::uint64_t>& stored, std::uint64_t now);

// Stores the scale (pixels per point) seen this frame; true only when one
// was seen before and differs (a value that is not a number differs).
bool scale_changed(DialogMemory& memory, float current);

// A new opening starts afresh: its counter goes up, and its place, focus
// and native frame are forgotten. The upkeep's values are the upkeep's.
void reset_window_state(std::string_view name);

// The native windows of the open dialogs, and the dialogs drawn embedded
// in the main window.
class DialogWindows {
public:
  // Embedded from the start when TOV_EMBED_DIALOGS is exactly "1".
  DialogWindows(viewport::Viewport& viewport, viewport::NativeWindow& main);
  DialogWindows(const DialogWindows&) = delete;
  DialogWindows& operator=(const DialogWindows&) = delete;
  ~DialogWindows();

  viewport::Viewport& viewport() { return viewport_; }
  viewport::NativeWindow& main() { return main_; }
  // The main window's pass: its frames so far.
  std::uint64_t pass() const { return main_.frames; }
  // The dialog's window while it is open in one; none otherwise (closed, or
  // drawn embedded).
  viewport::NativeWindow* window(std::string_view name) const;
  // The dialog is open, drawn embedded in the main window.
  bool embedded(std::string_view name) const;
  // Every dialog opened from now on is drawn embedded (or not).
  void embed_all(bool on) { embed_all_ = on; }
  // The toolkit contexts of the open windows (the theme follows them).
  std::vector<ImGuiContext*> contexts() const;
  // Closes the windows no call asked for since the last end of a pass.
  void end_pass();
  // Closes every dialog's window (before the viewport itself ends).
  void close_all();

  // The main window's content and the work area of the monitor under its
  // centre, in points at the zoom; none when unknown.
  std::optional<winui::Rect> main_rect() const;
  std::optional<winui::Rect> work_area_at(float x, float y) const;
  std::optional<main_window::Size> room_at(float x, float y) const;

  // The dialog's window in this pass, opened (hidden) when new, its title
  // `title` (a window asked for again takes a changed one); none when it is
  // drawn embedded, which a window that cannot open is from then on.
  viewport::NativeWindow* request(const DialogWindowSpec& spec, std::string_view title, ImVec2 size,
                                  std::optional<ImVec2> position);
  // The place of the window of the kind (its name starts with `kind`)
  // placed last among those still open, `name` left out; none without one.
  std::optional<ImVec2> last_placed_of_kind(std::string_view kind, std::string_view name) const;
  // Notes that `name` was placed now: it is the last of its kind.
  void note_placed(std::string_view name) { placed_[std::string(name)] = ++placements_; }

  // Hands `position` to the dialog's window when it differs from the one
  // given before in this opening (so that a window the user moved stays);
  // true when it was handed over.
  bool give_position(std::string_view name, std::optional<ImVec2> position);

private:
  struct Open {
    viewport::NativeWindow* window = nullptr;
    bool asked = false;
    std::optional<ImVec2> given{};
  };
  viewport::Viewport& viewport_;
  viewport::NativeWindow& main_;
  bool embed_all_ = false;
  std::map<std::string, Open, std::less<>> open_;
  // When each cascading window was placed, in placements of this object.
  std::map<std::string, std::uint64_t, std::less<>> placed_;
  std::uint64_t placements_ = 0;
  // The main window's place, asked of the window system once per pass
  // (each ask is a round trip), with the pass it was asked in.
  mutable std::optional<std::uint64_t> main_rect_pass_;
  mutable std::optional<winui::Rect> main_rect_;
};

// What the routine works out in one call, before and after the content.
struct DialogFrame {
  std::string name;
  std::string title; // translated
  bool own_caption = false;
  float title_bar_height = 0;
  ImVec2 body_size{};
  ImVec2 fitted{};
  bool minimize = false;
  std::optional<bool> maximize{};
  bool to_tray = false;
  bool minimize_hides = false;
  bool resizable = false;
  bool on_top = false;
  bool by_itself = false;
  EscapeKey escape = EscapeKey::nothing;
  EnterKey enter = EnterKey::nothing;
  ImU32 fill = 0;
  bool dark = false;
  std::optional<ImVec2> position;
  viewport::NativeWindow* window = nullptr;

  ContentInputs inputs() const {
    return ContentInputs{.window_width = fitted.x,
                         .own_title_bar = own_caption,
                         .minimize = minimize,
                         .maximize = maximize,
                         .to_tray = to_tray,
                         .minimize_hides = minimize_hides,
                         .name = name,
                         .title = title,
                         .title_bar_height = title_bar_height,
                         .body_size = body_size,
                         .window = window,
                         .escape = escape,
                         .enter = enter};
  }
};
void begin_dialog_frame(DialogWindows& windows, const DialogWindowSpec& spec, DialogFrame& frame);
// The steps after the content: native frame, upkeep, reset on an answer
// that closes the window, the one focus, the stuck-window check.
void end_dialog_frame(DialogWindows& windows, DialogFrame& frame, bool answered);
// Where an embedded dialog's panel goes this frame.
DialogPanel embedded_panel(DialogWindows& windows, const DialogFrame& frame);

// One frame of the dialog. Body: Answer(float width, float x, float y).
// Gives the body's answer, or the closed answer when the window was asked
// to close.
template <class Body>
auto show_dialog_window(DialogWindows& windows, const DialogWindowSpec& spec, Body&& body) {
  using Answer = std::decay_t<decltype(body(0.0F, 0.0F, 0.0F))>;
  DialogFrame frame;
  begin_dialog_frame(windows, spec, frame);
  const ContentInputs inputs = frame.inputs();
  const std::uint64_t opening = dialog_opening(frame.name);
  Answer answer{};
  if (frame.window) {
    windows.viewport().nested_frame(*frame.window, [&](viewport::NativeWindow&) {
      answer = dialog_viewport_ui(native_panel(frame.fill), inputs, opening, body);
    });
  } else {
    answer = dialog_viewport_ui(embedded_panel(windows, frame), inputs, opening, body);
  }
  end_dialog_frame(windows, frame, answer_closes(answer));
  return answer;
}

} // namespace tov::dialogs
