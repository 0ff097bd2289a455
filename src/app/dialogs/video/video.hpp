#pragma once
// The video window ("Download video from a page"): a page address looked up
// with yt-dlp on a worker, its qualities, subtitles, folder and file name,
// or, for a list of videos, the list view; Download Now or Later hands the
// choice to the list. One window at most, named "video-page"; the Helpers
// window it opens is "video-helpers".
//
// Threads: the UI thread, inside the dialog's frame.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "app/core/app/app.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/core/requests/show_window.hpp"
#include "app/core/video/playlistdlg.hpp"
#include "app/core/video/videodlg.hpp"
#include "app/dialogs/create_folder/create_folder.hpp"
#include "app/dialogs/helpers/helpers_window.hpp"
#include "app/dialogs/routine/frame/openers.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"
#include "app/winui/row_list.hpp"

namespace tov::dialogs::video {

inline constexpr std::string_view k_video_name = "video-page";
inline constexpr std::string_view k_video_title = "Download video from a page";
inline const ImVec2 k_video_size{500, 391};
inline constexpr std::string_view k_video_helpers_name = "video-helpers";
inline constexpr std::string_view k_many_name = "video-many";
inline constexpr std::string_view k_folder_picker = "video-folder";

// The window's two row lists: the qualities of a looked-up video and the
// entries of a list of videos.
struct VideoRows {
  winui::RowListState qualities{};
  winui::RowListState entries{};
};

// The window's state in the states table.
struct VideoWindow {
  videodlg::VideoDialog dialog;
  // Present while the page looked up is a list of videos.
  std::optional<playlistdlg::PlaylistView> list{};
  VideoRows rows{};
  std::optional<HelpersWindow> helpers_window{};
  std::optional<CreateFolderPrompt> folder_question{};
  // Opened for a page another program handed over (the browser): the
  // window takes no focus from another window of ours the user is in.
  bool from_outside = false;
};

// What the body answers each frame, and what it asks the host to start.
struct VideoAnswer {
  enum class Kind : std::uint8_t { none, finished, close };
  Kind kind = Kind::none;
  bool look_up = false;
  videodlg::InstallKind install = videodlg::InstallKind::none;
  bool browse = false;
  bool open_helpers = false;

  bool is_none() const { return kind == Kind::none; }
  static VideoAnswer closed(const VideoAnswer&) { return {.kind = Kind::close}; }
};

// What the body reads besides its state.
struct VideoView {
  bool picking = false; // the folder picker is open
};

// The VideoPage command: opens the blank window unless one is open.
bool open_video_window(app::App& app, Openers& openers, const app::UiCommand& command);
// The window with `dialog`, replacing an open one; `from_outside` for a
// page another program handed over.
void open_video_state(DialogStates& states, videodlg::VideoDialog dialog, bool from_outside = false);
// A typed video page: the window for it, replacing an open one.
void open_video_page(app::App& app, DialogStates& states, const ipc::Envelope& request);
// The show names that put sample data into the window (opening it first);
// false for other names.
bool show_video_sample(app::App& app, DialogStates& states, const app::ShowRequest& request);

// The body, its content's top-left corner at (x, y).
VideoAnswer video_dialog_ui(videodlg::VideoDialog& state, std::optional<playlistdlg::PlaylistView>& list,
                            VideoRows& rows, const VideoView& view, float width, float x, float y);

// Takes the workers' answers, draws the window, its question and its
// Helpers window, and adds the chosen downloads when it finishes.
void show_video(app::App& app, DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs::video
