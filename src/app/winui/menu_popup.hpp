#pragma once
// The one driver of every popup menu: the caller runs `menu_popup` once per
// frame for as long as it regards the menu as open, and stops at the first
// outcome other than `open`. Each level is shown in a window of its own
// (menu_window.hpp); the keys reach the menu from the caller's window and
// from the menu's own, and it closes on Escape, a click elsewhere in the
// caller's window, or when neither has had the focus for 0.4 s.
//
// Threads: the UI thread, inside a frame of the caller's window.

#include <optional>
#include <span>
#include <string_view>

#include <imgui.h>

#include "app/winui/menu.hpp"

namespace tov::chrome {

inline constexpr double k_focus_loss_close = 0.4;

// x, y: the menu's top-left corner in the caller window's points (its
// top-right corner in a right-to-left language).
MenuOutcome menu_popup(std::string_view id_source, float x, float y, std::span<const MenuEntry> entries,
                       const MenuAdapter& adapter = {});

// Gives the keyboard focus back to the widget that had it while the menu
// was open, when the menu closed by an Escape that the driver left in the
// caller's input.
void restore_opener_focus(const MenuSlots& slots, std::optional<ImGuiID> focused_at_start);

// Before a menu's first frame: opened from the keyboard, it highlights its
// first selectable entry; opened with a submenu, the submenu shows too.
void arm_menu_keyboard(ImGuiContext& ctx, std::string_view id_source);
// The same with a given highlight (a list that opens on its current item).
void arm_menu_highlight(std::string_view id_source, KeyboardState kb);
void open_menu_with_submenu(ImGuiContext& ctx, std::string_view id_source, std::size_t submenu);

// Hides this frame's pointer presses from a widget drawn under a menu level
// that was painted over the caller's window (no native popups), while the
// pointer is on that level; puts them back when it goes.
class [[nodiscard]] MenuPointerGuard {
public:
  explicit MenuPointerGuard(std::string_view id_source);
  ~MenuPointerGuard();
  MenuPointerGuard(const MenuPointerGuard&) = delete;
  MenuPointerGuard& operator=(const MenuPointerGuard&) = delete;

private:
  bool hidden_ = false;
  bool clicked_[3] = {};
};

// Where the click that last closed a menu of the current window landed.
std::optional<ImVec2> menu_dismissed_at();

} // namespace tov::chrome
