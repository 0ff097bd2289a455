#include "app/dialogs/frame/content.hpp"

#include <vector>

#include <imgui_internal.h>

#include "app/dialogs/frame/memory.hpp"
#include "app/dialogs/frame/title_bar.hpp"
#include "app/host/caption_frame.hpp"
#include "app/host/viewport.hpp"
#include "app/winui/zoom_keys.hpp"

namespace tov::dialogs {

ContentFrame begin_content(const ContentInputs& in, winui::Rect area) {
  ContentFrame frame;
  if (in.own_title_bar) {
    using chrome::CaptionButton;
    std::vector<chrome::CaptionButtonSpec> buttons{{CaptionButton::close, true}};
    if (in.minimize)
      buttons.push_back({CaptionButton::minimize, true});
    // The native window takes the bar as its caption once the window
    // routine prepared it for one.
    viewport::NativeWindow* ready = in.window && dialog_memory(in.name).native_ready ? in.window : nullptr;
    const std::uint8_t clicked =
        draw_title_bar(area.left, area.top, in.window_width, in.title, buttons, ready);
    if (clicked == std::uint8_t(CaptionButton::close))
      frame.closed = true;
    else if (clicked == std::uint8_t(CaptionButton::minimize) && in.window)
      viewport::act_on_caption_button(*in.window, clicked); // stays open, the answer untouched
  }
  frame.body_area = {area.left, area.top + in.title_bar_height, area.right, area.bottom};
  // The interface size from inside any dialog; the main window applies it.
  if (const viewport::Viewport* viewport = viewport::Viewport::in_frame())
    (void)winui::zoom_keys(viewport->zoom());
  return frame;
}

winui::PaneMemory pane_memory(std::string_view name) {
  DialogMemory& memory = dialog_memory(name);
  return {memory.pane, memory.pane_focus};
}

ImGuiID pane_id(std::string_view name) {
  return ImHashStr(name.data(), name.size(), ImHashStr("dialog-pane", 0, 0));
}

} // namespace tov::dialogs
