#pragma once
// The video and gallery windows' states as the application makes them: the
// first state of the video window (blank, or for a browser's page), the
// sample data the show requests put into it, and the per-frame take of the
// answers the window's workers left (look-up, install, helper state, the
// list's listing). The window layer owns the states and draws them.
//
// Threads: the application object's owner (the UI thread).

#include <optional>
#include <string>
#include <string_view>

#include "app/core/video/gallerydlg.hpp"
#include "app/core/video/playlistdlg.hpp"
#include "app/core/video/videodlg.hpp"
#include "ipc/envelope.hpp"

namespace tov::app {

struct App;
struct ShowRequest;

// The video window's first state, for the Video category's folder and the
// saved subtitle choice: blank with the last clipboard text, or for the page
// a request carries (it then looks the page up by itself). Also starts the
// once-per-run update check of yt-dlp.
videodlg::VideoDialog first_video_window(App& app, const ipc::Envelope* request = nullptr);

// Whether a request opens the video window rather than adding an address.
bool is_video_page_request(const ipc::Envelope& request);

// "video-subs", "video-adaptive", "video-helpers" and "video-playlist":
// their sample data put into an open video window (and its list view);
// false for other names.
bool show_video_sample(videodlg::VideoDialog& dialog, std::optional<playlistdlg::PlaylistView>& list,
                       const ShowRequest& request);

// The gallery window with its sample page, for the General folder.
gallerydlg::GalleryDialog sample_gallery_window(const App& app);
// The gallery window for a typed gallery page, for the General folder.
gallerydlg::GalleryDialog first_gallery_window(const App& app, std::string_view address);

// Starts the look-up of the typed address when it is possible; the earlier
// answer goes, the list view with it.
bool start_video_look_up(App& app, videodlg::VideoDialog& dialog,
                         std::optional<playlistdlg::PlaylistView>& list);

// Once per frame while the video window is open: the look-up's answer (a
// list becomes the list view), the install's and the helper read's, the
// look-up a window opened for a browser's page starts by itself once
// yt-dlp is there, and the list's listing. True while the listing runs (the
// window then wants a frame within 250 ms).
bool take_video_answers(App& app, videodlg::VideoDialog& dialog,
                        std::optional<playlistdlg::PlaylistView>& list);

// Download Now and Later may be pressed: a single video with a choice and a
// file name, or a list with chosen entries whose listing ended; and their
// tooltip while they can't (the address changed, or the list is listing).
bool download_possible(const videodlg::VideoDialog& dialog,
                       const std::optional<playlistdlg::PlaylistView>& list);
std::optional<std::string> download_tooltip(const videodlg::VideoDialog& dialog,
                                            const std::optional<playlistdlg::PlaylistView>& list);

} // namespace tov::app
