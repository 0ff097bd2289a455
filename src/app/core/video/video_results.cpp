/*
 * Turns a finished window into entries of the download list. The finish functions resolve the
 * folder, give up while it does not exist, and pass the window's choices as a plain record to an
 * add function. That one creates the item, finds it again by id to attach its video or gallery
 * spec, and only then selects it and starts or queues it; start_tool_item passes over an item
 * without a spec. Video names come from free_stem_path, whose set of taken names is carried from
 * one entry of a list to the next.
 */
#include "app/core/video/video_results.hpp"

#include <chrono>
#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "app/core/actions/add.hpp"
#include "app/core/actions/queue_ops.hpp"
#include "app/core/actions/selection.hpp"
#include "app/core/actions/start.hpp"
#include "app/core/app/app.hpp"
#include "app/model/profile_folder.hpp"
#include "base/text_case.hpp"
#include "base/white_space.hpp"
#include "engine/download/naming.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;

// Splits at the last dot and leaves the dot with the extension: "a.b.mp4" gives "a.b" and ".mp4".
// A name without a dot has an empty extension.
std::pair<std::string, std::string> split_extension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos)
    return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

// A path that cannot be examined counts as absent, and no exception is thrown.
bool on_disk(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

void select_new(App& app, std::uint64_t id) {
  list::select_only(app.selection, id);
}

model::Subs subs_of(const videodlg::SubtitlePrefs& prefs) {
  return {prefs.langs, prefs.automatic, prefs.embed};
}

// An empty list returns early, so the queue question is never asked for nothing.
void start_or_queue(App& app, const std::vector<std::uint64_t>& ids, bool start_now) {
  if (ids.empty())
    return;
  if (start_now)
    for (std::uint64_t id : ids)
      start_download(app, id);
  else
    queue_or_ask(app, ids, app.settings.queue_panel_later);
}

} // namespace

std::unordered_set<std::string> taken_names(const fs::path& folder) {
  std::unordered_set<std::string> taken;
  std::error_code ec;
  // Both the opening and each step report through `ec` instead of throwing. An error partway ends
  // the loop, and the names read so far are returned.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = text::lower(it->path().filename().string());
    for (std::size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1))
      taken.insert(name.substr(0, dot));
    taken.insert(name);
  }
  return taken;
}

// Tries the plain stem, then numbered ones, until one is free, and records it so that the next
// call with the same set cannot choose it again.
fs::path free_stem_path(const fs::path& folder, std::string_view name,
                        std::unordered_set<std::string>& taken) {
  // A name that cannot be fitted to the folder is used unchanged.
  const std::string fitted = naming::fit_name_to_folder(folder, name).value_or(std::string(name));
  const auto [stem, extension] = split_extension(fitted);
  for (std::uint64_t n = 0;; ++n) {
    const std::string candidate = n == 0 ? stem : fmt::format("{} ({})", stem, n);
    const std::string lower = text::lower(candidate);
    // The set is asked about the stem alone, the disk about the full name. With "T.en.srt" in the
    // folder, "t" is taken, so "T.mp4" becomes "T (1).mp4" although no "T.mp4" exists.
    if (taken.contains(lower) || on_disk(folder / (candidate + extension)))
      continue;
    taken.insert(lower);
    return folder / (candidate + extension);
  }
}

std::optional<std::uint64_t> add_single_video(App& app, videodlg::SingleVideo video) {
  fs::path folder = video.target.parent_path();
  // A target without a folder goes to the downloads folder.
  if (folder.empty())
    folder = app.downloads_dir;
  std::string name = video.target.filename().string();
  if (name.empty())
    name = "video";
  std::unordered_set<std::string> taken = taken_names(folder);
  const fs::path dest = free_stem_path(folder, name, taken);
  auto request = std::make_shared<const ipc::Envelope>(std::move(video.request));
  const auto added =
      add_item(app, video.address.serialize(), dest, model::Category{model::CategoryKind::video},
               std::move(request), AddSource::video_page);
  if (!added)
    return std::nullopt;
  const std::uint64_t id = *added;
  // The item was added just above, so the look-up is used without a test. The reference is not
  // used past the next line, before calls that may change the list.
  model::Item& item = *app.find(id);
  item.video = model::VideoSpec{video.selector, subs_of(video.subs)};
  // Stores the wish as made in the window, which can differ from the subtitles this download gets,
  // for instance with an audio choice.
  if (video.asked)
    app.settings.video_subs = subs_of(*video.asked);
  select_new(app, id);
  start_or_queue(app, {id}, video.start_now);
  app.list_dirty = true;
  return id;
}

std::vector<std::uint64_t> add_list_videos(App& app, videodlg::ListVideos videos) {
  const auto began = std::chrono::steady_clock::now();
  const fs::path& folder = videos.folder;
  std::unordered_set<std::string> taken = taken_names(folder);
  for (const model::Item& item : app.items)
    if (item.dest.parent_path() == folder)
      taken.insert(text::lower(item.dest.filename().string()));
  // One envelope is shared by all entries instead of being copied for each.
  const auto request = std::make_shared<const ipc::Envelope>(std::move(videos.request));
  std::vector<std::uint64_t> ids;
  ids.reserve(videos.entries.size());
  // Makes room once, so that a long list does not move the existing items again and again.
  app.items.reserve(app.items.size() + videos.entries.size());
  for (const videodlg::ListVideo& entry : videos.entries) {
    // The container is added after the title has been cleaned. Two entries titled "T" in an empty
    // folder become "T.mp4" and "T (1).mp4", because the first one's stem is then in the set.
    const std::string name = naming::safe_file_name(entry.title) + "." + videos.container;
    const fs::path dest = free_stem_path(folder, name, taken);
    const auto added = add_item(app, entry.address.serialize(), dest,
                                model::Category{model::CategoryKind::video}, request, AddSource::playlist);
    // The first entry that cannot be added ends the loop; those before it stay and are handled as
    // usual.
    if (!added)
      break;
    const std::uint64_t id = *added;
    app.find(id)->video = model::VideoSpec{videos.selector, {}};
    ids.push_back(id);
  }
  if (ids.empty())
    return ids;
  select_new(app, ids.front());
  // Going through the first queue leaves it to that queue when each entry runs. With no queue at
  // all, every entry is started directly.
  if (videos.start_now && !app.queues.empty()) {
    for (std::uint64_t id : ids)
      app.queues.front().items.push_back(id);
    start_queue(app, 0);
  } else {
    start_or_queue(app, ids, videos.start_now);
  }
  app.list_dirty = true;
  const auto spent =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
  std::fprintf(stderr, "playlist: %zu downloads added in %lld ms\n", ids.size(),
               static_cast<long long>(spent));
  return ids;
}

// The item's target is the gallery's folder itself, so no free name is sought. It carries no
// browser request, and its helper gets an empty context.
std::optional<std::uint64_t> add_gallery(App& app, const gallerydlg::GalleryDownload& gallery) {
  const auto added = add_item(app, gallery.address.serialize(), gallery.folder,
                              model::Category{model::CategoryKind::general}, nullptr, AddSource::gallery);
  if (!added)
    return std::nullopt;
  const std::uint64_t id = *added;
  app.find(id)->gallery = model::GallerySpec{gallery.limit};
  select_new(app, id);
  start_or_queue(app, {id}, gallery.start_now);
  app.list_dirty = true;
  return id;
}

VideoFinish finish_video_window(App& app, const videodlg::VideoDialog& dialog,
                                const std::optional<playlistdlg::PlaylistView>& list) {
  VideoFinish finish;
  // `finish` starts out as pending, so this return and the one for a missing folder both leave the
  // window open.
  if (dialog.finish_choice == videodlg::Finish::none)
    return finish;
  // Set before the folder is tested, so the caller has the resolved path to ask about.
  finish.folder = model::resolve_against_profile(dialog.folder);
  std::error_code ec;
  if (!fs::is_directory(finish.folder, ec))
    return finish;
  if (list) {
    videodlg::ListVideos videos = videodlg::finished_list(dialog, *list, finish.folder);
    // Set before anything is added: the outcome tells which kind of window it was, and `added` may
    // still be empty.
    finish.outcome = VideoWindowOutcome::list;
    finish.added = add_list_videos(app, std::move(videos));
    return finish;
  }
  // No video here means the window's data no longer makes a download; it closes with nothing
  // added.
  std::optional<videodlg::SingleVideo> video = videodlg::finished_video(dialog, finish.folder);
  if (!video) {
    finish.outcome = VideoWindowOutcome::closed;
    return finish;
  }
  finish.outcome = VideoWindowOutcome::single;
  // A failed add keeps the outcome `single` with an empty `added`.
  if (auto id = add_single_video(app, std::move(*video)))
    finish.added.push_back(*id);
  return finish;
}

GalleryFinish finish_gallery_window(App& app, const gallerydlg::GalleryDialog& dialog) {
  GalleryFinish finish;
  finish.folder = model::resolve_against_profile(dialog.folder);
  std::error_code ec;
  if (!fs::is_directory(finish.folder, ec)) {
    // Only the missing folder sets `pending`. An address that no longer reads leaves both
    // `pending` and `added` unset, which the caller can tell apart from it.
    finish.pending = true;
    return finish;
  }
  if (std::optional<gallerydlg::GalleryDownload> gallery =
          gallerydlg::finished_gallery(dialog, finish.folder))
    finish.added = add_gallery(app, *gallery);
  return finish;
}

} // namespace tov::app
