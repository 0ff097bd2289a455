/*
 * Collects a playlist listing into a view and builds the quality choices for a whole list.
 * list_from starts a run, poll hands its new entries to absorb each frame, and the end of the run,
 * or stop_listing, drops it and decides whether more can be listed. `entries` and `chosen` grow
 * together, one mark per entry; `taken` counts the current run only, while `entries` spans all
 * runs.
 */
#include "app/core/video/playlistdlg.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "i18n/number.hpp"
#include "i18n/placeholder.hpp"

namespace tov::playlistdlg {
namespace {

constexpr std::uint64_t k_page = 50;
constexpr std::uint64_t k_cap = tools::playlist::k_most_entries;

void recount(PlaylistView& view) {
  view.chosen_count = static_cast<std::uint64_t>(std::count(view.chosen.begin(), view.chosen.end(), true));
}

// An unknown total never counts as short, so this alone offers no more of an uncounted list.
bool short_of_total(const PlaylistView& view) {
  return view.total && view.entries.size() < *view.total;
}

} // namespace

// The order matters: a view's default quality 3 is "Up to 1080p" here. Without ffmpeg the video
// selectors ask for a single ready-made file, since separate video and audio streams could not be
// merged.
std::vector<ListChoice> list_choices(bool has_ffmpeg) {
  std::vector<ListChoice> out;
  out.push_back({"Best quality", has_ffmpeg ? "bv*+ba/b" : "b", "mp4"});
  for (int height : {2160, 1440, 1080, 720, 480, 360})
    out.push_back({fmt::format("Up to {}p", height),
                   has_ffmpeg ? fmt::format("bv*[height<={0}]+ba/b[height<={0}]", height)
                              : fmt::format("b[height<={}]", height),
                   "mp4"});
  out.push_back({"Audio only, original", "ba", "m4a"});
  if (!has_ffmpeg)
    return out;
  out.push_back({"Audio only MP3 VBR", "mp3:0", "mp3"});
  for (int rate : {320, 256, 192, 128})
    out.push_back({fmt::format("Audio only MP3 {} kbps", rate), fmt::format("mp3:{}", rate), "mp3"});
  out.push_back({"Audio only OPUS", "opus:", "opus"});
  out.push_back({"Audio only FLAC", "flac:", "flac"});
  return out;
}

PlaylistView new_view(std::filesystem::path ytdlp, std::string address, tools::BrowserContext browser,
                      std::optional<std::uint64_t> total, std::string title) {
  PlaylistView view;
  view.list_label = std::string(i18n::tr("Videos"));
  view.total = total;
  // A known total is listed in one run to the end, an unknown one page by page. list_from reads
  // this and the fields set below, so it is called last.
  view.paged = !total;
  view.ytdlp = std::move(ytdlp);
  view.address = std::move(address);
  view.browser = std::move(browser);
  view.title = std::move(title);
  list_from(view, 1);
  return view;
}

void list_from(PlaylistView& view, std::uint64_t from) {
  std::optional<std::uint64_t> end;
  // Both ends are included: a page from 51 ends at 100.
  if (view.paged)
    end = from + (k_page - 1);
  auto run = tools::playlist::list_playlist(view.ytdlp, view.address, view.browser, from, end);
  // A failed start changes only the note: the entries, `taken` and `more` keep their values.
  if (!run) {
    view.note = run.error().message();
    return;
  }
  view.run = std::move(*run);
  view.taken = 0;
  view.more = false;
  view.note.reset();
}

bool absorb(PlaylistView& view, const tools::playlist::PlaylistSummary& summary,
            std::vector<tools::playlist::PlaylistEntry> fresh) {
  view.taken += fresh.size();
  for (auto& entry : fresh) {
    bool mark = !entry.unavailable;
    view.chosen.push_back(mark);
    view.chosen_count += mark ? 1 : 0;
    view.entries.push_back(std::move(entry));
  }
  if (!view.total)
    view.total = summary.total;
  if (text::trim(view.title).empty() && summary.title)
    view.title = *summary.title;
  if (!summary.finished)
    return true;
  view.capped = view.capped || summary.capped;
  const std::uint64_t count = view.entries.size();
  const bool error = summary.error.has_value();
  // From k_cap entries on, nothing more is offered. A paged run that took 50 or more promises
  // another page unless it ended without an error at the known total; a shorter one is the list's
  // end unless it failed, so pages of 50 and then 20 give true, then false. An unpaged list goes
  // by its total: 80 of 120 gives true.
  if (count > k_cap - 1)
    view.more = false;
  else if (view.taken >= k_page)
    view.more = view.paged ? (error || !(view.total && count >= *view.total)) : short_of_total(view);
  else
    view.more = view.paged ? error : short_of_total(view);
  if (!error)
    view.note = count == 0 ? std::optional<std::string>(std::string(i18n::tr("This list has no videos")))
                           : std::nullopt;
  else if (count == 0)
    view.note = *summary.error;
  else
    view.note = i18n::format_named(i18n::tr("Listing stopped after {n} videos: {error}"),
                                   {{"n", i18n::format_count(count)}, {"error", *summary.error}});
  view.run.reset();
  return false;
}

bool poll(PlaylistView& view) {
  if (!view.run)
    return false;
  // The summary is read before the entries: in the other order, entries found between the two
  // reads of a run that just finished would be lost when absorb drops it.
  tools::playlist::PlaylistSummary summary = view.run->summary();
  auto fresh = view.run->entries_from(static_cast<std::size_t>(view.taken));
  return absorb(view, summary, std::move(fresh));
}

void stop_listing(PlaylistView& view) {
  if (!view.run)
    return;
  view.run->stop();
  const std::uint64_t count = view.entries.size();
  // A stopped page may have been cut short, so a paged list offers more at any count below the
  // cap.
  view.more = count <= k_cap - 1 && (view.paged || short_of_total(view));
  view.run.reset();
}

PlaylistView demo_playlist(std::string_view argument) {
  PlaylistView view;
  view.list_label = std::string(i18n::tr("Videos"));
  view.address = std::string(k_demo_address);
  view.total = 6;
  view.title = "Download managers, a course";
  struct Row {
    const char* title;
    std::optional<double> duration;
    bool unavailable;
  };
  const Row rows[] = {
      {"Segmented downloads, explained", 754, false}, {"Resuming a broken download", 512, false},
      {"Torrents and magnet links", 1103, false},     {"A private video", std::nullopt, true},
      {"Queues and the scheduler", 689, false},       {"Video pages and subtitles", 1460, false}};
  std::uint64_t position = 0;
  for (const Row& row : rows) {
    ++position;
    view.entries.push_back({row.duration, fmt::format("https://course.example/watch/{}", position), row.title,
                            position, row.unavailable});
    view.chosen.push_back(!row.unavailable);
  }
  recount(view);
  view.taken = view.entries.size();
  auto choices = list_choices(true);
  std::string_view digits = argument;
  // from_chars takes no plus sign, so one is removed: "+7" and "7" both pick index 7, the original
  // audio, while "7x", "15" or nothing gives 3.
  if (digits.starts_with('+'))
    digits.remove_prefix(1);
  std::size_t index = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  view.quality = (!digits.empty() && error == std::errc() && end == digits.data() + digits.size() &&
                  index < choices.size())
                     ? index
                     : 3;
  view.container = choices[view.quality].container;
  return view;
}

} // namespace tov::playlistdlg
