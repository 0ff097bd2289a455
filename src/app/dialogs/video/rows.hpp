#pragma once
// The two row lists of the video window: the quality list of a looked-up
// video and the entries of a list of videos (with their chosen marks and
// the listing's status). Both draw only the rows that fit, scroll by rows
// with the wheel and a bar, and keep the arrow keys while focused.
//
// Threads: the UI thread, inside the dialog's frame.

#include <cstdint>
#include <optional>

#include "app/core/video/playlistdlg.hpp"
#include "app/core/video/videodlg.hpp"
#include "app/winui/paint.hpp"

namespace tov::dialogs::video {

inline constexpr float k_row_height = 17;

// Rows that fit a box of that height, within its 1-point frame (at least 1).
std::size_t rows_that_fit(float box_height);

// The quality list in `box` (logical points); true when the chosen row
// changed (choice_index and the file name follow it).
bool quality_list(videodlg::VideoDialog& state, winui::Rect box);

// The list view at the body's origin (x, y): status line (when
// `show_status`, up to `status_right`), note, rows and its buttons.
void playlist_dialog_ui(playlistdlg::PlaylistView& view, float x, float y, bool show_status,
                        float status_right);

// The busy indicator centred at (cx, cy) (logical points).
void busy_spinner(ImDrawList& painter, float cx, float cy, float radius);

} // namespace tov::dialogs::video
