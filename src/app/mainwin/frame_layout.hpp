#pragma once
// Where the main window's regions go, in points, computed each frame from
// the panel's rectangle, the look and whether the categories panel shows.
// Given for left-to-right; the frame mirrors every x in a right-to-left
// language.
//
// Pure functions.

#include <cstdint>
#include <optional>

#include "app/winui/paint.hpp"

namespace tov::main_window {

// The frame's three looks, chosen afresh each frame.
enum class MainWindowLook : std::uint8_t { classic, workspace, shell };

// Classic unless the downloads workspace is in effect; then the shell under
// the design-system theme itself and the workspace under its sibling theme.
MainWindowLook look_of(bool workspace_in_effect, bool oressa);

inline constexpr float k_title_bar = 32;
// Wide enough for the details pane beside the list, and for the shell's
// right-hand column of cards.
inline constexpr float k_details_beside = 760;
inline constexpr float k_shell_wide = 860;

struct FrameLayout {
  float content_top = 0;  // CT
  winui::Rect menu_row;   // the menu titles' row (in the shell: set by the header)
  float popup_offset = 0; // below the row's bottom edge
  winui::Rect upper;      // toolbar, workspace header or the shell's header and hero card
  std::optional<winui::Rect> side_panel;
  winui::Rect list;
  std::optional<winui::Rect> details; // workspace: the details pane; shell: the right-hand column
  std::optional<winui::Rect> status_strip;
  // The shell's own rectangles.
  std::optional<winui::Rect> shell_header, hero_card, list_card;
};

// `title_bar`: the program's own title bar is drawn over the panel's top.
// `panel_width`: the categories panel's width in points when it is shown.
// `shell_least_list`: the height the shell's list needs to show its header
// and a few rows. A window too short for it under the hero card leaves the
// hero card out (its buttons are all in the menus) and moves the list card
// up in its place, so that the list never disappears.
FrameLayout frame_layout(MainWindowLook look, winui::Rect panel, bool title_bar,
                         std::optional<float> panel_width, float shell_least_list = 0);

// How far the shell's list card moves up when the hero card is left out:
// from under the hero card to where the hero card starts.
inline constexpr float k_shell_hero_lift = 154;

// The shell's menu row, as wide as the five titles: right of the wordmark;
// where that would reach the icon buttons of a header ending at `right`,
// right of the program's icon; where even that would, from the left edge.
// The header leaves out what the row starts over.
inline constexpr float k_shell_menu_after_icon = 62;
inline constexpr float k_shell_menu_alone = 18;
winui::Rect shell_menu_row(const FrameLayout& layout, float left, float right, float wordmark_width,
                           float titles_width);

} // namespace tov::main_window
