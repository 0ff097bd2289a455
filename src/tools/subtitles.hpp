#pragma once
// Subtitles of video downloads: the options of the download's argument
// list, the languages yt-dlp reports it could not download, the second
// subtitle run after a pause, and the subtitle files saved beside a video.
//
// Threads: the video run's own thread; the argument builders are pure.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/download_process.hpp"
#include "tools/tool_progress.hpp"

namespace tov::tools::video {

struct Subs {
  std::vector<std::string> langs; // codes, or the single code "all"
  bool automatic = false;
  bool embed = false;
};

struct SubtitleRunOptions {
  std::vector<std::string> base_args;
  bool automatic = false;
  bool embed = false;
  bool has_ffmpeg = false;
};

struct SubtitleFailure {
  std::string code;
  std::optional<std::string> reason; // none: too many requests
  friend bool operator==(const SubtitleFailure&, const SubtitleFailure&) = default;
};

std::vector<std::string> subtitle_args(const Subs& subs, bool has_ffmpeg);
std::vector<SubtitleFailure> subtitle_failures(const std::vector<std::string>& warnings);
std::vector<std::string> subtitle_retry_args(const SubtitleRunOptions& options,
                                             const std::vector<std::string>& codes);
std::string subtitle_name(const nlohmann::json& tree, std::string_view code);
std::vector<std::filesystem::path> subtitle_files(const std::filesystem::path& video);

// The delay before the second subtitle run, from TOV_SUBS_RETRY_SECS.
std::uint64_t subtitle_retry_seconds(const char* value);

// Why the subtitle steps ended without outcomes: the run was stopped
// meanwhile, or the pause before the second run has an end no clock can
// hold (the run then fails as on an internal error).
enum class SubtitleStepsEnd : std::uint8_t { stopped, wait_beyond_clock };

// The subtitle steps after a successful download.
std::expected<std::vector<SubtitleOutcome>, SubtitleStepsEnd>
subtitle_steps(const std::filesystem::path& ytdlp, const std::vector<std::string>& warnings,
               const nlohmann::json& tree, const std::optional<SubtitleRunOptions>& options,
               const std::filesystem::path& info_file, SharedProgress& status, ChildSlot& slot);

} // namespace tov::tools::video
