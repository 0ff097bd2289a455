#pragma once
// The care a dialog's native window needs beyond drawing, each frame: its
// frame told the light or dark theme once per opening and per change,
// shown from its second frame (so that its first frame is drawn before it
// appears), lifted quietly above other programs' windows that cover it (at
// most 30 tries an opening), shown again when it stays invisible after it
// was shown, and brought back to the front on request. A dialog drawn
// embedded in the main window keeps the same bookkeeping without a native
// window to tell.
//
// Off-screen test runs (TOV_OFFSCREEN=1) lift nothing and give no focus.
//
// Threads: the UI thread, inside the main window's frame.

#include <string>
#include <string_view>
#include <vector>

namespace tov::dialogs {

class DialogWindows;

// Tries an opening lifts its window at most.
inline constexpr unsigned k_lift_tries = 30;

// One frame of upkeep; `open` is false in the frame the dialog answered,
// which forgets the opening's bookkeeping.
// A window that opens by itself takes no focus from another of ours.
void present_window(DialogWindows& windows, std::string_view name, std::string_view title, bool dark,
                    bool open, bool by_itself = false);
// A shown window that stays invisible (neither viewable nor minimised) for
// 1.5 seconds is shown again without the focus, looked at every half
// second.
void unhide_stuck_window(DialogWindows& windows, std::string_view name, std::string_view title);
// Restores the dialog's window when minimised and, unless off-screen, gives
// it the focus.
void raise_window(DialogWindows& windows, std::string_view name);
// Raises the dialog's window once it has been shown in this opening;
// off-screen runs raise nothing. Tells whether it has been shown (also
// when off-screen kept it from being raised).
bool raise_if_shown(DialogWindows& windows, std::string_view name);

// Raise requests of windows that must come forward also when asked before
// their window was shown ("updates", "options"): kept and tried once per
// frame until the window has been shown; a request whose dialog is no
// longer open is dropped untried.
class PendingRaises {
public:
  // Whether `name` is one of the windows whose raise request waits.
  static bool waits(std::string_view name);
  void ask(std::string_view name);
  // Once per frame; `is_open` tells whether a dialog is still open.
  template <class IsOpen> void step(DialogWindows& windows, IsOpen&& is_open) {
    std::erase_if(names_, [&](const std::string& name) {
      return !is_open(std::string_view(name)) || raise_if_shown(windows, name);
    });
  }
  bool waiting(std::string_view name) const;

private:
  std::vector<std::string> names_;
};
// The window whose frame runs now was asked to close (its close box, the
// window manager); embedded, the main window's request.
bool viewport_close_requested();

// "window ", the title quoted with its quotes and backslashes escaped, and
// `what`: a log line about a window.
std::string window_line(std::string_view title, std::string_view what);

} // namespace tov::dialogs
