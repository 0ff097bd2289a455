#pragma once
// Drops from other programs on the main window and on the drop-target window
// (the small square shown while the setting `drop_target` is on), and drags
// of finished files out to other programs. Both go through XDND on a display
// connection of its own (platform/xdnd); a drop's data arrives without the
// UI thread waiting, and is handed to the handling of dropped items in the
// frame it completes. The drop-target window's right-click menu is its own:
// shown by its frame, placed from the click, so that it opens also while the
// main window is minimised or hidden; its choice goes to the one dispatcher.
//
// Threads: the UI thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/chrome/drop_target.hpp"
#include "app/core/app/app.hpp"
#include "app/host/viewport.hpp"
#include "app/mainwin/popup_menus.hpp"
#include "platform/xdnd.hpp"

namespace tov::drop_targets {

class DropTargets {
public:
  // None without a display to speak XDND on (logged once).
  static std::unique_ptr<DropTargets> create();
  ~DropTargets();
  DropTargets(const DropTargets&) = delete;
  DropTargets& operator=(const DropTargets&) = delete;

  // Once per frame, before the main window draws: the main window's and
  // the drop-target window's drops, that window opened, drawn (its menu
  // with it), moved or closed as the settings say, and its events carried
  // out.
  void step(app::App& app, viewport::Viewport& viewport, viewport::NativeWindow& main);

  // Opens the drop-target window's menu at this point of the window (in its
  // points) in its next frame; nothing while the window is not shown.
  void open_menu(float x, float y);

  // Starts dragging the files out; the drag runs on in later frames.
  std::expected<void, std::string> drag_out(viewport::Viewport& viewport,
                                            const std::vector<std::filesystem::path>& files);

  // The drop-target window while it is shown.
  viewport::NativeWindow* window() const { return window_; }

private:
  explicit DropTargets(std::unique_ptr<platform::Xdnd> xdnd) : xdnd_(std::move(xdnd)) {}
  void open_window(app::App& app, viewport::Viewport& viewport, viewport::NativeWindow& main);
  void close_window(viewport::Viewport& viewport);
  void test_drop();
  // Inside the window's frame: the menu asked for this frame filed, and the
  // menu shown; the entry chosen.
  std::optional<main_window::ChosenCommand> menu_frame(const app::App& app, ImVec2 origin, float zoom);

  std::unique_ptr<platform::Xdnd> xdnd_;
  viewport::NativeWindow* main_ = nullptr; // the main window whose drops come here
  viewport::NativeWindow* window_ = nullptr;
  std::optional<std::pair<float, float>> position_; // the drop-target window's, last known
  float sized_for_zoom_ = 0;                        // the zoom its 56 x 56 points were last sized at
  std::vector<chrome::DropTargetEvent> events_;
  main_window::PopupMenus popups_;   // the window's own menu
  std::optional<ImVec2> menu_asked_; // where open_menu asked for it, in the window's points
  bool test_dropped_ = false;
};

// The drop-target window's first place (its top-left corner, window system
// units): the stored one; else 90 points left of the main window's right
// edge and 90 points below its top; else (200, 200).
std::pair<int, int> first_drop_target_place(const settings::Settings& settings,
                                            std::optional<std::array<int, 4>> main_rect, float zoom);

// A moved window's place as stored: rounded, out-of-range values at the
// nearest bound, not-a-number 0.
settings::ScreenPoint stored_place(float x, float y);

} // namespace tov::drop_targets
