#pragma once
// What the video window shows from its state, as rules tested without a
// window: the install offer, the line under the address, the FLAC note, the
// subtitle drop-down and the "Put them into the video" box. The state and
// the rules the application shares with the window are in
// core/video/videodlg.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/video/videodlg.hpp"
#include "tools/video_info.hpp"

namespace tov::dialogs::video {

// The install offer when a helper is missing: yt-dlp first, then ffmpeg.
struct Offer {
  std::string text; // English
  videodlg::InstallKind kind = videodlg::InstallKind::ytdlp;
};
std::optional<Offer> helper_offer(const videodlg::VideoDialog& dialog);

// Whether the best picture of the video needs picture and sound merged
// (which only ffmpeg does).
bool best_needs_merging(const tools::video::VideoInfo& info);

// What the line under the address shows, first match winning.
enum class StatusKind : std::uint8_t { installing, looking_up, list, ffmpeg_offer, title, offer, nothing };
struct StatusLine {
  StatusKind kind = StatusKind::nothing;
  std::string text; // English (installing, looking up, offers) or the video's title
  bool spinner = false;
};
StatusLine status_line(const videodlg::VideoDialog& dialog, bool list_shown);

// The FLAC note under the status line (hidden by an error line).
bool shows_flac_note(const videodlg::VideoDialog& dialog);

// The subtitle drop-down: its options (English texts, display names), and
// whether it is enabled; and the "Put them into the video" box.
std::vector<std::string> subtitle_options(const videodlg::VideoDialog& dialog);
bool subtitles_enabled(const videodlg::VideoDialog& dialog);
struct EmbedBox {
  bool enabled = false;
  bool ticked = false;
  std::optional<std::string> tooltip; // English
};
EmbedBox embed_box(const videodlg::VideoDialog& dialog);

} // namespace tov::dialogs::video
