#pragma once
// What the video window's list view does with its rows and shows under them,
// as rules tested without a window: ticking entries, the third button, the
// status line, the note and the chosen count. The view's state and its
// listing are in core/video/playlistdlg.hpp.

#include <cstddef>
#include <optional>
#include <string>

#include "app/core/video/playlistdlg.hpp"

namespace tov::dialogs::video {

void toggle(playlistdlg::PlaylistView& view, std::size_t row);
void select_all(playlistdlg::PlaylistView& view);
void select_none(playlistdlg::PlaylistView& view);

// The third button: "Stop listing", "Load more", "List the rest" or none;
// pressing one of the last two lists on after the last entry.
std::optional<std::string> third_button(const playlistdlg::PlaylistView& view);
void press_third_button(playlistdlg::PlaylistView& view);

// The status line, the note line and the chosen count, translated.
std::string status_text(const playlistdlg::PlaylistView& view);
std::optional<std::string> note_text(const playlistdlg::PlaylistView& view);
std::string chosen_text(const playlistdlg::PlaylistView& view);

} // namespace tov::dialogs::video
