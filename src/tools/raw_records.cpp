/*
 * Maps the members of the yt-dlp records to their JSON keys and reads JSON text into them. Each
 * Describe specialization is a compile-time table of key and member pointer, and json::read finds
 * the table through the record type it is asked for, so the functions at the end hold no logic of
 * their own. RawVideo also needs the tables of RawFormat and RawSub, which it reaches through its
 * vector and its maps. The specializations must stand before the read calls, since C++ does not
 * allow specializing a template after its first implicit use.
 */
#include "tools/raw_records.hpp"

#include "base/json_record.hpp"

namespace tov::json {

using tools::RawEntry;
using tools::RawFormat;
using tools::RawKind;
using tools::RawSub;
using tools::RawVideo;

template <> struct Describe<RawKind> {
  static constexpr std::string_view name = "RawKind";
  static constexpr auto fields = std::tuple{
      field("_type", &RawKind::type),
      field("title", &RawKind::title),
      field("playlist_count", &RawKind::playlist_count),
  };
};

// format_id is the one member here that is not optional, and it carries no or_default() mark.
template <> struct Describe<RawFormat> {
  static constexpr std::string_view name = "RawFormat";
  static constexpr auto fields = std::tuple{
      field("format_id", &RawFormat::format_id),
      field("ext", &RawFormat::ext),
      field("height", &RawFormat::height),
      field("fps", &RawFormat::fps),
      field("vcodec", &RawFormat::vcodec),
      field("acodec", &RawFormat::acodec),
      field("filesize", &RawFormat::filesize),
      field("filesize_approx", &RawFormat::filesize_approx),
      field("tbr", &RawFormat::tbr),
  };
};

template <> struct Describe<RawSub> {
  static constexpr std::string_view name = "RawSub";
  static constexpr auto fields = std::tuple{field("name", &RawSub::name)};
};

template <> struct Describe<RawVideo> {
  static constexpr std::string_view name = "RawVideo";
  // formats and direct are plain members with no empty state of their own to show a missing key,
  // so they carry or_default().
  static constexpr auto fields = std::tuple{
      field("title", &RawVideo::title),
      field("duration", &RawVideo::duration),
      field("formats", &RawVideo::formats).or_default(),
      field("subtitles", &RawVideo::subtitles),
      field("automatic_captions", &RawVideo::automatic_captions),
      field("language", &RawVideo::language),
      field("direct", &RawVideo::direct).or_default(),
  };
};

template <> struct Describe<RawEntry> {
  static constexpr std::string_view name = "RawEntry";
  static constexpr auto fields = std::tuple{
      field("id", &RawEntry::id),
      field("url", &RawEntry::url),
      field("webpage_url", &RawEntry::webpage_url),
      field("title", &RawEntry::title),
      field("duration", &RawEntry::duration),
      field("playlist_index", &RawEntry::playlist_index),
      field("playlist_count", &RawEntry::playlist_count),
      field("playlist_title", &RawEntry::playlist_title),
      field("availability", &RawEntry::availability),
  };
};

} // namespace tov::json

namespace tov::tools {

json::Result<RawKind> read_raw_kind(std::string_view text) {
  return json::read<RawKind>(text);
}
json::Result<RawVideo> read_raw_video_record(std::string_view text) {
  return json::read<RawVideo>(text);
}
json::Result<RawEntry> read_raw_entry(std::string_view text) {
  return json::read<RawEntry>(text);
}

} // namespace tov::tools
