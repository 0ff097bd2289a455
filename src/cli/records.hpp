#pragma once
// The JSON records the commands print with `--json` for a torrent's files,
// a video's format choices, its subtitle tracks and the subtitle problems of
// a finished video download; and the reading of the `--subs` list.
//
// Threads: pure functions; any thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/output.hpp"
#include "torrent/listing.hpp"

namespace tov::cli {

// One file of a torrent's list, as the BitTorrent layer lists it.
using torrent::TorrentFileEntry;

// A download choice of a video.
struct FormatChoice {
  std::optional<std::uint64_t> size;
  std::string label;
  std::string selector; // a format selector or an audio choice id
  std::string extension;
};

struct SubtitleTrack {
  std::string code;
  std::string name;
  bool automatic = false;
};

struct SubtitleProblem {
  std::string code;
  std::string name;
  std::optional<std::string> reason;
  bool beside = false; // saved beside the video after a second try
};

inline constexpr std::string_view k_refused_reason = "the site refused (too many requests)";

// Numbered in list order from 0, padding files included, then left out.
std::vector<JsonObject> torrent_files_json(const std::vector<TorrentFileEntry>& files);
std::vector<JsonObject> format_choices_json(const std::vector<FormatChoice>& choices);
std::vector<JsonObject> subtitle_tracks_json(const std::vector<SubtitleTrack>& tracks);
// Each problem with a reason: the site's refusal where none was given.
std::vector<SubtitleProblem> with_problem_reasons(std::vector<SubtitleProblem> problems);
std::vector<JsonObject> subtitle_problems_json(const std::vector<SubtitleProblem>& problems);

// A path as a JSON string; fails for a path that is not UTF-8.
std::expected<JsonObject, std::string> path_json(const std::filesystem::path& path);
// Paths as a JSON array of such strings; fails as soon as one is not UTF-8.
std::expected<JsonObject, std::string> paths_json(const std::vector<std::filesystem::path>& paths);

// The next language of the `--subs` text, consuming it from `rest`: pieces
// split at ",", trimmed; empty ones and "none" skipped; "all" in any case
// given as "all". None at the end.
std::optional<std::string> next_subtitle_language(std::string_view& rest);
std::vector<std::string> split_subs(std::string_view text);

} // namespace tov::cli
