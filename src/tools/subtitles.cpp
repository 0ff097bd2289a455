/*
 * Builds yt-dlp's subtitle options and reads back from its warnings which languages failed. After
 * a download, subtitle_steps() turns those warnings into failures, waits, runs yt-dlp once more
 * for just the failed codes and compares the two lists by code. Progress and a stop request pass
 * through the shared status, whose mutex is taken briefly for each access, so a stop can arrive
 * during the pause.
 */
#include "tools/subtitles.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <fmt/format.h>

#include "base/text_case.hpp"
#include "base/white_space.hpp"

namespace tov::tools::video {
namespace {

using namespace std::chrono_literals;

std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty())
      out += separator;
    out += item;
  }
  return out;
}

// Takes the status mutex itself, so the caller must not already hold it.
bool stopped(SharedProgress& status) {
  std::lock_guard lock(status.mutex);
  return std::holds_alternative<ToolStopped>(status.progress.state);
}

} // namespace

// An empty language list gives no arguments at all. For example, {"en", "de"} without ffmpeg,
// automatic or embed gives --write-subs --sub-langs en,de --sub-format srt/vtt/best
// --ignore-errors.
std::vector<std::string> subtitle_args(const Subs& subs, bool has_ffmpeg) {
  if (subs.langs.empty())
    return {};
  // yt-dlp counts a live chat replay among the subtitles, so "all" has to exclude it by name.
  std::string list =
      subs.langs.size() == 1 && subs.langs[0] == "all" ? "all,-live_chat" : join(subs.langs, ",");
  bool embedding = subs.embed && has_ffmpeg;
  std::vector<std::string> out;
  // When embedding, --write-subs is left out because --embed-subs already makes yt-dlp fetch the
  // subtitles.
  if (subs.automatic)
    out.emplace_back("--write-auto-subs");
  else if (!embedding)
    out.emplace_back("--write-subs");
  out.insert(out.end(), {"--sub-langs", list});
  // Converting and embedding both need ffmpeg; without it, srt or vtt is asked for directly.
  if (has_ffmpeg) {
    out.insert(out.end(), {"--sub-format", "srt/best", "--convert-subs", "srt"});
    if (embedding)
      out.emplace_back("--embed-subs");
  } else {
    out.insert(out.end(), {"--sub-format", "srt/vtt/best"});
  }
  // Turns a failed subtitle into a warning instead of ending the download; subtitle_failures()
  // depends on those warnings.
  out.emplace_back("--ignore-errors");
  return out;
}

// Takes the code between the quotes and the reason after the colon. "Unable to download video
// subtitles for 'en': HTTP Error 429: Too Many Requests" gives code "en" and no reason, as that is
// how a refusal is marked.
std::vector<SubtitleFailure> subtitle_failures(const std::vector<std::string>& warnings) {
  constexpr std::string_view k_marker = "Unable to download video subtitles for '";
  std::vector<SubtitleFailure> out;
  for (const std::string& warning : warnings) {
    std::size_t at = warning.find(k_marker);
    if (at == std::string::npos)
      continue;
    std::size_t start = at + k_marker.size();
    std::size_t close = warning.find('\'', start);
    if (close == std::string::npos)
      continue;
    std::string code = warning.substr(start, close - start);
    std::string_view reason = std::string_view(warning).substr(close + 1);
    while (reason.starts_with(':'))
      reason.remove_prefix(1);
    reason = text::trim(reason);
    std::optional<std::string> kept(std::string{reason});
    if (reason.find("429") != std::string_view::npos ||
        text::ascii_lower(reason).find("too many requests") != std::string::npos)
      kept.reset();
    // A language is reported once, with the reason of its first warning.
    if (std::none_of(out.begin(), out.end(), [&](const SubtitleFailure& f) { return f.code == code; }))
      out.push_back({std::move(code), std::move(kept)});
  }
  return out;
}

std::vector<std::string> subtitle_retry_args(const SubtitleRunOptions& options,
                                             const std::vector<std::string>& codes) {
  std::vector<std::string> out = options.base_args;
  out.emplace_back("--skip-download");
  // Embed is false here: with --skip-download there is no new video to embed into, so the second
  // run writes subtitle files instead.
  auto more = subtitle_args(Subs{codes, options.automatic, false}, options.has_ffmpeg);
  out.insert(out.end(), more.begin(), more.end());
  return out;
}

// Looks in the uploaded subtitles before the automatic captions and takes the name of the first
// track. A missing, blank or oddly typed entry falls through to the next map, and finally to the
// code itself.
std::string subtitle_name(const nlohmann::json& tree, std::string_view code) {
  for (const char* key : {"subtitles", "automatic_captions"}) {
    if (!tree.is_object())
      break;
    auto map = tree.find(key);
    if (map == tree.end() || !map->is_object())
      continue;
    auto tracks = map->find(std::string(code));
    if (tracks == map->end() || !tracks->is_array() || tracks->empty() || !(*tracks)[0].is_object())
      continue;
    auto name = (*tracks)[0].find("name");
    if (name != (*tracks)[0].end() && name->is_string()) {
      std::string_view trimmed = text::trim(name->get_ref<const std::string&>());
      if (!trimmed.empty())
        return std::string(trimmed);
    }
  }
  return std::string(code);
}

std::vector<std::filesystem::path> subtitle_files(const std::filesystem::path& video) {
  std::vector<std::filesystem::path> out;
  std::filesystem::path folder = video.parent_path();
  std::string stem = video.stem().string();
  if (folder.empty() || stem.empty())
    return out;
  // The dot keeps other videos out: for "Talk.mp4", "Talk.en.srt" matches but "Talk 2.en.srt" does
  // not.
  std::string prefix = stem + ".";
  std::error_code error;
  // The error_code overloads keep an unreadable folder from throwing; the files found up to then
  // are still returned.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::filesystem::path& path = it->path();
    std::error_code kind_error;
    if (path == video || !it->is_regular_file(kind_error) || !path.filename().string().starts_with(prefix))
      continue;
    std::string ext = text::ascii_lower(path.extension().string());
    if (ext == ".srt" || ext == ".vtt" || ext == ".ass" || ext == ".ttml")
      out.push_back(path);
  }
  // Directory order is unspecified, so sorting makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

std::uint64_t subtitle_retry_seconds(const char* value) {
  if (!value)
    return 20;
  std::string_view text(value);
  // from_chars accepts no plus sign, so one is removed first: "+30" gives 30.
  if (text.starts_with('+'))
    text.remove_prefix(1);
  std::uint64_t seconds = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // The whole text must be digits that fit 64 bits. "30s", "-5", an empty text and an overflowing
  // number all give 20, while "0" is valid and means no pause.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 20;
  return seconds;
}

std::expected<std::vector<SubtitleOutcome>, SubtitleStepsEnd>
subtitle_steps(const std::filesystem::path& ytdlp, const std::vector<std::string>& warnings,
               const nlohmann::json& tree, const std::optional<SubtitleRunOptions>& options,
               const std::filesystem::path& info_file, SharedProgress& status, ChildSlot& slot) {
  std::vector<SubtitleFailure> first = subtitle_failures(warnings);
  std::vector<SubtitleOutcome> outcomes;
  if (first.empty())
    return outcomes;
  for (const SubtitleFailure& f : first)
    status.add_message(fmt::format("Subtitles in {} couldn't be downloaded: {}", f.code,
                                   f.reason.value_or("the site refused (too many requests)")));
  // Without a second run, or when it doesn't finish successfully, each first failure still stands.
  std::vector<SubtitleFailure> still = first;
  if (options) {
    std::uint64_t delay = subtitle_retry_seconds(std::getenv("TOV_SUBS_RETRY_SECS"));
    status.add_message(fmt::format("Asking for the subtitles again in {} s", delay));
    // NOTE: the end of the pause is worked out in the clock's own unit; a
    // delay past what it can count would wrap round and skip the pause.
    const auto start = std::chrono::steady_clock::now();
    const auto room = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::steady_clock::time_point::max() - start);
    // Ruling out a negative room first makes the unsigned cast meaningful. A delay that passes
    // also fits the signed cast below, and the sum can't overflow.
    if (room.count() < 0 || delay > static_cast<std::uint64_t>(room.count()))
      return std::unexpected(SubtitleStepsEnd::wait_beyond_clock);
    const auto until = start + std::chrono::seconds(static_cast<std::int64_t>(delay));
    // Sleeps at most 100 ms at a time so a stop is noticed quickly; the last slice is cut to the
    // time left.
    while (std::chrono::steady_clock::now() < until) {
      if (stopped(status))
        return std::unexpected(SubtitleStepsEnd::stopped);
      std::this_thread::sleep_for(
          std::min<std::chrono::steady_clock::duration>(100ms, until - std::chrono::steady_clock::now()));
    }
    // Catches a stop during the last slice, or with a delay of 0, before a new process is started.
    if (stopped(status))
      return std::unexpected(SubtitleStepsEnd::stopped);
    std::vector<std::string> codes;
    for (const SubtitleFailure& f : first)
      codes.push_back(f.code);
    ProcessOutcome second =
        run_download_process(ytdlp, subtitle_retry_args(*options, codes), info_file, status, slot, nullptr);
    if (std::holds_alternative<ProcessStopped>(second))
      return std::unexpected(SubtitleStepsEnd::stopped);
    if (auto* done = std::get_if<ProcessFinished>(&second); done && done->succeeded())
      still = subtitle_failures(done->warnings);
  }
  // Follows the order of the first failures. If "en" and "de" failed and only "de" fails again,
  // "de" is listed with its newer reason and "en" counts as recovered.
  for (const SubtitleFailure& f : first) {
    auto again =
        std::find_if(still.begin(), still.end(), [&](const SubtitleFailure& s) { return s.code == f.code; });
    if (again != still.end()) {
      outcomes.push_back({f.code, subtitle_name(tree, f.code), again->reason, false});
    } else {
      status.add_message(fmt::format("Subtitles in {} came on the second try", f.code));
      // A recovered language is listed only when embedding was wanted, since the second run saved
      // it as a separate file.
      if (options && options->embed)
        outcomes.push_back({f.code, subtitle_name(tree, f.code), f.reason, true});
    }
  }
  return outcomes;
}

} // namespace tov::tools::video
