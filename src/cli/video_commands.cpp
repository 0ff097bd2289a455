/*
 * Runs the video, playlist and gallery commands by driving yt-dlp and gallery-dl. Each command
 * first finds its helper program and fails with a hint if it is absent; short lookups then run as
 * blocking jobs, while listings and downloads are started once and polled with a sleep between
 * looks until they reach an end state. Results are written as JSON lines or as text. Video and
 * playlist downloads share the search for a free file name and the same request type.
 */
#include "cli/video_commands.hpp"

#include <chrono>
#include <cmath>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "base/co_try.hpp"
#include "base/quote.hpp"
#include "base/text_case.hpp"
#include "base/url.hpp"
#include "base/wait.hpp"
#include "cli/local_download.hpp"
#include "cli/records.hpp"
#include "engine/download/naming.hpp"
#include "tools/formats.hpp"
#include "tools/gallery.hpp"
#include "tools/helper_path.hpp"
#include "tools/netsetup.hpp"
#include "tools/playlist.hpp"
#include "tools/video_info.hpp"
#include "tools/video_run.hpp"

namespace tov::cli {
namespace {

using namespace std::chrono_literals;
using CommandResult = std::expected<void, RunError>;
// The pause between two looks at a running download; listings are looked at a little more often,
// since they print entries as they arrive.
constexpr auto k_download_poll = 500ms;
constexpr auto k_listing_poll = 300ms;

RunError run_error(const tools::proc::RunError& error) {
  return RunError(error.message());
}

std::expected<std::filesystem::path, RunError> need_tools_folder() {
  auto tools = tools::tools_dir();
  if (!tools)
    return std::unexpected(RunError("no data folder"));
  return *tools;
}

std::expected<tools::Installed, RunError> need_ytdlp() {
  // Asked first, so that a lacking data folder is told as such and not as a lacking yt-dlp.
  if (auto tools = need_tools_folder(); !tools)
    return std::unexpected(tools.error());
  auto found = tools::find_helper(tools::Helper::ytdlp);
  if (!found)
    return std::unexpected(RunError("yt-dlp is not installed (install-ytdlp)"));
  return *found;
}

// Doing without ffmpeg is no error: callers pass the empty value on, and `video-info` offers its
// choices accordingly.
std::optional<std::filesystem::path> installed_ffmpeg() {
  if (auto found = tools::find_helper(tools::Helper::ffmpeg))
    return found->exe;
  return std::nullopt;
}

std::uint64_t whole_video_speed(double speed) {
  // The negated test also turns NaN into 0. The bound below is 2^64 as a double, so whatever
  // passes both tests fits the integer type.
  if (!(speed > 0))
    return 0;
  if (speed >= 18446744073709551615.0)
    return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(speed);
}

// Names a tool's state in an error message, such as Failed("...") with the text quoted. The last
// line may use std::get because the three tests before it have ruled out the other states.
std::string state_debug_form(const tools::ToolState& state) {
  if (auto* failed = std::get_if<tools::ToolFailed>(&state))
    return fmt::format("Failed({})", debug_quoted(failed->text));
  if (std::holds_alternative<tools::ToolStopped>(state))
    return "Stopped";
  if (std::holds_alternative<tools::ToolRunning>(state))
    return "Running";
  return fmt::format("Done({})", debug_quoted(std::get<tools::ToolDone>(state).path.string()));
}

std::string stem_of(const std::filesystem::path& path) {
  // Only the last extension goes: "Part 1.5.mp4" gives "Part 1.5". An empty stem is replaced, so
  // the request always has a name.
  std::string stem = path.stem().string();
  return stem.empty() ? std::string("video") : stem;
}

// An unknown number becomes null in the output, which keeps it apart from a real 0.
JsonObject nullable(const std::optional<std::uint64_t>& value) {
  return value ? JsonObject(*value) : JsonObject(nullptr);
}

} // namespace

// The last position is inclusive: from 5 with a count of 3 gives 7. A count of 0 is treated as 1,
// and a sum past the 64-bit range stays at the maximum instead of wrapping round to a small
// number.
std::uint64_t last_entry(std::uint64_t from, std::uint64_t count) {
  std::uint64_t span = std::max<std::uint64_t>(count, 1) - 1;
  return from > std::numeric_limits<std::uint64_t>::max() - span ? std::numeric_limits<std::uint64_t>::max()
                                                                 : from + span;
}

// Finds a name whose stem no file in the folder uses yet, whatever that file's extension. Nothing
// is created, so the name is free only as of this look.
std::filesystem::path free_video_path(const std::filesystem::path& folder, std::string_view name) {
  std::string fitted = naming::fit_name_to_folder(folder, name).value_or(std::string(name));
  std::size_t dot = fitted.rfind('.');
  std::string stem = fitted, ext;
  // A dot in first place does not start an extension; ".mp4" is taken as a stem as a whole.
  if (dot != std::string::npos && dot != 0) {
    stem = fitted.substr(0, dot);
    ext = fitted.substr(dot);
  }
  std::set<std::string> names;
  std::error_code error;
  // If the folder cannot be read, for instance because it does not exist yet, the set stays empty
  // and the exists test below decides alone.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    names.insert(text::lower(it->path().filename().string()));
  // Tries "clip", "clip (1)", "clip (2)" and so on until one is free.
  for (std::uint64_t n = 0;; ++n) {
    std::string candidate = n == 0 ? stem : fmt::format("{} ({})", stem, n);
    std::string lower = text::lower(candidate);
    // Compared in lower case, so names that differ only in case count as the same. A file
    // "Clip.webm" or "clip.en.vtt" takes the stem "clip", even though "clip.mp4" itself is not
    // there.
    bool taken = names.contains(lower);
    for (const std::string& existing : names)
      if (existing.starts_with(lower + "."))
        taken = true;
    std::error_code exists_error;
    if (!taken && !std::filesystem::exists(folder / (candidate + ext), exists_error))
      return folder / (candidate + ext);
  }
}

Task<CommandResult> run_video_info(VideoInfo command, bool json) {
  auto ytdlp = need_ytdlp();
  if (!ytdlp)
    co_return std::unexpected(ytdlp.error());
  std::filesystem::path exe = ytdlp->exe;
  std::string address = command.url;
  // The job captures copies, so it does not refer back to `command` while it runs on another
  // thread.
  auto job = [exe, address] { return tools::video::video_info(exe, address, {}); };
  auto lookup = co_await run_blocking(std::move(job));
  // The lookup has three outcomes. Error and list are handled first, which is what lets std::get
  // below take the video without a test.
  if (auto* error = std::get_if<tools::proc::RunError>(&lookup))
    co_return std::unexpected(run_error(*error));
  // An address that leads to a list is a valid answer, not a failure; the text sends the user to
  // the command that lists it.
  if (auto* list = std::get_if<tools::video::VideoList>(&lookup)) {
    if (json)
      write_json_line({{"list", list->title}, {"total", nullable(list->count)}});
    else
      write_text(fmt::format("{}: a list of videos{}; see playlist-info\n", list->title,
                             list->count ? fmt::format(", {} videos", *list->count) : std::string()));
    co_return CommandResult{};
  }
  const auto& video = std::get<tools::video::VideoInfo>(lookup);
  // What can be offered depends on whether ffmpeg is there, so the same address can give different
  // choices on two machines.
  auto choices = tools::video::format_choices(video, installed_ffmpeg().has_value());
  auto subtitles = tools::video::pick_subtitle_languages(video, "en");
  if (json) {
    std::vector<FormatChoice> records;
    for (const auto& c : choices)
      records.push_back({c.size, c.label, c.selector, c.container});
    std::vector<SubtitleTrack> tracks;
    for (const auto& s : subtitles)
      tracks.push_back({s.code, s.name, s.automatic});
    write_json_line({{"title", video.title},
                     {"choices", format_choices_json(records)},
                     {"subtitles", subtitle_tracks_json(tracks)}});
    co_return CommandResult{};
  }
  std::string out = video.title + "\n";
  // Each line ends in the option to type for that choice. Sizes are in whole decimal megabytes,
  // rounded down: 52900000 bytes show as "~52 MB".
  for (const auto& c : choices)
    out += fmt::format("  {}{}    -f \"{}\"\n", c.label,
                       c.size ? fmt::format("  ~{} MB", *c.size / 1000000) : "", c.selector);
  if (!subtitles.empty()) {
    out += "subtitles:\n";
    for (const auto& s : subtitles)
      out += fmt::format("  {}    --subs {}{}\n", s.name, s.code, s.automatic ? "  --auto-subs" : "");
  }
  write_text(out);
  co_return CommandResult{};
}

Task<CommandResult> run_video_get(VideoGet command, bool json) {
  // Comes before the lookup and the download, so that neither starts without the adapter set.
  tools::set_network_adapter(adapter_binding(command.adapter));
  tools::video::Subs subs{split_subs(command.subs), command.auto_subs, command.embed_subs};
  auto ytdlp = need_ytdlp();
  if (!ytdlp)
    co_return std::unexpected(ytdlp.error());
  std::filesystem::path exe = ytdlp->exe;
  std::string address = command.url;
  auto job = [exe, address] { return tools::video::single_video_info(exe, address, {}); };
  auto video = co_await run_blocking(std::move(job));
  if (!video)
    co_return std::unexpected(run_error(video.error()));
  // Decides the extension used in the search for a free name. The request itself takes just the
  // stem, and the path told at the end is the one the finished run reports.
  auto audio = tools::video::audio_choice(command.format);
  std::string ext = audio ? audio->format : "mp4";
  std::filesystem::path target =
      free_video_path(command.output, fmt::format("{}.{}", naming::safe_file_name(video->title), ext));
  tools::video::VideoRequest request;
  request.ytdlp = exe;
  request.address = command.url;
  request.choice = command.format;
  request.folder = command.output;
  request.stem = stem_of(target);
  request.ffmpeg = installed_ffmpeg();
  request.subs = subs;
  auto run = tools::video::download_video(std::move(request));
  if (!run)
    co_return std::unexpected(run_error(run.error()));
  // Every round reports progress, the last one included, so a download that ends within the first
  // pause still shows one report.
  while (true) {
    (void)co_await sleep(k_download_poll, CancelToken());
    tools::ToolProgress progress = run->progress();
    // A total that is not known yet is null in JSON and "?" in text.
    if (json)
      write_json_line({{"event", "progress"},
                       {"downloaded", progress.bytes_done},
                       {"size", nullable(progress.total_bytes)},
                       {"speed", whole_video_speed(progress.speed)}});
    else
      write_text(fmt::format("\r{} / {}  {:.0f} KB/s      ", progress.bytes_done,
                             progress.total_bytes ? std::to_string(*progress.total_bytes) : std::string("?"),
                             progress.speed / 1024),
                 stderr);
    if (progress.running())
      continue;
    // Past this point the run has ended, and anything but ToolDone, a stop included, fails the
    // command.
    auto* done = std::get_if<tools::ToolDone>(&progress.state);
    if (!done)
      co_return std::unexpected(RunError(state_debug_form(progress.state)));
    // Trouble with subtitles does not fail the command: the video is saved, and the problems are
    // told along with it.
    std::vector<SubtitleProblem> problems;
    for (const auto& s : progress.subtitles)
      problems.push_back({s.code, s.name, s.reason, s.retried_ok});
    problems = with_problem_reasons(std::move(problems));
    if (json) {
      // Both conversions are made before anything is written, so no half-filled record comes out.
      // If both fail, the error of the video's path is the one returned.
      auto path = path_json(done->path);
      auto files = paths_json(progress.files);
      if (!path || !files)
        co_return std::unexpected(RunError(path ? files.error() : path.error()));
      write_json_line({{"event", "done"},
                       {"path", *path},
                       {"subtitles", *files},
                       {"subtitle_problems", subtitle_problems_json(problems)}});
    } else {
      write_text("\n", stderr);
      std::string out = fmt::format("saved {}\n", done->path.string());
      for (const auto& f : progress.files)
        out += fmt::format("saved {}\n", f.string());
      for (const auto& p : problems)
        out += p.beside
                   ? fmt::format("subtitles in {} ({}) came on a second try: beside the video, not in it\n",
                                 p.name, p.code)
                   : fmt::format("subtitles in {} ({}) couldn't be downloaded: {}\n", p.name, p.code,
                                 p.reason.value_or(""));
      write_text(out);
    }
    co_return CommandResult{};
  }
}

Task<CommandResult> run_playlist_info(PlaylistInfo command, bool json) {
  auto ytdlp = need_ytdlp();
  if (!ytdlp)
    co_return std::unexpected(ytdlp.error());
  // Left empty without a count, which sets no end to the listing.
  std::optional<std::uint64_t> last;
  if (command.count)
    last = last_entry(command.from, *command.count);
  auto run = tools::playlist::list_playlist(ytdlp->exe, command.url, {}, command.from, last);
  if (!run)
    co_return std::unexpected(run_error(run.error()));
  std::size_t printed = 0;
  while (true) {
    (void)co_await sleep(k_listing_poll, CancelToken());
    // The summary must be taken before the entries. Once it says finished, the entries read after
    // it are complete; in the other order, entries arriving between the two calls would be lost
    // when the loop ends.
    auto summary = run->summary();
    // `printed` is the position to go on from in the next round. The range is fetched once per
    // round, so raising the counter inside the loop does not shift it.
    for (const auto& entry : run->entries_from(printed)) {
      ++printed;
      if (json) {
        // JSON has no form for NaN or infinity, so such a duration is given as null, like an
        // unknown one.
        JsonObject duration = entry.duration && std::isfinite(*entry.duration) ? JsonObject(*entry.duration)
                                                                               : JsonObject(nullptr);
        write_json_line({{"index", entry.index},
                         {"title", entry.title},
                         {"url", entry.url},
                         {"duration", duration},
                         {"unavailable", entry.unavailable}});
      } else {
        write_text(fmt::format("{:>6}  {:>8}  {}  {}{}\n", entry.index,
                               entry.duration ? tools::playlist::format_duration(*entry.duration) : "--:--",
                               entry.title, entry.url, entry.unavailable ? "  (unavailable)" : ""));
      }
    }
    if (!summary.finished)
      continue;
    // The entries that came before the error have been written by now; the failure follows them.
    if (summary.error)
      co_return std::unexpected(RunError(*summary.error));
    // In text mode this closing line goes to stderr, apart from the entries.
    if (json)
      write_json_line({{"title", summary.title ? JsonObject(*summary.title) : JsonObject(nullptr)},
                       {"listed", summary.listed},
                       {"total", nullable(summary.total)},
                       {"capped", summary.capped}});
    else
      write_text(fmt::format("{}: {} listed{}{}\n", summary.title.value_or("the list"), summary.listed,
                             summary.total ? fmt::format(" of {}", *summary.total) : "",
                             summary.capped ? " (the most kept)" : ""),
                 stderr);
    co_return CommandResult{};
  }
}

// Waits for the whole listing, then downloads the videos one after another. A video that fails is
// told and counted, and the next one is still tried.
Task<CommandResult> run_playlist_get(PlaylistGet command, bool json) {
  auto ytdlp = need_ytdlp();
  if (!ytdlp)
    co_return std::unexpected(ytdlp.error());
  auto ffmpeg = installed_ffmpeg();
  std::optional<std::uint64_t> last;
  if (command.count)
    last = last_entry(command.from, *command.count);
  auto listing = tools::playlist::list_playlist(ytdlp->exe, command.url, {}, command.from, last);
  if (!listing)
    co_return std::unexpected(run_error(listing.error()));
  tools::playlist::PlaylistSummary summary;
  // The assignment inside the condition keeps the last summary for the code below, and a listing
  // that has already finished is not waited for.
  while (!(summary = listing->summary()).finished)
    (void)co_await sleep(k_listing_poll, CancelToken());
  if (summary.error)
    co_return std::unexpected(RunError(*summary.error));
  std::vector<tools::playlist::PlaylistEntry> videos;
  // Unavailable entries are dropped here, so the text counter runs over the rest while the JSON
  // index keeps the place in the list. If the second of three is unavailable, the third shows as
  // [2/2] with index 3.
  for (auto& entry : listing->entries_from(0))
    if (!entry.unavailable)
      videos.push_back(std::move(entry));
  std::filesystem::path folder = command.output / naming::safe_file_name(summary.title.value_or("playlist"));
  std::error_code error;
  // A folder that already exists is no error, so a list can be fetched again into the same place.
  std::filesystem::create_directories(folder, error);
  if (error)
    co_return std::unexpected(RunError(error.message()));
  std::string ext = tools::video::mp3_quality(command.format) ? "mp3" : "mp4";
  std::size_t failures = 0;
  for (std::size_t i = 0; i < videos.size(); ++i) {
    const auto& entry = videos[i];
    // Searched anew for each video after the previous one has ended, so two videos titled "Talk"
    // become "Talk.mp4" and "Talk (1).mp4" and do not collide.
    std::filesystem::path target =
        free_video_path(folder, fmt::format("{}.{}", naming::safe_file_name(entry.title), ext));
    tools::video::VideoRequest request;
    request.ytdlp = ytdlp->exe;
    request.address = entry.url;
    request.choice = command.format;
    request.folder = folder;
    request.stem = stem_of(target);
    request.ffmpeg = ffmpeg;
    auto run = tools::video::download_video(std::move(request));
    // A run that cannot even be started ends the whole command, unlike one that starts and then
    // fails.
    if (!run)
      co_return std::unexpected(run_error(run.error()));
    // Declared outside the loop because the end state is read after it.
    tools::ToolProgress progress;
    do {
      (void)co_await sleep(k_download_poll, CancelToken());
      progress = run->progress();
    } while (progress.running());
    if (auto* done = std::get_if<tools::ToolDone>(&progress.state)) {
      if (json) {
        auto path = path_json(done->path);
        if (!path)
          co_return std::unexpected(RunError(path.error()));
        write_json_line({{"event", "done"}, {"index", entry.index}, {"path", *path}});
      } else
        write_text(fmt::format("[{}/{}] saved {}\n", i + 1, videos.size(), done->path.string()));
    } else {
      ++failures;
      if (json)
        write_json_line(
            {{"event", "failed"}, {"index", entry.index}, {"error", state_debug_form(progress.state)}});
      else
        write_text(fmt::format("[{}/{}] failed: {} ({})\n", i + 1, videos.size(), entry.title,
                               state_debug_form(progress.state)));
    }
  }
  // Told after all videos were tried. A list with nothing to download has no failures and counts
  // as success.
  if (failures > 0)
    co_return std::unexpected(RunError(fmt::format("{} of {} videos failed", failures, videos.size())));
  co_return CommandResult{};
}

Task<CommandResult> run_gallery_get(GalleryGet command, bool json) {
  tools::set_network_adapter(adapter_binding(command.adapter));
  auto tools = need_tools_folder();
  if (!tools)
    co_return std::unexpected(tools.error());
  // An outdated copy is not an error yet: another gallery-dl may still be found. The notice then
  // goes to stderr, and otherwise becomes part of the failure.
  std::optional<std::string> notice;
  if (auto old = tools::gallery::outdated_own_program(*tools))
    notice = fmt::format("your gallery-dl {} ({}) is too old: TOV needs {} or newer", old->version,
                         old->exe.string(), "1.20.0");
  auto found = tools::find_helper(tools::Helper::gallery_dl);
  if (!found)
    co_return std::unexpected(
        RunError(notice ? fmt::format("{}; run install-gallery-dl for TOV's own copy", *notice)
                        : std::string("gallery-dl is not installed: run install-gallery-dl")));
  if (notice) {
    // The program that runs is named: TOV's own copy, or the system's on PATH.
    if (found == tools::read_current_record(*tools, tools::Helper::gallery_dl))
      write_text(fmt::format("{}: using TOV's own copy, {}\n", *notice, found->version), stderr);
    else
      write_text(fmt::format("{}: using the system's gallery-dl{} ({})\n", *notice,
                             found->version.empty() ? std::string() : " " + found->version,
                             found->exe.string()),
                 stderr);
  }
  tools::Installed gallery_dl = *found;
  std::string address = command.url;
  auto job = [gallery_dl, address] { return tools::gallery::probe_address(gallery_dl, address); };
  auto probe = co_await run_blocking(std::move(job));
  if (!probe)
    co_return std::unexpected(run_error(probe.error()));
  // The probe itself worked here and its answer is no, which is told apart from a probe that could
  // not run.
  if (*probe == tools::gallery::Probe::cannot_read)
    co_return std::unexpected(RunError("gallery-dl can't read this address"));
  // Refuses a malformed address before a folder name is derived from it and the download starts.
  auto url = url::Url::parse(command.url);
  if (!url)
    co_return std::unexpected(RunError(url.error().message()));
  std::filesystem::path folder = command.output / tools::gallery::default_folder_name(command.url);
  auto run =
      tools::gallery::download_gallery(gallery_dl, command.url, folder, {command.limit, std::nullopt}, {});
  if (!run)
    co_return std::unexpected(run_error(run.error()));
  // Looked at once before the first pause, so a run that ends immediately is not waited for.
  tools::ToolProgress progress = run->progress();
  while (progress.running()) {
    if (!json)
      write_text(fmt::format("\r{} bytes so far", progress.bytes_done), stderr);
    (void)co_await sleep(k_download_poll, CancelToken());
    progress = run->progress();
  }
  // In text mode a line break first closes the rewritten progress line. The tool's messages are
  // written before the end state is tested, so they also appear when the command fails.
  std::string tail = json ? "" : "\n";
  for (const auto& [when, text] : progress.messages)
    tail += text + "\n";
  write_text(tail, stderr);
  if (auto* failed = std::get_if<tools::ToolFailed>(&progress.state))
    co_return std::unexpected(RunError(failed->text));
  if (std::holds_alternative<tools::ToolStopped>(progress.state))
    co_return std::unexpected(RunError("stopped"));
  // Running, failed and stopped have been ruled out above, so the state can only be done.
  const auto& done = std::get<tools::ToolDone>(progress.state);
  if (json)
    write_json_line({{"folder", done.path.string()}, {"bytes", progress.bytes_done}});
  else
    write_text(fmt::format("saved into {}\n", done.path.string()));
  co_return CommandResult{};
}

} // namespace tov::cli
