/*
 * Keeps one native window per dialog name and closes those whose dialogs stopped asking. Each
 * frame a dialog goes through `begin_dialog_frame`, whose `request` finds or opens the window and
 * marks it as asked for; `end_pass` then closes the unmarked ones and clears the marks. It must
 * therefore run once after all dialogs of a pass, or open ones would lose their windows.
 */
#include "app/dialogs/frame/window.hpp"

#include "app/chrome/title_bar.hpp"
#include "app/host/window_notes.hpp"
#include "app/host/window_theme.hpp"
#include "base/log.hpp"
#include "i18n/i18n.hpp"

namespace tov::dialogs {

DialogWindows::~DialogWindows() {
  for (auto& [name, open] : open_)
    viewport_.close(open.window);
}

viewport::NativeWindow* DialogWindows::window(std::string_view name) const {
  auto at = open_.find(name);
  return at == open_.end() ? nullptr : at->second.window;
}

void DialogWindows::end_pass() {
  for (auto at = open_.begin(); at != open_.end();) {
    if (!at->second.asked) {
      viewport_.close(at->second.window);
      at = open_.erase(at);
    } else {
      // The mark holds for one pass only: a dialog that does not ask again before the next
      // `end_pass` is closed there.
      at->second.asked = false;
      ++at;
    }
  }
}

viewport::NativeWindow* DialogWindows::request(const DialogWindowSpec& spec, std::string_view title,
                                               ImVec2 size) {
  if (auto at = open_.find(spec.name); at != open_.end()) {
    at->second.asked = true;
    return at->second.window;
  }
  viewport::WindowSpec native;
  native.title = std::string(title);
  native.width = int(size.x);
  native.height = int(size.y);
  native.role = viewport::WindowRole::dialog;
  native.owner = &main_;
  native.decorated = !chrome::own_title_bar();
  native.resizable = false;
  auto opened = viewport_.open(std::move(native));
  if (!opened) {
    log::logger("tolvane::viewport")
        ->warn("the window \"{}\" could not open: {}", spec.name, viewport::error_text(opened.error()));
    // Nothing is stored on failure, so the next request for this name tries to open the window
    // again.
    return nullptr;
  }
  theme::setup_context(*(*opened)->context());
  open_.emplace(std::string(spec.name), Open{*opened, true});
  return *opened;
}

DialogFrame begin_dialog_frame(DialogWindows& windows, const DialogWindowSpec& spec, std::string& title) {
  // The inputs keep only a view of the title, so the text goes into the caller's string, which
  // must outlive the frame.
  title = std::string(i18n::tr(spec.title));
  const bool own = chrome::own_title_bar();
  const float bar = own ? 32.0F : 0.0F;
  // The bar is added on top of the body's own size: a 345 by 241 body gets a 345 by 273 window
  // with a drawn bar, and 345 by 241 without one.
  const ImVec2 size{spec.size.x, spec.size.y + bar};
  DialogFrame frame;
  frame.window = windows.request(spec, title, size);
  frame.inputs = ContentInputs{.window_width = size.x,
                               .own_title_bar = own,
                               .minimize = spec.minimize,
                               .name = spec.name,
                               .title = title,
                               .title_bar_height = bar,
                               .body_size = spec.size,
                               .window = frame.window};
  app::window_notes::note_window_shown(spec.name);
  return frame;
}

} // namespace tov::dialogs
