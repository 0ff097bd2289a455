#pragma once
// The categories and queues panel at the left of the classic main window:
// the tree of views (All Downloads, Unfinished, Finished with their
// categories, and the queues) with the number of downloads in each top-level
// view, its branches opened and closed, its caption with a close button, the
// splitter that sets its width, and the keys that move through it. Choosing
// a row asks for the view the downloads list shows (ShowView, which sets
// `settings.view`, read by the list's row model) and the close button hides
// the panel (ToggleCategories): the frame carries both out as its command.
// A right click asks for the tree's context menu, which the frame shows
// (popup_menus.hpp).
//
// The rows are rebuilt from the application object every frame; only the
// panel's focus, its scroll offsets and the splitter drag live in
// SidePanelState. The shown flag, the four branch flags and the view live in
// the App and its settings.
//
// Threads: the UI thread, inside a frame of the main window.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/app/app.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/settings/fields.hpp"
#include "app/winui/icon.hpp"
#include "app/winui/paint.hpp"

namespace tov::main_window {

using settings::DownloadsView;

// Which branch flag a row opens and closes.
enum class Branch : std::uint8_t { none = 0, all = 1, unfinished = 2, finished = 3, queues = 4 };

// What a tree row stands for: a view, or the Queues header (none).
struct TreeTarget {
  std::optional<DownloadsView> view;
  bool is_header() const { return !view.has_value(); }
  friend bool operator==(const TreeTarget&, const TreeTarget&) = default;
};

enum class Expand : std::uint8_t { closed = 0, open = 1, leaf = 2 };

// One row of the panel, built anew each frame in display order.
struct TreeNode {
  bool has_count = false;
  std::uint64_t count = 0;
  winui::ItemIcon icon;
  std::string label; // English, or a category's or queue's own name; translated when drawn
  std::uint8_t level = 0;
  std::optional<std::string> badge; // a menu image's name drawn over the icon's corner
  bool selected = false;
  Expand expand = Expand::leaf;
  TreeTarget target;
  Branch branch = Branch::none;
};

// The rows for the App's flags, view, list and queues.
// `finished`: how many downloads have finished, when known.
std::vector<TreeNode> tree_nodes(const app::App& app, std::optional<std::uint64_t> finished = std::nullopt);
// How many downloads have finished: a pass over the whole list.
std::uint64_t finished_count(const app::App& app);

// Flips one branch flag: none does nothing; unfinished, finished and
// queues flip theirs; anything else flips All Downloads.
void toggle_branch(app::App& app, Branch branch);

// The panel's width in points: the stored width held to 100 .. max(0.6 x
// content width, 100).
float panel_width(std::uint32_t stored, float content_width);

inline constexpr float k_tree_row = 16;

// The room a row takes in the tree, from the tree's left edge to 5 points
// past its count (or label): the tree scrolls sideways when a row needs more
// than its width.
float tree_row_width(const TreeNode& node);
// The tree's width inside a panel `panel_width` wide (2 points in from its
// left edge, 3 from its right).
float tree_width(float panel_width);

// The panel's state between frames. `menus_open` is set by the frame each
// frame: a main menu or a popup menu is open, so the panel's keys are left
// alone.
struct SidePanelState {
  bool focused = false; // the panel has the keyboard focus
  bool synced = false;  // the App's flags were read from the settings
  // The list view as the settings held it at the last look: a view chosen
  // by any road (menu, panel, Find, a removal) marks the list changed.
  std::optional<settings::DownloadsView> view_seen;
  float scroll_x = 0; // points
  float scroll_y = 0; // rows
  bool dragging = false;
  bool menus_open = false;
  // The finished downloads as counted at the App's count of list changes
  // and length of the list: {changes, length, finished}.
  std::optional<std::array<std::uint64_t, 3>> finished_at;
};

// The tree's context menu wanted at a point (points of the main window).
struct TreeMenuRequest {
  TreeTarget target;
  float x = 0;
  float y = 0;
};

struct SidePanelResult {
  float list_left = 0; // where the downloads list starts
  std::optional<TreeMenuRequest> menu;
  bool list_takes_focus = false;         // Tab handed the keyboard focus to the list
  bool close_popups = false;             // Tab closes every open popup
  std::optional<app::UiCommand> command; // a view chosen, or the panel closed
};

// The App's panel flags from the settings on the first call, and into the
// settings (marking the list changed) whenever they differ afterwards; a
// changed list view marks the list changed too. The frame calls it every
// frame, shown or not; draw_side_panel calls it too.
void sync_side_panel_settings(app::App& app, SidePanelState& state);

// Draws the panel when the App's shown flag is set. `area`: the panel's
// frame as the frame places it (left = the content's left + 6, top = the
// toolbar's bottom, bottom = 5 above the status strip); its width is the
// stored `categories_width` held to the current window's width (the
// content's), whatever `area.right` says, and `list_left` reports where the
// list then starts. Mirrored inside a right-to-left region. With the panel
// hidden only `list_left` (content left + 6) is given.
SidePanelResult draw_side_panel(app::App& app, SidePanelState& state, const winui::Rect& area);

} // namespace tov::main_window
