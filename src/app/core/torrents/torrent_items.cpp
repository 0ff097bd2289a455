/*
 * Carries torrents from a request to a running download and keeps their session in step with the
 * settings. Requests line up in torrent_side.opens; torrent_step takes the answer for the front
 * one, turns it into a list entry through add_torrent_from_source and launches the next listing.
 * Starting an entry detaches a task that shares its state, flags and limits with the entry's own
 * task object. The context behind all this is created on first use and is null without an engine
 * or a list path, so callers of torrent_context have to check it.
 */
#include "app/core/torrents/torrent_items.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/core/actions/add.hpp"
#include "app/core/actions/queue_ops.hpp"
#include "app/core/actions/remove.hpp"
#include "app/core/actions/start.hpp"
#include "app/core/app/app.hpp"
#include "app/core/app/errors.hpp"
#include "app/core/app/progress.hpp"
#include "app/core/debrid/debrid_transfers.hpp"
#include "app/core/schedule/speed_limits.hpp"
#include "app/core/torrents/torrent_jobs.hpp"
#include "app/core/torrents/torrent_marking.hpp"
#include "app/core/torrents/torrent_sharing.hpp"
#include "app/model/datetext.hpp"
#include "app/model/item_log.hpp"
#include "app/settings/net_config.hpp"
#include "app/store/list_room.hpp"
#include "base/form_urlencoded.hpp"
#include "base/log.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"
#include "torrent/blocklist.hpp"
#include "torrent/magnet.hpp"
#include "torrent/metainfo.hpp"
#include "torrent/names.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A magnet link or .torrent whose files no peer sent within this time fails.
constexpr std::chrono::seconds k_listing_limit{180};
constexpr std::chrono::seconds k_blocklist_look{60};
constexpr std::chrono::seconds k_idle_stop{60};

using Listing = std::expected<torrent::FetchedMetainfo, std::string>;

// Parameters by value: the coroutine owns them while it waits to run.
// The slot is filled whatever happens: the requests queued behind this one
// wait for it.
Task<void> learn_files(torrents::TorrentContext context, std::set<std::string> keep, std::string source,
                       ResultSlot<Listing> slot) {
  Listing answer = std::unexpected(std::string());
  // An exception that left this coroutine would skip the store at the end, and open_next would
  // find the slot empty on every later pass.
  try {
    auto session = co_await torrents::start_session(context, std::move(keep));
    if (!session) {
      answer = std::unexpected(std::move(session.error()));
    } else {
      auto meta = co_await (*session)->fetch_metainfo(std::move(source), k_listing_limit, CancelToken());
      if (!meta)
        answer = std::unexpected(errors::torrent_message(meta.error()));
      else
        answer = std::move(*meta);
    }
  } catch (const std::exception& error) {
    answer = std::unexpected(std::string(error.what()));
  }
  slot.store(std::move(answer));
}

// The download's address: the torrent's magnet link with the peers the
// link it came from named, which a later start calls again (without DHT or
// a tracker they may be the only road to the torrent).
std::string magnet_address(const torrent::FetchedMetainfo& meta) {
  // If no link can be made from the metainfo, a minimal one is built from the hash and the name,
  // without the named peers. The name is form-encoded: "a b" becomes dn=a+b.
  if (auto link = torrent::magnet_from_torrent(meta.metainfo, meta.named_peers))
    return *link;
  return "magnet:?xt=urn:btih:" + meta.info_hash + "&" + url::form_urlencoded::serialize({{"dn", meta.name}});
}

// Shown, and logged: a headless run or a request whose door did not wait has
// no other trace of it.
void add_failed(App& app, std::string_view error) {
  log::logger("tolvane::app")->warn("a torrent could not be added: {}", error);
  show_notice(app, Notice{"Add torrent", std::string(error)});
}

// A download still waiting for its file list has no torrent yet, so it never matches here, even if
// its link carries the same hash.
bool listed(const App& app, std::string_view hash) {
  return std::ranges::any_of(
      app.items, [&](const model::Item& item) { return item.torrent && item.torrent->hash == hash; });
}

// A request stays at the front of opens while its listing runs and is popped only when the answer
// is taken, so the front and the slot in side.opening belong together. Nothing else may be put
// before it meanwhile, or the answer would be matched with the wrong request.
void open_next(App& app, torrents::TorrentContext& context) {
  auto& side = app.torrent_side;
  if (side.opening) {
    auto answer = side.opening->take();
    if (!answer)
      return;
    side.opening.reset();
    TorrentOpen open = std::move(side.opens.front());
    side.opens.pop_front();
    model::Item* waiting = open.listed ? app.find(*open.listed) : nullptr;
    // The order of the branches matters: those that look into the torrent follow one that has
    // ruled out an error for the same kind of request. A null waiting means either that the
    // request had no list entry or that the entry is gone; open.listed tells the two apart.
    if (open.listed && (!waiting || waiting->torrent)) {
      // Removed from the list meanwhile (or given its files another way):
      // the user's removal stands.
    } else if (waiting && !*answer) {
      // Kept in the list with the reason; starting it again asks anew.
      waiting->status = model::DownloadStatus::error;
      waiting->error = answer->error();
      waiting->last_try = model::date_text_now();
      model::item_log(*waiting, answer->error());
      app.list_dirty = true;
      log::logger("tolvane::app")->warn("a torrent could not be added: {}", answer->error());
    } else if (open.from_device && !*answer) {
      log::logger("tolvane::app")->warn("remote control: a torrent could not be read: {}", answer->error());
    } else if (open.from_device && listed(app, (*answer)->info_hash)) {
      // Listed already: dropped silently.
    } else if (open.from_device && !torrent::existing_files(**answer, open.folder).empty()) {
      // Files already there are never replaced unasked.
      log::logger("tolvane::app")
          ->warn("remote control: {}: its files are already in {}", (*answer)->name, open.folder.string());
    } else if (!*answer) {
      add_failed(app, answer->error());
    } else {
      TorrentAddRequest request;
      request.queue = open.queue;
      request.torrent = std::move(**answer);
      request.folder = std::move(open.folder);
      request.category = open.category;
      request.start = open.start;
      request.from_magnet = open.from_magnet;
      request.listed = open.listed;
      (void)add_torrent_from_source(app, std::move(request));
    }
  }
  // Reached in the same pass that took an answer, so the next request is launched at once. At most
  // one listing runs at a time.
  if (side.opens.empty() || side.opening)
    return;
  // The slot must exist before the task is detached: learn_files gets its own copy, and what it
  // stores there is what take() finds in this one.
  side.opening.emplace();
  context.runtime->detach(
      learn_files(context, torrent_hashes_to_keep(app), side.opens.front().source, *side.opening));
}

// Parameters by value: the coroutine owns them while it waits to run.
Task<void> mark_files(fs::path kept, fs::path folder, std::optional<std::vector<std::uint64_t>> chosen) {
  // Reading and parsing the kept file happen inside the blocking job. If either fails, the files
  // simply stay unmarked; nothing is reported.
  auto job = [kept = std::move(kept), folder = std::move(folder), chosen = std::move(chosen)] {
    auto bytes = torrent::read_torrent_file(kept);
    if (!bytes)
      return;
    auto files = torrent::torrent_file_list(*bytes);
    if (!files)
      return;
    std::vector<TorrentFileEntry> entries;
    for (std::size_t index = 0; index < files->size(); ++index) {
      const torrent::TorrentFileEntry& file = (*files)[index];
      if (file.padding)
        continue;
      // The chosen numbers count padding files too, so the torrent's own index is compared, not
      // the position in entries. With files a, padding, b and chosen {2}, a is entered with true
      // (not taken) and b with false. No choice at all means that every file is taken.
      const bool taken = !chosen || std::ranges::find(*chosen, index) != chosen->end();
      entries.push_back(TorrentFileEntry{fs::path(file.path), !taken});
    }
    mark_torrent_files(folder, entries);
  };
  co_await run_blocking(std::move(job));
}

// The reason for a failed read is dropped; the caller just goes on without the bytes.
std::optional<std::string> read_kept_value(const torrents::TorrentContext& context, std::string_view key) {
  auto bytes = torrent::read_torrent_file(torrents::kept_torrent_file(context, key));
  return bytes ? std::optional<std::string>(std::move(*bytes)) : std::nullopt;
}

void apply_wanted_config(const App& app, const torrents::TorrentContext& context) {
  // Worked out before the lock is taken, so that the mutex is held for the assignment alone. This
  // changes only what is wanted: stop_when_idle compares it with what the session was given.
  auto wanted = torrents::wanted_config(context, app.settings);
  std::lock_guard lock(context.wanted->mutex);
  context.wanted->config = std::move(wanted);
}

// The blocklist is looked at on the first pass, when its setting changes and
// once a minute: not every pass from the disk.
void refresh_blocklist_when_due(App& app, const torrents::TorrentContext& context) {
  auto& side = app.torrent_side;
  const std::string source(text::trim(app.settings.torrent_blocklist));
  const auto now = std::chrono::steady_clock::now();
  if (source.empty() || (source == side.blocklist_seen && side.blocklist_looked &&
                         now - *side.blocklist_looked < k_blocklist_look))
    return;
  // Both marks are set before the address is parsed, so an unusable address is also looked at just
  // once a minute until the setting changes.
  side.blocklist_seen = source;
  side.blocklist_looked = now;
  auto address = url::Url::parse(source);
  // The exchange stands last so that the busy flag is raised only when a refresh really follows.
  // If it was already true, a refresh is under way and this one is skipped. The task receives the
  // same flag.
  if (!address || !torrents::blocklist_due(context, source) || side.blocklist_busy->exchange(true))
    return;
  context.runtime->detach(torrent::refresh_blocklist(app.engine, context.folder, std::move(*address), source,
                                                     side.blocklist_busy, settings::current_net_config()));
}

bool torrents_busy(const App& app) {
  if (!app.torrent_side.opens.empty() || app.torrent_side.window_open || torrent_sharing_busy(app))
    return true;
  // A task counts whatever the status of its download; a complete torrent without one counts only
  // while torrent_keep_sharing is on.
  return std::ranges::any_of(app.items, [&](const model::Item& item) {
    return item.torrent && (item.runtime.task || (app.settings.torrent_keep_sharing &&
                                                  item.status == model::DownloadStatus::complete));
  });
}

// A session nothing has used for a minute stops (with `torrent_stop_idle`
// off, only when the settings now ask for another one); the next torrent
// start opens a new one.
void stop_when_idle(App& app, const torrents::TorrentContext& context) {
  auto& side = app.torrent_side;
  const auto now = std::chrono::steady_clock::now();
  // Having no live session clears the idle clock just as being busy does, so a session opened
  // later gets its full minute.
  if (torrents_busy(app) || !torrents::live_handle(context)) {
    side.idle_since.reset();
    return;
  }
  // The clock starts on the first idle pass: one 59 s later still returns below, one at 60 s goes
  // on.
  if (!side.idle_since)
    side.idle_since = now;
  if (now - *side.idle_since < k_idle_stop)
    return;
  bool changed = false;
  {
    // Both mutexes are taken in one scoped_lock, which avoids a deadlock with code that locks them
    // in the other order.
    std::scoped_lock lock(context.wanted->mutex, context.applied->mutex);
    changed = context.wanted->config != context.applied->config;
  }
  // If the session could not be dropped, idle_since stays set and the next idle pass tries again
  // without another minute's wait.
  if ((app.settings.torrent_stop_idle || changed) && torrents::drop_session(context))
    side.idle_since.reset();
}

} // namespace

// The result points into app.torrent_side and is valid as long as the context there is. Later
// calls return early, so the hooks are installed only by the call that creates the context.
torrents::TorrentContext* torrent_context(App& app) {
  auto& side = app.torrent_side;
  if (side.context)
    return &*side.context;
  if (!app.engine || !app.list_path)
    return nullptr;
  side.context = torrents::make_context(app.engine->runtime(), app.list_path->parent_path());
  // The settings and the torrents' share of the speed limit go in before the pointer is handed
  // out, so that a session opened right afterwards finds them.
  apply_wanted_config(app, *side.context);
  torrents::set_download_limit(*side.context, app.speed_split.torrent_limit.on,
                               app.speed_split.torrent_limit.bytes_per_second);
  auto& hooks = app.hooks;
  // The hooks capture this copy instead of a pointer into side. Copies still share wanted, applied
  // and running, which are held through pointers. A hook that is already set is left as it is.
  torrents::TorrentContext context = *side.context;
  if (!hooks.remove_torrent)
    hooks.remove_torrent = [context, &app](const std::string& hash, bool delete_files) {
      // Called while the list still holds the download and its kept file.
      std::optional<torrents::DeletedFiles> files;
      auto item = std::ranges::find_if(
          app.items, [&](const model::Item& item) { return item.torrent && item.torrent->hash == hash; });
      // If the download or its kept file cannot be found, files stays empty and the torrent is
      // still forgotten below.
      if (delete_files && item != app.items.end())
        if (auto bytes = read_kept_value(context, hash))
          files = torrents::DeletedFiles{std::move(*bytes), item->torrent->folder};
      torrents::forget_torrent(context, hash, delete_files, std::move(files));
    };
  if (!hooks.kept_torrent_file)
    hooks.kept_torrent_file = [context](const std::string& hash) -> std::optional<fs::path> {
      return torrents::kept_torrent_file(context, hash);
    };
  if (!hooks.set_torrent_limit)
    hooks.set_torrent_limit = [context](bool on, std::uint64_t bytes_per_second) {
      torrents::set_download_limit(context, on, bytes_per_second);
    };
  if (!hooks.torrent_downloaded)
    hooks.torrent_downloaded = [context](const App& app, std::uint64_t id) -> std::optional<std::uint64_t> {
      const model::Item* item = app.find(id);
      auto session = torrents::live_handle(context);
      // None, not 0, is returned when there is no session or the torrent is unknown to it, so that
      // "not known" differs from "nothing fetched yet".
      if (!item || !item->torrent || !session)
        return std::nullopt;
      auto state = session->torrent_state(item->torrent->hash);
      return state ? std::optional<std::uint64_t>(state->fetched) : std::nullopt;
    };
  return &*side.context;
}

// Any status but complete keeps a torrent, stopped and failed ones included. A complete one is
// kept only while sharing is on and its limits are not used up.
std::set<std::string> torrent_hashes_to_keep(const App& app) {
  std::set<std::string> keep;
  for (const auto& item : app.items)
    if (item.torrent && (item.status != model::DownloadStatus::complete ||
                         (app.settings.torrent_keep_sharing && within_sharing_limits(app.settings, item))))
      keep.insert(item.torrent->hash);
  return keep;
}

// False means just that there is no torrent context. A second request for the same list entry is
// dropped but answers true, as the first one is still waiting.
bool queue_torrent_open(App& app, TorrentOpen open) {
  if (!torrent_context(app))
    return false;
  // A waiting download is asked about once at a time.
  if (open.listed && std::ranges::any_of(app.torrent_side.opens, [&](const TorrentOpen& queued) {
        return queued.listed == open.listed;
      }))
    return true;
  // Requests wait their turn: none is dropped while another is opened.
  app.torrent_side.opens.push_back(std::move(open));
  if (app.wake)
    app.wake();
  return true;
}

void learn_waiting_torrent(App& app, std::uint64_t id) {
  model::Item* item = app.find(id);
  // Checked here too, although queue_torrent_open drops duplicates, so that asking again does not
  // change last_try or add another line to the log.
  const bool asked = std::ranges::any_of(app.torrent_side.opens,
                                         [&](const TorrentOpen& queued) { return queued.listed == id; });
  if (!item || item->torrent || asked)
    return;
  TorrentOpen open;
  open.source = item->url;
  open.from_magnet = true;
  // The parent folder is passed on, because add_torrent_from_source works out the content folder
  // from it once the torrent's name is known.
  open.folder = item->dest.parent_path();
  open.category = item->category;
  open.listed = id;
  item->last_try = model::date_text_now();
  app.list_dirty = true;
  // The entry gets the queued status only after the request was accepted; otherwise it would wait
  // for an answer that nobody fetches.
  if (!queue_torrent_open(app, std::move(open))) {
    item->status = model::DownloadStatus::error;
    item->error = std::string(i18n::tr("no data folder for torrents"));
    return;
  }
  item->status = model::DownloadStatus::queued;
  item->error.reset();
  model::item_log(*item, std::string(i18n::tr("Waiting for the torrent's file list from its peers")));
}

// Returns the id of the entry that now stands for the torrent: a new one, the one that waited, or
// one listed before. None means that nothing was added. A request that goes through debrid returns
// early and leaves the session and the kept file alone.
std::optional<std::uint64_t> add_torrent_from_source(App& app, TorrentAddRequest request) {
  // Debrid first: the service's cloud takes the torrent by its magnet link.
  // A torrent that gives none goes to the session as if debrid were off.
  if (torrents_through_debrid(app))
    if (auto magnet = torrent::magnet_from_torrent(request.torrent.metainfo))
      if (auto address = url::Url::parse(*magnet))
        return add_torrent_through_debrid(app, *address, request.folder, request.category, request.start);
  torrents::TorrentContext* context = torrent_context(app);
  if (!context) {
    add_failed(app, i18n::format_named(i18n::tr("The torrent could not be saved: {error}"),
                                       {{"error", i18n::tr("no data folder")}}));
    return std::nullopt;
  }
  const torrent::FetchedMetainfo& meta = request.torrent;
  // One download per torrent: the list's own answers a second add.
  auto existing = std::ranges::find_if(app.items, [&](const model::Item& item) {
    return item.torrent && item.torrent->hash == meta.info_hash;
  });
  if (existing != app.items.end()) {
    // The download that waited for these files gives way to the listed one.
    if (request.listed && *request.listed != existing->id) {
      // Copied before the removal, which may shift the list's elements and leave existing pointing
      // elsewhere.
      const std::uint64_t kept = existing->id;
      remove_download(app, *request.listed, DeleteFiles::no);
      return kept;
    }
    return existing->id;
  }
  // Saved before the list entry is made or given its torrent, so that a failure here leaves no
  // torrent entry without its kept file.
  if (auto kept = torrents::save_kept_torrent(*context, meta.info_hash, meta.metainfo); !kept) {
    const std::string error =
        i18n::format_named(i18n::tr("The torrent could not be saved: {error}"), {{"error", kept.error()}});
    if (model::Item* waiting = request.listed ? app.find(*request.listed) : nullptr) {
      waiting->status = model::DownloadStatus::error;
      waiting->error = error;
      app.list_dirty = true;
    }
    add_failed(app, error);
    return std::nullopt;
  }
  torrents::remember_torrent(*context, meta.info_hash);
  const fs::path folder = torrent::content_folder(meta, request.folder);
  std::vector<const torrent::TorrentFileEntry*> taken;
  std::size_t real_files = 0;
  for (std::size_t index = 0; index < meta.files.size(); ++index) {
    const auto& file = meta.files[index];
    if (file.padding)
      continue;
    ++real_files;
    // These numbers are positions in the full file list, padding included, which is why the loop
    // skips padding without renumbering. No list means all files.
    if (!request.files || std::ranges::find(*request.files, index) != request.files->end())
      taken.push_back(&file);
  }
  // The entry names a file only if the torrent has exactly one real file and it is taken. One file
  // plus padding counts as one; one file chosen out of three still gives the folder, and so does
  // an empty choice.
  fs::path target = taken.size() == 1 && real_files == 1 ? folder / fs::path(taken.front()->path) : folder;
  std::uint64_t size = 0;
  for (const auto* file : taken)
    size += file->length;

  // The error is a mere starting value: both branches below overwrite it.
  std::expected<std::uint64_t, ipc::ErrorAnswer> added = std::unexpected(ipc::ErrorAnswer{});
  if (model::Item* waiting = request.listed ? app.find(*request.listed) : nullptr) {
    // The download that waited takes its files: same id, same place in the
    // list and its queues.
    waiting->url = magnet_address(meta);
    waiting->file_name = target.filename().string();
    waiting->dest = target;
    waiting->category = request.category;
    // The wait for the file list is over, so the entry must not stay queued for it; whether it
    // runs is decided by request.start below.
    waiting->status = model::DownloadStatus::stopped;
    waiting->error.reset();
    model::item_log(*waiting, std::string(i18n::tr("The torrent's file list arrived")));
    added = waiting->id;
  } else {
    added = add_item(app, magnet_address(meta), target, request.category, nullptr,
                     request.from_magnet ? AddSource::magnet_link : AddSource::torrent_file);
  }
  if (!added) {
    // A full list has said so in its own notice.
    if (added.error().code != store::k_list_full_code)
      add_failed(app, i18n::tr("The download list has no id left: no download can be added"));
    return std::nullopt;
  }
  std::uint64_t id = *added;
  // Both branches hand over just the id, so the entry is looked up here; it was found or added a
  // moment ago.
  model::Item& item = *app.find(id);
  item.size = size;
  model::TorrentSpec spec;
  spec.hash = meta.info_hash;
  spec.files = request.files;
  spec.folder = folder;
  spec.in_order = request.in_order;
  // Has to be set before start_download below, because start_torrent_item does nothing for an
  // entry without a torrent.
  item.torrent = std::move(spec);
  for (const torrent::LeftOutTracker& tracker : meta.left_out_trackers)
    model::item_log(item, fmt::format("Tracker {} left out: {}", tracker.address, tracker.reason));
  // Kept by hash until the first start, which takes them out again.
  app.torrent_side.first_peers[meta.info_hash] = meta.seen_peers;
  app.selection.ids = {id};
  // A download that waited for its files in a queue stays there.
  const auto in_queue = [&](const model::Queue& queue) {
    return std::ranges::find(queue.items, id) != queue.items.end();
  };
  if (request.start) {
    start_download(app, id, request.quiet ? OpenStatus::no : OpenStatus::yes);
  } else if (std::ranges::none_of(app.queues, in_queue)) {
    // An index past the last queue, for instance after a queue was removed, is treated like no
    // queue at all.
    if (request.queue && *request.queue < app.queues.size())
      app.queues[*request.queue].items.push_back(id);
    else
      queue_or_ask(app, std::span(&id, 1), app.settings.queue_panel_later);
  }
  app.list_dirty = true;
  return id;
}

void start_torrent_item(App& app, std::uint64_t id) {
  model::Item* item = app.find(id);
  torrents::TorrentContext* context = torrent_context(app);
  // An entry with a task is left alone, so a repeated start cannot replace a running one.
  if (!item || !item->torrent || item->runtime.task || !context)
    return;
  const std::string& key = item->torrent->hash;
  // These three are shared by the detached start and the TorrentTask made below. The limits and
  // the piece order are filled in before the detach, so the start never sees them unset.
  auto state = std::make_shared<torrents::TaskState>();
  auto flags = std::make_shared<model::TorrentFlags>();
  auto limits = std::make_shared<model::TorrentLimits>();
  limits->download = download_limit_for(app.settings, *item);
  limits->upload = item->torrent->upload_limit;
  flags->piece_order = torrent_piece_order(*item->torrent);
  torrents::KeptStart start{key, item->torrent->folder, item->torrent->files, {}};
  // The peers met while the files were listed serve one start only and are then erased; later
  // starts fall back on those named in the magnet link.
  if (auto peers = app.torrent_side.first_peers.find(key); peers != app.torrent_side.first_peers.end()) {
    start.peers = std::move(peers->second);
    app.torrent_side.first_peers.erase(peers);
  } else {
    start.peers = torrent::magnet_peers(item->url);
  }
  // Parsed before anything is detached: a bad address ends here with an error on the entry, and no
  // start is left running without a task to follow it.
  auto address = url::Url::parse(item->url);
  if (!address) {
    item->status = model::DownloadStatus::error;
    item->error = "not an address TOV downloads";
    app.list_dirty = true;
    return;
  }
  context->runtime->detach(torrents::start_kept_torrent(*context, torrent_hashes_to_keep(app),
                                                        std::move(start), state, limits, flags));
  // A download with 0 bytes so far logs "Started", one with any bytes "Resumed".
  model::item_log(*item, item->downloaded != 0 ? "Resumed" : "Started");
  auto task = std::make_shared<model::TorrentTask>(*context->runtime, std::move(*address), key, state, flags,
                                                   limits, app.settings.torrent_keep_sharing);
  // The callback holds copies of the paths and the choice, not the item, which may have been
  // removed by the time it is called.
  task->on_transfer([runtime = context->runtime, kept = torrents::kept_torrent_file(*context, key),
                     folder = item->torrent->folder,
                     chosen = item->torrent->files] { runtime->detach(mark_files(kept, folder, chosen)); });
  item->runtime.task = std::move(task);
  // The new task numbers its log lines from 1 again.
  mark_task_started(app, *item);
}

// One pass of the torrent upkeep. The result is the wait until the next pass that torrents need;
// none means they ask for no pass of their own.
std::optional<std::chrono::milliseconds> torrent_step(App& app) {
  torrents::TorrentContext* context = torrent_context(app);
  if (!context)
    return std::nullopt;
  apply_wanted_config(app, *context);
  // KiB become bytes, with at least 1 KiB: a setting of 50 gives 51200, and 0 gives 1024.
  torrents::set_upload_limit(*context, app.settings.torrent_upload_on,
                             1024 * std::max<std::uint64_t>(app.settings.torrent_upload_kb, 1));
  refresh_blocklist_when_due(app, *context);
  auto& side = app.torrent_side;
  // A drop that did not succeed is tried again on each pass; the flag falls only once drop_session
  // returns true.
  if (side.drop_pending && torrents::drop_session(*context))
    side.drop_pending = false;
  open_next(app, *context);
  run_torrent_sharing(app);
  // Comes last, so that requests and sharing work from the steps above count as busy before
  // idleness is judged.
  stop_when_idle(app, *context);
  if (side.drop_pending || !side.opens.empty() || torrent_sharing_busy(app))
    return 250ms;
  return std::nullopt;
}

void resume_torrent_item(App& app, std::uint64_t id, torrents::TorrentAction action) {
  std::set<std::string> keep = torrent_hashes_to_keep(app);
  torrents::TorrentContext* context = torrent_context(app);
  const model::Item* item = app.find(id);
  if (!context || !item || !item->torrent)
    return;
  // A copy, moved into the job below, so that the job does not depend on the entry staying in the
  // list.
  model::TorrentSpec spec = *item->torrent;
  {
    // A torrent never has two jobs at a time: the later action is dropped.
    std::lock_guard lock(context->running->mutex);
    // insert reports false in second when the hash is already there. Once inserted, the hash must
    // leave the set when the job ends, or every later action on this torrent is dropped; so
    // nothing may return between here and the detach.
    if (!context->running->keys.insert(spec.hash).second)
      return;
  }
  context->runtime->detach(
      torrents::run_torrent_job(*context, std::move(keep), std::move(spec), std::move(action)));
  if (app.wake)
    app.wake();
}

void torrent_adapter_changed(App& app) {
  // If the session cannot be dropped now, drop_pending makes torrent_step retry every 250 ms; if
  // it can, an older pending drop is settled too. Without a context there is no session to drop.
  if (app.torrent_side.context)
    app.torrent_side.drop_pending = !torrents::drop_session(*app.torrent_side.context);
}

void torrent_teardown(App& app) {
  auto& side = app.torrent_side;
  // The queue and the slot go before the session is closed. A listing that still runs stores into
  // its own copy of the slot, and nobody takes that answer any more.
  side.opens.clear();
  side.opening.reset();
  if (side.context)
    torrents::close_session(*side.context);
}

} // namespace tov::app
