#pragma once
// What the finished video and gallery windows hand to the download list: one
// video, one download per chosen entry of a list, or one gallery, each under
// a name that is free in its folder (a video's companions share its stem, so
// a stem is taken when any file of the folder begins with it and a dot), then
// started or queued as the window was finished.
//
// Threads: the application object's owner (the UI thread).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/core/video/gallerydlg.hpp"
#include "app/core/video/playlistdlg.hpp"
#include "app/core/video/videodlg.hpp"

namespace tov::app {

struct App;

// The stem of `name` (fitted to the folder) that is free among `taken`
// (lower-case names and stems) and on disk, with its extension: "T.mp4",
// else "T (1).mp4", "T (2).mp4"... The chosen stem joins `taken`.
std::filesystem::path free_stem_path(const std::filesystem::path& folder, std::string_view name,
                                     std::unordered_set<std::string>& taken);
// The lower-case names of the folder's entries and each prefix of them that
// ends before one of their dots ("clip.f137.mp4" takes "clip" and
// "clip.f137"); empty for a folder that cannot be read.
std::unordered_set<std::string> taken_names(const std::filesystem::path& folder);

// One video: added with its format, subtitles and free name, selected, and
// started now or queued (the queue asked for when the settings say so). A
// subtitle choice made in the window becomes the `video_subs` setting.
std::optional<std::uint64_t> add_single_video(App& app, videodlg::SingleVideo video);
// One download per entry, named after its title and the list's container;
// with start now the first queue gets them all and starts.
std::vector<std::uint64_t> add_list_videos(App& app, videodlg::ListVideos videos);
// One gallery download into its own folder, with its file limit.
std::optional<std::uint64_t> add_gallery(App& app, const gallerydlg::GalleryDownload& gallery);

// The video window once its body has finished (its finish choice is set):
// `Pending` while it has not, or while its folder does not exist yet (the
// window asks whether to create it, then calls again); otherwise what it
// chose is added, and the caller closes the window.
enum class VideoWindowOutcome : std::uint8_t { pending, closed, single, list };
struct VideoFinish {
  VideoWindowOutcome outcome = VideoWindowOutcome::pending;
  std::filesystem::path folder; // the resolved folder
  std::vector<std::uint64_t> added;
};
VideoFinish finish_video_window(App& app, const videodlg::VideoDialog& dialog,
                                const std::optional<playlistdlg::PlaylistView>& list);

// The gallery window once its body answered "start": the same for the one
// gallery download (none when its folder is missing, or its address no
// longer reads; the caller closes the window except for a missing folder).
struct GalleryFinish {
  bool pending = false; // the folder is missing
  std::filesystem::path folder;
  std::optional<std::uint64_t> added;
};
GalleryFinish finish_gallery_window(App& app, const gallerydlg::GalleryDialog& dialog);

} // namespace tov::app
