/*
 * Frames a yes/no question as a dialog window and passes on the body's answer. The window's name
 * is also the key under which yes_no_ui stores its extra lines and extra_height reads them, so
 * both must use the same name.
 */
#include "app/dialogs/message/confirmation.hpp"

#include "app/dialogs/message/message.hpp"
#include "app/dialogs/routine/frame/memory.hpp"

namespace tov::dialogs {

DialogWindowSpec confirmation_window(std::string_view name, std::string_view title) {
  return {.name = name,
          .title = title,
          .size = {400, 96 + extra_height(name)},
          .on_top = true,
          .escape = EscapeKey::close,
          .enter = EnterKey::default_button};
}

DialogAnswer show_confirmation(DialogWindows& windows, std::string_view name, std::string_view title,
                               std::string_view message) {
  // The height is read before the body runs, so a line count stored by this call's body counts
  // from the next call on.
  const DialogWindowSpec spec = confirmation_window(name, title);
  return show_dialog_window(
      windows, spec, [&](float width, float x, float y) { return yes_no_ui(width, message, name, x, y); });
}

} // namespace tov::dialogs
