#pragma once
// The download choices offered for a looked-up video: one per picture
// height, the formats without a height, the best audio track as it is, and
// audio conversions when ffmpeg is there.
//
// Threads: any; pure functions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tov::tools::video {

struct VideoInfo;

struct FormatChoice {
  std::string label;
  std::string selector;
  std::string container;
  std::optional<std::uint64_t> size;

  bool is_audio() const;
  friend bool operator==(const FormatChoice&, const FormatChoice&) = default;
};

struct AudioChoice {
  std::optional<std::string> quality;
  std::string format; // "mp3", "opus", "flac"
  friend bool operator==(const AudioChoice&, const AudioChoice&) = default;
};

std::vector<FormatChoice> format_choices(const VideoInfo& video, bool has_ffmpeg);
std::optional<AudioChoice> audio_choice(std::string_view selector);
std::optional<std::string> mp3_quality(std::string_view selector);
bool is_video_container(std::string_view ext);
bool is_audio_extension(std::string_view ext);

} // namespace tov::tools::video
