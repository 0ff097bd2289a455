#pragma once
// The video, list and gallery windows' states in the application object:
// the command that opens the video window, the show requests that open it
// (or the gallery window) with sample data, and the per-frame take of the
// answers the windows' workers left (look-up, install, helper state, the
// list's listing). The drawing reads these states; it does not own them.
//
// Threads: the application object's owner (the UI thread).

#include <chrono>
#include <optional>

#include "ipc/envelope.hpp"

namespace tov::app {

struct App;
struct ShowRequest;

// The `VideoPage` command: with no video window open, starts the once-per-run
// update check of yt-dlp and opens the window blank for the Video category's
// folder, the last clipboard text and the saved subtitle choice. A request
// that carries a video page opens the window for it, replacing an open one.
void open_video_window(App& app, const ipc::Envelope* request = nullptr);

// "video-page", "video-subs", "video-adaptive", "video-helpers",
// "video-playlist" and "gallery"; false for any other name.
bool show_media_window(App& app, const ShowRequest& request);

// Once per frame: the video helpers offer's opening rule and job, the video
// window's look-up (a list moves to the list view's state), install and
// helper-state answers, the look-up a window opened for a browser's page
// starts by itself once yt-dlp is there, the list's listing, and the
// gallery window's check and install answers.
// While the listing runs, the next pass is due within 250 ms (150 ms while
// the offer's job runs).
std::optional<std::chrono::milliseconds> take_media_answers(App& app);

} // namespace tov::app
