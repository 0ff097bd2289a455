#include "app/dialogs/routine/frame/content.hpp"

#include <utility>
#include <vector>

#include <imgui_internal.h>

#include "app/dialogs/routine/frame/memory.hpp"
#include "app/dialogs/routine/frame/title_bar.hpp"
#include "app/host/caption_frame.hpp"
#include "app/host/viewport.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/menu_popup.hpp"
#include "app/winui/zoom_keys.hpp"

namespace tov::dialogs {
namespace {

enum : chrome::MenuAction { k_menu_hide = 1, k_menu_minimize = 2, k_menu_close = 3 };

// The window's menu of a dialog that hides to the notification area: the
// window manager's cannot take the extra item, so the program shows its
// own where the caption was right-clicked (or its icon clicked). The
// button it stands for, or `chrome::k_no_button`.
std::uint8_t window_menu(const ContentInputs& in, viewport::NativeWindow* ready) {
  ImGuiStorage& memory = *ImGui::GetStateStorage();
  const ImGuiID key = ImHashStr("dialog-window-menu");
  const ImGuiIO& io = ImGui::GetIO();
  if (ready && std::exchange(ready->caption_drag.menu_asked, false)) {
    memory.SetBool(key, true);
    ImVec2 place = io.MousePos;
    if (const auto at = std::exchange(ready->caption_drag.menu_at, std::nullopt)) {
      const float zoom = ready->zoom > 0 ? ready->zoom : 1.0F;
      place = ImVec2(at->first / zoom, at->second / zoom);
    }
    memory.SetFloat(ImHashStr("x", 0, key), place.x);
    memory.SetFloat(ImHashStr("y", 0, key), place.y);
  }
  if (!memory.GetBool(key))
    return chrome::k_no_button;
  using chrome::MenuEntry;
  std::vector<MenuEntry> entries{MenuEntry::command("Hide to the notification area", k_menu_hide)};
  if (in.minimize)
    entries.push_back(MenuEntry::command("Mi&nimize", k_menu_minimize));
  entries.push_back(MenuEntry::separator());
  entries.push_back(MenuEntry::command("&Close", k_menu_close));
  // The pointer's place is a screen point also in a right-to-left window.
  auto ltr = winui::push_mirror(false, 0, 0);
  const chrome::MenuOutcome outcome =
      chrome::menu_popup("dialog-window-menu", memory.GetFloat(ImHashStr("x", 0, key)),
                         memory.GetFloat(ImHashStr("y", 0, key)), entries);
  if (outcome.kind == chrome::MenuOutcome::Kind::open)
    return chrome::k_no_button;
  memory.SetBool(key, false);
  if (outcome.kind != chrome::MenuOutcome::Kind::chosen)
    return chrome::k_no_button;
  using chrome::CaptionButton;
  switch (outcome.action) {
  case k_menu_hide:
    return std::uint8_t(CaptionButton::to_tray);
  case k_menu_minimize:
    return std::uint8_t(CaptionButton::minimize);
  case k_menu_close:
    return std::uint8_t(CaptionButton::close);
  default:
    return chrome::k_no_button;
  }
}

} // namespace

ContentFrame begin_content(const ContentInputs& in, winui::Rect area) {
  ContentFrame frame;
  frame.escape = in.escape != EscapeKey::nothing && winui::escape_pressed();
  frame.enter = in.enter != EnterKey::nothing && winui::enter_pressed();
  if (in.own_title_bar) {
    using chrome::CaptionButton;
    // From the bar's outer end inwards.
    std::vector<chrome::CaptionButtonSpec> buttons{{CaptionButton::close, true}};
    if (in.maximize)
      buttons.push_back({CaptionButton::maximize, *in.maximize});
    if (in.minimize)
      buttons.push_back({CaptionButton::minimize, true});
    if (in.to_tray)
      buttons.push_back({CaptionButton::to_tray, true});
    // The native window takes the bar as its caption once the window
    // routine prepared it for one.
    viewport::NativeWindow* ready = in.window && dialog_memory(in.name).native_ready ? in.window : nullptr;
    std::uint8_t clicked =
        draw_title_bar(area.left, area.top, in.window_width, in.title, buttons, ready, in.to_tray);
    if (in.to_tray)
      if (const std::uint8_t chosen = window_menu(in, ready); chosen != chrome::k_no_button)
        clicked = chosen;
    const bool minimized = clicked == std::uint8_t(CaptionButton::minimize);
    if (clicked == std::uint8_t(CaptionButton::close))
      frame.closed = true;
    else if (clicked == std::uint8_t(CaptionButton::to_tray) || (minimized && in.minimize_hides))
      frame.hidden = true;
    else if ((minimized || clicked == std::uint8_t(CaptionButton::maximize)) && in.window)
      viewport::act_on_caption_button(*in.window, clicked); // stays open, the answer untouched
  }
  frame.body_area = {area.left, area.top + in.title_bar_height, area.right, area.bottom};
  // The interface size from inside any dialog; the main window applies it.
  if (const viewport::Viewport* viewport = viewport::Viewport::in_frame())
    (void)winui::zoom_keys(viewport->zoom());
  return frame;
}

bool keys_close(const ContentInputs& in, const ContentFrame& frame, const winui::KeyClaims& claims,
                bool answered) {
  const ImGuiIO& io = ImGui::GetIO();
  if (frame.escape && !claims.claimed(io.KeyMap[ImGuiKey_Escape]))
    return true;
  const int enter = io.KeyMap[ImGuiKey_Enter];
  if (!frame.enter || claims.claimed(enter))
    return false;
  if (in.enter == EnterKey::close)
    return true;
  // Still there: no focused control took it.
  if (!answered && ImGui::IsKeyPressed(enter, true))
    if (const auto button = claims.default_button(); button && button->enabled)
      winui::press_default_button_next(button->id);
  return false;
}

winui::PaneMemory pane_memory(std::string_view name) {
  DialogMemory& memory = dialog_memory(name);
  return {memory.pane, memory.pane_focus};
}

ImGuiID pane_id(std::string_view name) {
  return ImHashStr(name.data(), name.size(), ImHashStr("dialog-pane", 0, 0));
}

} // namespace tov::dialogs
