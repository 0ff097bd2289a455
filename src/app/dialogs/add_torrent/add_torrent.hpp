#pragma once
// "Add torrent" ("add-torrent"): a .torrent file, its address or a magnet
// link looked up in the background, the torrent's name, size and file tree
// with a check per file, the folder and "Download in order"; Download Now
// or Later hands the torrent to the list after asking about a missing folder
// and about files already there.
//
// Window requests (app::TorrentWindow) wait in their line in the dialog
// states; the window opens for the next one (one at a time). Its state
// lives in the dialog states under its name.
//
// Threads: the UI thread, inside the main window's frame.

#include <cstdint>
#include <deque>
#include <string_view>

#include <imgui.h>

#include "app/core/app/app.hpp"
#include "app/dialogs/add_torrent/model.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"

namespace tov::dialogs {

inline constexpr std::string_view k_add_torrent_name = "add-torrent";
inline const ImVec2 k_add_torrent_size{600, 460};
// The requests waiting for the window, in order.
inline constexpr std::string_view k_add_torrent_waiting = "add-torrent-waiting";
struct TorrentWaiting {
  std::deque<app::TorrentRequest> requests;
};

// Puts the request in the window's line.
void wait_for_torrent_window(DialogStates& states, app::TorrentRequest request);

// The body's answer: the outcome, and what it asks of the host while the
// window stays (look a torrent up, stop the look-up, a picker).
struct AddTorrentAnswer {
  torrentdlg::Outcome outcome = torrentdlg::Outcome::stay;
  bool look_up = false;
  bool stop = false;
  bool pick_file = false;
  bool pick_folder = false;
  bool is_none() const { return outcome == torrentdlg::Outcome::stay; }
  static AddTorrentAnswer closed(const AddTorrentAnswer&) {
    return {.outcome = torrentdlg::Outcome::cancelled};
  }
};

// The body at (x, y), mirrored in a right-to-left language.
AddTorrentAnswer add_torrent_ui(torrentdlg::TorrentDialog& dialog, float width, float x, float y);

// The file panel inside (left, top) to (right, bottom): a hint, the wait
// display with the peer search, or the tree of the torrent's files.
void torrent_file_tree_ui(torrentdlg::TorrentDialog& dialog, float left, float top, float right,
                          float bottom);

// The steps of the window without drawing, in the order the host runs them
// each frame (the tests without a window call them too):
// the next waiting request opens the window when it is closed; a look-up's
// answer and the pickers' answers are taken before the body; after it, the
// outcome with the open question's answer closes the window or hands the
// torrent to the list.
void open_waiting_torrent(app::App& app, DialogStates& states);
void add_torrent_before(app::App& app, DialogStates& states);
void add_torrent_after(app::App& app, DialogStates& states, torrentdlg::Outcome outcome,
                       torrentdlg::Answer answer);
// "Look up" (or Enter in the field): the window's text is looked up.
void look_up_in_window(app::App& app, DialogStates& states);

// The existing-files question of the add-torrent window, in its own window;
// drawn with the help windows, the add-torrent window takes its answer.
void show_torrent_existing_files(DialogWindows& windows, DialogStates& states);
void show_add_torrent(app::App& app, DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs
