#pragma once
// Looking a video page up with yt-dlp: one run answers whether the address
// is one video or a list of videos, and what the video offers (formats,
// subtitle languages, length).
//
// Threads: the calls that run yt-dlp block and are made from worker
// threads, never the UI thread; the rest are pure functions.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tools/cookies.hpp"
#include "tools/proc.hpp"
#include "tools/raw_records.hpp"

namespace tov::tools::video {

struct VideoFormat {
  std::string format_id;
  std::string ext;
  std::optional<std::uint32_t> height;
  std::optional<double> fps;
  std::optional<std::uint64_t> size;
  std::optional<double> tbr;
  bool has_video = true;
  bool has_audio = true;

  // Picture and sound, no height, and not an audio file.
  bool is_heightless_video() const;
};

struct SubtitleLanguage {
  std::string code;
  std::string name;
  friend bool operator==(const SubtitleLanguage&, const SubtitleLanguage&) = default;
};

struct VideoInfo {
  std::string title;
  std::optional<double> duration;
  std::vector<VideoFormat> formats;
  std::vector<SubtitleLanguage> subtitles;
  std::vector<SubtitleLanguage> automatic_captions;
  std::optional<std::string> language;
  bool direct = false;
};

struct VideoList {
  std::optional<std::uint64_t> count;
  std::string title; // never empty
};

using VideoLookup = std::variant<VideoInfo, VideoList, proc::RunError>;

VideoLookup video_info(const std::filesystem::path& ytdlp, std::string_view address,
                       const BrowserContext& context);
// A list is refused with "the address is a list of videos ({title})".
std::expected<VideoInfo, proc::RunError> single_video_info(const std::filesystem::path& ytdlp,
                                                           std::string_view address,
                                                           const BrowserContext& context);

json::Result<VideoInfo> read_raw_video(std::string_view text);
std::vector<SubtitleLanguage> subtitle_languages(const std::optional<RawSubMap>& map);
std::string normalize_address(std::string_view address);

// A subtitle language offered for a download.
struct SubtitleChoice {
  std::string code;
  std::string name;
  bool automatic = false;
  friend bool operator==(const SubtitleChoice&, const SubtitleChoice&) = default;
};
// The uploader's languages first, then the automatic captions that are
// originals or in the video's, the given or the English language.
std::vector<SubtitleChoice> pick_subtitle_languages(const VideoInfo& video, std::string_view language);

} // namespace tov::tools::video
