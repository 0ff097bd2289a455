#pragma once
// A download's progress window: the "Download status", "Speed Limiter" and
// "Options on completion" tabs, the progress meter, the details toggle,
// Pause/Resume and Cancel, and the connection map below them. One window
// per download, named "progress-<id>", opened by a window request
// (app::ProgressWindow). Its state, with the choices made for when the
// download finishes, lives in the states table alone; when the download
// finishes the window closes and hands those choices back.
//
// Threads: the UI thread, inside the dialog's frame.

#include <cstdint>
#include <string_view>

#include <imgui.h>

#include "app/core/app/app.hpp"
#include "app/dialogs/progress/model.hpp"
#include "app/dialogs/progress/torrent_view.hpp"
#include "app/dialogs/routine/frame/openers.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"

namespace tov::dialogs {

// The body's size without the title bar: 241 high without details, 412
// with the connection map, 418 with the torrent tabs, 54 more in the
// design-system looks.
ImVec2 progress_size(const progress::ProgressState& state, const model::Item& item);

// The body, its box's top-left corner at (x, y); `view` is what the
// torrent tabs show of a torrent download (none: nothing to show yet).
progress::ProgressAction progress_ui(progress::ProgressState& state, const model::Item& item, float width,
                                     float x, float y, const progress::TorrentView* view = nullptr);

// The window's state for the download, opened when there is none.
progress::ProgressState& open_progress_state(const app::App& app, DialogStates& states, std::uint64_t id);

// Opens the download's window; an open one is shown again and raised when
// the request says so.
void open_progress_window(const app::App& app, Openers& openers, const app::ProgressWindow& asked);

// The download finished: its window closes. True when the window asked for
// no "Download complete" window: its when-done choices went to the answers.
bool end_progress_window(DialogStates& states, std::uint64_t id);

// The show name "progress": the last download's window on the tab its
// detail names.
void show_progress_tab(app::App& app, DialogStates& states, std::string_view detail);

// Draws every download's window and, after all of them, carries out what
// they asked: pause, resume, cancel, limits, close.
void show_progress(app::App& app, DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs
