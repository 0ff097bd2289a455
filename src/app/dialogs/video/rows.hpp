#pragma once
// The two row lists of the video window, both shared row lists: the
// quality list of a looked-up video and the entries of a list of videos
// (with their chosen marks and the listing's status).
//
// Threads: the UI thread, inside the dialog's frame.

#include <cstdint>
#include <optional>

#include "app/core/video/playlistdlg.hpp"
#include "app/core/video/videodlg.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/row_list.hpp"

namespace tov::dialogs::video {

inline constexpr float k_row_height = 17;

// The quality list in `box` (logical points), its rows kept in `rows`;
// true when the chosen row changed (choice_index and the file name follow
// it).
bool quality_list(videodlg::VideoDialog& state, winui::RowListState& rows, winui::Rect box);

// The list view at the body's origin (x, y): status line (when
// `show_status`, up to `status_right`), note, rows (kept in `rows`, the
// selected one being the cursor) and its buttons.
void playlist_dialog_ui(playlistdlg::PlaylistView& view, winui::RowListState& rows, float x, float y,
                        bool show_status, float status_right);

// The busy indicator centred at (cx, cy) (logical points).
void busy_spinner(ImDrawList& painter, float cx, float cy, float radius);

} // namespace tov::dialogs::video
