#pragma once
// The downloads workspace's header above the list: the title, "Add new
// download", a search field for file names, the button that opens the
// choice of downloads view, and four status chips with their counts.
//
// Threads: the UI thread, inside the main window's frame.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/core/app/app.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/winui/paint.hpp"

namespace tov::main_window {

// Kept between frames; the frame sets the fields marked so before each call
// and reads the edited ones back after it.
struct WorkspaceHeaderState {
  std::string search_text;        // edited here
  std::uint8_t status_filter = 0; // 0 All, 1 Downloading, 2 Stopped or queued, 3 Finished; changed here
  // Set by the frame: the downloads of the view in total, Downloading,
  // Queued or Stopped, Complete; and the view's title (none: all downloads).
  std::array<std::uint64_t, 4> counts{};
  std::optional<std::string> view_title;
  float content_top = 0; // CT
};

struct WorkspaceHeaderOutput {
  std::optional<app::UiCommand> command; // AddUrl, for the selection
  bool view_menu = false;                // open the downloads-view choice at (x, y)
  float x = 0, y = 0;
  bool reset_scroll = false; // the search or the chip changed
};

// The view button's label: the title (or "Categories and queues") with
// every "&" doubled, then " \u25BE".
std::string view_button_label(const std::optional<std::string>& view_title);

// Draws the header across `area` (the panel's left and right; its top is
// the content top).
WorkspaceHeaderOutput draw_workspace_header(app::App& app, WorkspaceHeaderState& state,
                                            const winui::Rect& area);

} // namespace tov::main_window
