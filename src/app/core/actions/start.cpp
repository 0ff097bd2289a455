#include "app/core/actions/start.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/core/actions/add.hpp"
#include "app/core/app/engine_settings.hpp"
#include "app/core/app/errors.hpp"
#include "app/core/app/progress.hpp"
#include "app/core/app/window_choices.hpp"
#include "app/core/debrid/debrid_accounts.hpp"
#include "app/core/debrid/debrid_transfers.hpp"
#include "app/core/requests/request_check.hpp"
#include "app/core/schedule/speed_limits.hpp"
#include "app/core/torrents/torrent_items.hpp"
#include "app/core/video/video_items.hpp"
#include "app/model/datetext.hpp"
#include "app/model/folder_names.hpp"
#include "app/model/holds_name.hpp"
#include "app/model/item_log.hpp"
#include "app/model/task.hpp"
#include "app/settings/net_config.hpp"
#include "base/text_case.hpp"
#include "engine/download/download.hpp"
#include "engine/download/naming.hpp"
#include "engine/download/reserved_paths.hpp"
#include "engine/download/resume.hpp"
#include "engine/download/state.hpp"
#include "i18n/i18n.hpp"
#include "ipc/envelope.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;

// The engine's handle behind the model's view of a job.
class HandleJob final : public model::EngineJob {
public:
  explicit HandleJob(download::JobHandle handle) : handle_(std::move(handle)) {}
  void cancel() override { handle_.cancel.stop(); }
  void store_speed_limit(std::uint64_t bytes_per_second) override {
    download::set_speed_limit(*handle_.shared, bytes_per_second);
  }
  std::uint64_t speed_limit() const override { return download::speed_limit(*handle_.shared); }
  std::shared_ptr<const download::JobSnapshot> snapshot() override {
    return download::job_snapshot(*handle_.shared);
  }

private:
  download::JobHandle handle_;
};

bool same_folder(const model::Item& a, const model::Item& b) {
  return a.id != b.id && a.dest.parent_path() == b.dest.parent_path();
}

} // namespace

fs::path free_name_in_set(const fs::path& folder, std::string_view name, std::set<fs::path>& taken,
                          const naming::ReservedPaths& claimed) {
  auto [stem, extension] = naming::split_extension(name);
  auto fitted = [&](const std::string& wanted) {
    return folder / naming::fit_name_to_folder(folder, wanted).value_or(wanted);
  };
  // Each candidate is tested whole, against the set and the disk, so that a
  // name carries one number: "a.txt" and "a (1).txt" on the disk and
  // "a (2).txt" in the set give "a (3).txt", never "a (1) (1).txt".
  const fs::path first = fitted(std::string(name));
  fs::path candidate = first;
  for (std::uint32_t n = 1; taken.contains(candidate) || naming::path_is_taken(candidate, claimed); ++n) {
    // A search that gives up leaves the name as asked: the download's start
    // then reports that no name is free.
    if (n >= naming::k_free_name_tries) {
      candidate = first;
      break;
    }
    candidate = fitted(fmt::format("{} ({}){}", stem, n, extension));
  }
  taken.insert(candidate);
  return candidate;
}

std::optional<fs::path> fit_free_name(const App& app, const fs::path& folder, std::string_view name) {
  const naming::ReservedPaths none; // no engine: no download runs
  return naming::fit_name(folder, name, app.engine ? app.engine->reserved_paths() : none);
}

namespace {

std::string lower_stem(const fs::path& path) {
  return text::lower(path.stem().string());
}

// A video's extension is the helper's to choose, so its name is free by
// stem: no file of the folder is the stem or begins with it and a dot
// (subtitles, the helper's parts), no running download claims it, and no
// download of the folder that holds its name has that stem.
fs::path free_video_path(const App& app, const model::Item& item) {
  const fs::path folder = item.dest.parent_path();
  const std::string name = naming::fit_name_to_folder(folder, item.file_name).value_or(item.file_name);
  const auto [stem, extension] = naming::split_extension(name);
  const std::vector<std::string> listing = model::folder_names_lower(folder);
  const naming::ReservedPaths none; // no engine: no download runs
  const naming::ReservedPaths& claimed = app.engine ? app.engine->reserved_paths() : none;
  auto free = [&](const std::string& candidate) {
    const std::string lower = text::lower(candidate);
    for (const std::string& listed : listing)
      if (listed == lower || listed.starts_with(lower + "."))
        return false;
    if (claimed.is_reserved(folder / fmt::format("{}{}", candidate, extension)))
      return false;
    return std::ranges::none_of(app.items, [&](const model::Item& other) {
      return same_folder(item, other) && model::item_holds_name(other) && lower_stem(other.dest) == lower;
    });
  };
  std::string candidate(stem);
  for (std::uint32_t n = 1; !free(candidate); ++n)
    candidate = fmt::format("{} ({})", stem, n);
  return folder / fmt::format("{}{}", candidate, extension);
}

} // namespace

void find_free_file_name(App& app, std::uint64_t id) {
  model::Item* item = app.find(id);
  if (!item || item->downloaded > 0 || model::resume_state_matches(*item) || !item->dest.has_parent_path())
    return;
  if (item->video) {
    const std::string stem = lower_stem(item->dest);
    const bool clash = std::ranges::any_of(app.items, [&](const model::Item& other) {
      return same_folder(*item, other) && model::item_holds_name(other) && lower_stem(other.dest) == stem;
    });
    if (!clash)
      return;
    const fs::path moved = free_video_path(app, *item);
    item->dest = moved;
    item->file_name = moved.filename().string();
    app.list_dirty = true;
    return;
  }
  std::string lower = text::lower(item->dest.string());
  bool clash = std::ranges::any_of(app.items, [&](const model::Item& other) {
    return same_folder(*item, other) && text::lower(other.dest.string()) == lower &&
           model::item_holds_name(other);
  });
  if (!clash)
    return;
  std::set<fs::path> taken{item->dest};
  for (const auto& other : app.items)
    if (same_folder(*item, other) && model::item_holds_name(other))
      taken.insert(other.dest);
  // A name the address gave was already numbered free when the download was
  // added; it is numbered again from the address's own name, as the engine
  // names a file it is given the folder for: "small (2).txt" held by another
  // download gives "small (3).txt", not "small (2) (1).txt".
  std::string name = item->file_name;
  if (item->name_from_url)
    if (auto address = url::Url::parse(item->url))
      name = address_file_name(*address);
  const naming::ReservedPaths none; // no engine: no download runs
  fs::path moved = free_name_in_set(item->dest.parent_path(), name, taken,
                                    app.engine ? app.engine->reserved_paths() : none);
  item->dest = moved;
  item->file_name = moved.filename().string();
  app.list_dirty = true;
}

void add_status_window(App& app, std::uint64_t id) {
  if (app.find(id))
    (void)app.window_requests.push(ProgressWindow{id});
}

void fail_download(App& app, model::Item& item, std::string text) {
  item.status = model::DownloadStatus::error;
  item.error = std::move(text);
  item.last_try = model::date_text_now();
  app.list_dirty = true;
}

void start_download(App& app, std::uint64_t id, OpenStatus open, std::shared_ptr<download::KeptAnswer> kept) {
  std::erase(app.user_paused, id);
  model::Item* item = app.find(id);
  if (!item || item->runtime.task || (item->status == model::DownloadStatus::complete && !item->gallery))
    return;
  // Whatever door added it: the program's own files are never a download's.
  if (auto refused = program_folder_refusal(item->dest)) {
    fail_download(app, *item, std::move(*refused));
    return;
  }
  if (item->video || item->gallery) {
    // Helper runs are not held by the download limit.
    start_tool_item(app, id);
    if (open == OpenStatus::yes)
      add_status_window(app, id);
    return;
  }
  if (app.settings.limits_on && app.download_limit.reached) {
    // The download limit holds every start until it releases, which starts
    // the downloads on its list.
    if (std::ranges::find(app.download_limit.stopped, id) == app.download_limit.stopped.end())
      app.download_limit.stopped.push_back(id);
    item->status = model::DownloadStatus::queued;
    model::item_log(*item, std::string(i18n::tr("Waiting: the download limit is reached (Scheduler)")));
    app.list_dirty = true;
    return;
  }
  if (!app.engine)
    return;
  if (!item->torrent && !item->remote && is_magnet(item->url)) {
    learn_waiting_torrent(app, id);
    return;
  }
  if (item->remote) {
    start_debrid_transfer(app, id, open);
    return;
  }
  if (item->torrent) {
    start_torrent_item(app, id);
    if (const model::Item* started = app.find(id);
        open == OpenStatus::yes && started && started->runtime.task)
      add_status_window(app, id);
    return;
  }
  auto address = url::Url::parse(item->url);
  if (!address) {
    fail_download(app, *item, "not an address TOV downloads");
    return;
  }
  const ipc::Envelope* request = item->runtime.request.get();
  if (auto refused = settings::browser_proxy_login_notice(app.settings.proxy_from_browser,
                                                          request && request->proxy_login)) {
    fail_download(app, *item, std::move(*refused));
    return;
  }
  auto [settings, headers] = engine_settings_for_address(app, *address, std::nullopt, request, item->direct);
  if (auto limit = download_limit_for(app.settings, *item))
    settings.speed_limit = *limit;
  settings.shared_limiter = app.speed_split.engine_limiter;
  settings.checksum = item->checksum;
  settings.replaces = item->replaces;

  find_free_file_name(app, id);
  item = app.find(id);
  fs::path state = state::state_path(item->dest);
  std::error_code ec;
  std::optional<download::JobHandle> handle;
  if (fs::exists(state, ec)) {
    auto resumed = download::resume_job(app.engine, state, std::move(headers), std::move(settings));
    if (!resumed) {
      fail_download(app, *item, errors::user_message(resumed.error()));
      return;
    }
    handle = std::move(*resumed);
  } else {
    if (fs::is_directory(item->dest.parent_path(), ec))
      item->downloaded = 0;
    auto destination = item->name_from_url && item->dest.has_parent_path()
                           ? download::Destination::folder(item->dest.parent_path())
                           : download::Destination::file(item->dest);
    std::optional<download::KeptAnswer> answer;
    if (kept)
      answer = std::move(*kept);
    handle = download::start_job(app.engine, download::JobRequest{destination, std::move(headers), *address},
                                 std::move(settings), std::move(answer));
  }
  model::item_log(*item, item->downloaded != 0 ? "Resumed" : "Started");
  item->runtime.task =
      std::make_shared<model::EngineJobTask>(std::make_shared<HandleJob>(std::move(*handle)));
  // The new job numbers its log lines from 1 again.
  mark_task_started(app, *item);
  if (open == OpenStatus::yes)
    add_status_window(app, id);
}

} // namespace tov::app
