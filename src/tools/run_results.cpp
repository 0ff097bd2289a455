#include "tools/run_results.hpp"

#include <chrono>

#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"
#include "platform/zone_marker.hpp"

namespace tov::tools {
namespace {

bool is_web(const url::Url& address) {
  return address.scheme() == "http" || address.scheme() == "https";
}

void mark(const std::filesystem::path& file, const url::Url& address,
          const std::optional<std::string>& referrer) {
  // A file that is gone or a file system without attributes: the next file
  // is marked all the same.
  (void)platform::mark_origin(file, address.as_str(),
                              referrer ? std::optional<std::string_view>(*referrer) : std::nullopt);
}

} // namespace

std::uint64_t file_time(std::chrono::system_clock::time_point when) {
  constexpr std::uint64_t k_epoch_gap = 116444736000000000ULL;
  auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count() / 100;
  return ticks < 0 ? k_epoch_gap : k_epoch_gap + static_cast<std::uint64_t>(ticks);
}

download::JobSnapshot tool_progress_snapshot(const ToolProgress& progress, const url::Url& address) {
  // A helper run takes up again where it stopped: yt-dlp and gallery-dl
  // keep their part files and skip what is already there.
  download::JobSnapshot snapshot{download::k_downloading, address, {}, {}, {}, {}, {}, {},
                                 download::k_resumable,   0,       {}, {}};
  snapshot.size = progress.total_bytes;
  if (progress.total_bytes)
    snapshot.segments.emplace_back(0, std::min(progress.bytes_done, *progress.total_bytes),
                                   *progress.total_bytes);
  std::uint64_t number = 0;
  for (const auto& [when, text] : progress.messages) {
    std::uint64_t time = file_time(when);
    snapshot.log.push_back(
        {text, ++number, static_cast<std::uint32_t>(time), static_cast<std::uint32_t>(time >> 32)});
  }
  snapshot.downloaded = progress.bytes_done;
  if (auto* done = std::get_if<ToolDone>(&progress.state)) {
    snapshot.final_path = done->path;
    snapshot.status = download::k_complete;
  } else if (auto* failed = std::get_if<ToolFailed>(&progress.state)) {
    snapshot.failure = failed->text;
    snapshot.status = download::k_failed;
  } else if (std::holds_alternative<ToolStopped>(progress.state)) {
    snapshot.status = download::k_stopped;
  } else {
    snapshot.status = download::k_downloading;
  }
  return snapshot;
}

std::vector<std::string> complete_video_run(const ToolProgress& fresh, const url::Url& address,
                                            const std::optional<std::string>& referrer) {
  std::vector<std::string> remarks;
  if (!is_web(address))
    return remarks;
  std::string site(address.host_str().value_or(""));
  while (site.starts_with("www."))
    site.erase(0, 4);
  for (const SubtitleOutcome& outcome : fresh.subtitles) {
    if (outcome.retried_ok)
      remarks.push_back(i18n::format_named(
          i18n::tr("Subtitles in {language} came on a second try: they're beside the video, not in it."),
          {{"language", outcome.name}}));
    else if (!outcome.reason)
      remarks.push_back(i18n::format_named(
          i18n::tr("Subtitles in {language} couldn't be downloaded: {site} refused (too many requests)."),
          {{"language", outcome.name}, {"site", site}}));
    else
      remarks.push_back(
          i18n::format_named(i18n::tr("Subtitles in {language} couldn't be downloaded: {reason}"),
                             {{"language", outcome.name}, {"reason", *outcome.reason}}));
  }
  if (auto* done = std::get_if<ToolDone>(&fresh.state))
    mark(done->path, address, referrer);
  for (const auto& file : fresh.files)
    mark(file, address, referrer);
  return remarks;
}

void complete_gallery_run(const std::vector<std::filesystem::path>& files, const url::Url& address) {
  if (!is_web(address))
    return;
  for (const auto& file : files)
    mark(file, address, std::nullopt);
}

} // namespace tov::tools
