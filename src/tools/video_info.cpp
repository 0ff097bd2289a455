/*
 * Runs yt-dlp on an address and turns its JSON answer into a video, a list or an error. video_info
 * does the run, repeats it without cookies when they seem to be the cause of a failure, and lets
 * read_raw_video build the result; single_video_info narrows that to one video. The remaining
 * functions work on plain data: they tidy subtitle languages, choose which to offer and rewrite
 * player addresses. No state is kept here between calls.
 */
#include "tools/video_info.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/text_case.hpp"
#include "base/url.hpp"
#include "base/white_space.hpp"
#include "tools/formats.hpp"

namespace tov::tools::video {
namespace {

// Passed to each run separately, so a lookup that is repeated without cookies can use it twice.
constexpr unsigned k_lookup_seconds = 90;
constexpr std::string_view k_geo_player_host = "geo.dailymotion.com";
constexpr std::string_view k_main_host = "www.dailymotion.com";

// Also true when cookie_source() reports a source although the arguments hold no cookie option.
bool involves_cookies(const std::vector<std::string>& args) {
  if (cookie_source())
    return true;
  return std::any_of(args.begin(), args.end(),
                     [](const std::string& a) { return a == "--cookies" || a == "--cookies-from-browser"; });
}

// Drops each cookie option together with the value after it: "-J", "--cookies", "c.txt",
// "--no-warnings" becomes "-J", "--no-warnings" plus the final switch. That switch also turns off
// browser cookies set earlier, for example in yt-dlp's configuration file.
std::vector<std::string> without_cookies(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--cookies" || args[i] == "--cookies-from-browser") {
      ++i;
      continue;
    }
    out.push_back(args[i]);
  }
  out.emplace_back("--no-cookies-from-browser");
  return out;
}

std::expected<std::string, proc::RunError>
capture(const std::filesystem::path& ytdlp, const std::vector<std::string>& args, std::string_view address) {
  auto command = proc::ytdlp_command(ytdlp, args, address);
  if (!command)
    return std::unexpected(command.error());
  return proc::run_capture(*command, "yt-dlp", k_lookup_seconds);
}

// Without a separator the whole code is kept: "pt-BR" gives "pt", "zh_Hans" gives "zh" and "EN"
// gives "en".
std::string primary_language(std::string_view code) {
  return text::ascii_lower(code.substr(0, code.find_first_of("-_")));
}

} // namespace

// A format that names no codecs has both flags set by read_raw_video, so the extension is what
// tells a plain audio file from a video here.
bool VideoFormat::is_heightless_video() const {
  return has_video && has_audio && !height && !is_audio_extension(ext);
}

VideoLookup video_info(const std::filesystem::path& ytdlp, std::string_view address,
                       const BrowserContext& context) {
  // -J prints one JSON document. The playlist options keep a list cheap to look up: its entries
  // are not opened, and no more than the first is asked for.
  std::vector<std::string> args{"-J",  "--no-playlist", "--flat-playlist", "--playlist-items",
                                "1:1", "--no-warnings"};
  // Stays in scope until the function returns, so whatever it holds lasts through both runs.
  auto cookies = proc::write_cookie_file(context, address, "yt-dlp");
  if (!cookies)
    return cookies.error();
  args.insert(args.end(), cookies->args.begin(), cookies->args.end());
  auto output = capture(ytdlp, args, address);
  if (!output && involves_cookies(args) && is_cookie_error(output.error().message())) {
    // The second result replaces the first only when it succeeds. If both runs fail, the caller
    // sees the original cookie error.
    auto again = capture(ytdlp, without_cookies(args), address);
    if (again)
      output = std::move(again);
  }
  if (!output)
    return output.error();
  auto no_info = [] { return proc::RunError::failed("yt-dlp", "it gave no video information"); };
  // The type is read first because a list and a video have different fields. Any type other than
  // "playlist" is treated as a video.
  auto kind = read_raw_kind(*output);
  if (!kind)
    return no_info();
  if (kind->type == "playlist") {
    std::string title(text::trim(kind->title.value_or("")));
    // A title that is missing or only white space becomes "playlist", which keeps VideoList::title
    // from being empty.
    return VideoList{kind->playlist_count, title.empty() ? "playlist" : title};
  }
  auto video = read_raw_video(*output);
  if (!video)
    return no_info();
  return std::move(*video);
}

std::expected<VideoInfo, proc::RunError> single_video_info(const std::filesystem::path& ytdlp,
                                                           std::string_view address,
                                                           const BrowserContext& context) {
  VideoLookup lookup = video_info(ytdlp, address, context);
  if (auto* list = std::get_if<VideoList>(&lookup))
    return std::unexpected(
        proc::RunError::failed("yt-dlp", fmt::format("the address is a list of videos ({})", list->title)));
  if (auto* error = std::get_if<proc::RunError>(&lookup))
    return std::unexpected(std::move(*error));
  // With the list and the error handled above, VideoInfo is the one alternative left, so std::get
  // cannot throw here.
  return std::move(std::get<VideoInfo>(lookup));
}

json::Result<VideoInfo> read_raw_video(std::string_view text) {
  auto raw = read_raw_video_record(text);
  if (!raw)
    return std::unexpected(raw.error());
  VideoInfo info;
  info.title = raw->title.value_or("video");
  info.duration = raw->duration;
  for (const RawFormat& f : raw->formats) {
    VideoFormat format;
    format.format_id = f.format_id;
    format.ext = f.ext.value_or("");
    format.height = f.height;
    format.fps = f.fps;
    // The exact size wins; the estimate is used only when there is none.
    format.size = f.filesize ? f.filesize : f.filesize_approx;
    format.tbr = f.tbr;
    // Only the word "none" means that a stream is absent. A codec that is not stated leaves the
    // flag true, so formats with sparse details are not taken for silent or pictureless ones.
    format.has_video = f.vcodec != "none";
    format.has_audio = f.acodec != "none";
    info.formats.push_back(std::move(format));
  }
  info.subtitles = subtitle_languages(raw->subtitles);
  info.automatic_captions = subtitle_languages(raw->automatic_captions);
  info.language = raw->language;
  info.direct = raw->direct;
  return info;
}

std::vector<SubtitleLanguage> subtitle_languages(const std::optional<RawSubMap>& map) {
  std::vector<SubtitleLanguage> out;
  if (!map)
    return out;
  for (const auto& [code, tracks] : *map) {
    // Languages without tracks have nothing to download, and the two named codes are chat and
    // comment streams rather than subtitles.
    if (tracks.empty() || code == "live_chat" || code == "danmaku")
      continue;
    std::string name = code;
    // The first track that has a name decides. If that name is blank, the code is used and later
    // tracks are not tried.
    for (const RawSub& track : tracks)
      if (track.name) {
        std::string_view trimmed = text::trim(*track.name);
        name = trimmed.empty() ? code : std::string(trimmed);
        break;
      }
    out.push_back({code, std::move(name)});
  }
  // Ignores case, and being stable it keeps the map's order for codes that differ in case alone.
  std::stable_sort(out.begin(), out.end(), [](const SubtitleLanguage& a, const SubtitleLanguage& b) {
    return text::ascii_lower(a.code) < text::ascii_lower(b.code);
  });
  return out;
}

// Rewrites the address of an embedded player to the video's own page: video=x8abc gives the path
// /video/x8abc on k_main_host, and other query values are dropped. Everything else comes back
// unchanged.
std::string normalize_address(std::string_view address) {
  auto url = url::Url::parse(address);
  if (!url || !url->host_str() || !text::ascii_iequals(*url->host_str(), k_geo_player_host) ||
      !url->path().starts_with("/player"))
    return std::string(address);
  for (const auto& [key, value] : url->query_pairs()) {
    if (key != "video")
      continue;
    // Only ASCII letters and digits may go into the new path. The first "video" value decides, so
    // if it fails this test a later one is not tried.
    if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        }))
      return std::string(address);
    return fmt::format("https://{}/video/{}", k_main_host, value);
  }
  return std::string(address);
}

// For the language "de-AT" and a French video, wanted holds "de", "en" and "fr". The automatic
// caption "en-US" is then offered and "es" is not, but "es-orig" is, because its ending marks an
// original.
std::vector<SubtitleChoice> pick_subtitle_languages(const VideoInfo& video, std::string_view language) {
  std::vector<SubtitleChoice> out;
  for (const SubtitleLanguage& sub : video.subtitles)
    out.push_back({sub.code, sub.name, false});
  std::vector<std::string> wanted{primary_language(language), "en"};
  if (video.language)
    wanted.push_back(primary_language(*video.language));
  for (const SubtitleLanguage& caption : video.automatic_captions) {
    // Compares full codes: an uploader's "en" hides the automatic "en" but not an automatic
    // "en-US".
    bool uploader = std::any_of(video.subtitles.begin(), video.subtitles.end(),
                                [&](const SubtitleLanguage& s) { return s.code == caption.code; });
    if (uploader)
      continue;
    std::string primary = primary_language(caption.code);
    if (caption.code.ends_with("-orig") || std::find(wanted.begin(), wanted.end(), primary) != wanted.end())
      out.push_back({caption.code, caption.name, true});
  }
  return out;
}

} // namespace tov::tools::video
