#pragma once
// The JSON records yt-dlp answers with: the kind probe, one video with its
// formats and subtitle tracks, and one entry of a flat playlist listing.
// They are read strictly (base/json_record.hpp): a wrong kind of value, an
// integer out of range or a key given twice fails the whole record.
//
// Threads: any; pure functions.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_reader.hpp"

namespace tov::tools {

struct RawKind {
  std::optional<std::string> type; // "_type"
  std::optional<std::string> title;
  std::optional<std::uint64_t> playlist_count;
};

struct RawFormat {
  std::string format_id;
  std::optional<std::string> ext;
  std::optional<std::uint32_t> height;
  std::optional<double> fps;
  std::optional<std::string> vcodec;
  std::optional<std::string> acodec;
  std::optional<std::uint64_t> filesize;
  std::optional<std::uint64_t> filesize_approx;
  std::optional<double> tbr;
};

struct RawSub {
  std::optional<std::string> name;
};

using RawSubMap = std::map<std::string, std::vector<RawSub>>;

struct RawVideo {
  std::optional<std::string> title;
  std::optional<double> duration;
  std::vector<RawFormat> formats;
  std::optional<RawSubMap> subtitles;
  std::optional<RawSubMap> automatic_captions;
  std::optional<std::string> language;
  bool direct = false;
};

struct RawEntry {
  std::optional<std::string> id;
  std::optional<std::string> url;
  std::optional<std::string> webpage_url;
  std::optional<std::string> title;
  std::optional<double> duration;
  std::optional<std::uint64_t> playlist_index;
  std::optional<std::uint64_t> playlist_count;
  std::optional<std::string> playlist_title;
  std::optional<std::string> availability;
};

json::Result<RawKind> read_raw_kind(std::string_view text);
json::Result<RawVideo> read_raw_video_record(std::string_view text);
json::Result<RawEntry> read_raw_entry(std::string_view text);

} // namespace tov::tools
