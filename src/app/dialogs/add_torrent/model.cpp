/*
 * Takes a torrent from typed text to a finished download request. start_lookup sends a detached
 * coroutine to the runtime, which turns the text into a source, asks a session for the file list
 * and leaves one answer in a slot; take_lookup_result, polled by the window, moves that answer
 * into the dialog along with a fresh selection and tree. finish_dialog then runs the confirmation
 * over as many frames as its questions need, and add_request moves the description into the
 * request. An engaged slot means a look-up is running, and an engaged description means there is
 * something to add.
 */
#include "app/dialogs/add_torrent/model.hpp"

#include <algorithm>

#include "app/core/app/errors.hpp"
#include "app/model/amount_text.hpp"
#include "app/model/profile_folder.hpp"
#include "app/settings/net_config.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"
#include "torrent/metainfo.hpp"
#include "torrent/names.hpp"

namespace tov::torrentdlg {
namespace {

namespace fs = std::filesystem;

// Bounds the file listing alone; the time spent fetching an address or starting the session before
// it is not counted.
constexpr std::chrono::seconds k_listing_limit{180};

std::string file_count_text(std::uint64_t count) {
  return i18n::format_named(i18n::tr_plural(count, "{n} file", "{n} files"), {{"n", std::to_string(count)}});
}

// Parameters by value: the coroutine owns them while it waits to run.
Task<void> lookup_task(torrents::TorrentContext context, std::set<std::string> keep,
                       std::optional<std::string> magnet, std::optional<torrents::TorrentSource> address,
                       download::EngineContextRef engine, fs::path path, app::ResultSlot<LookupResult> slot,
                       std::shared_ptr<torrent::PeerSearch> stats, CancelToken token) {
  // Holds magnet text or the bytes of a .torrent, since fetch_metainfo takes either. Each early
  // co_return below stores an error first: the dialog counts as looking up until it takes an
  // answer from the slot.
  std::string source;
  if (magnet) {
    source = std::move(*magnet);
  } else if (address) {
    url::Url target = std::move(address->address);
    download::EngineSettings settings = std::move(address->settings);
    download::HeaderMap headers = std::move(address->headers);
    auto fetched = co_await torrents::fetch_torrent(engine, context, std::move(target), std::move(settings),
                                                    std::move(headers));
    if (!fetched) {
      slot.store(std::unexpected(std::move(fetched.error())));
      co_return;
    }
    source = std::move(*fetched);
  } else {
    // Reading a file blocks, so it goes through run_blocking instead of holding up the coroutine's
    // thread. The closure has its own copy of the path.
    auto read = [path] { return torrent::read_torrent_file(path); };
    auto bytes = co_await run_blocking(std::move(read));
    if (!bytes) {
      // Text that is neither a magnet link nor a usable address ends up here as a path, so a typed
      // "hello" is tried as a file. Only invalid_input means the content was wrong; other failures
      // get the general prompt.
      slot.store(
          std::unexpected(bytes.error().kind() == i18n::IoErrorKind::invalid_input
                              ? errors::torrent_message(torrent::TorrentErrorKind::not_a_torrent)
                              : std::string(i18n::tr("Enter a magnet link or choose a .torrent file"))));
      co_return;
    }
    source = std::move(*bytes);
  }
  // Started only once the source is at hand, so a failed fetch or read costs no session.
  auto session = co_await torrents::start_session(context, std::move(keep));
  if (!session) {
    slot.store(std::unexpected(std::move(session.error())));
    co_return;
  }
  // The token and the counters are the ones the dialog holds: stop_lookup acts through the first,
  // and search_lines reads the second while this call is suspended.
  auto meta = co_await (*session)->fetch_metainfo(std::move(source), k_listing_limit, token, stats);
  if (!meta)
    slot.store(std::unexpected(errors::torrent_message(meta.error())));
  else
    slot.store(std::move(*meta));
}

} // namespace

// A match returns the stored source whole, its headers included. Any other address gets an empty
// header map, so headers held for one address are not sent to another.
torrents::TorrentSource fetch_settings(const TorrentDialog& dialog, const url::Url& address) {
  if (dialog.net_settings && dialog.net_settings->address.serialize() == address.serialize())
    return *dialog.net_settings;
  return torrents::TorrentSource{address, settings::current_net_config(), {}};
}

// Replaces the state of the last look-up with that of a new one. The task receives copies and no
// reference to the dialog, so it can outlast both the dialog's interest in it and the dialog
// itself.
void start_lookup(TorrentDialog& dialog, const torrents::TorrentContext& context) {
  const std::string text(text::trim(dialog.text));
  const std::optional<std::string> magnet = torrent::as_magnet(text);
  dialog.is_magnet = magnet.has_value();
  // Only the path loses its quotes; the magnet and address tests use the text as trimmed. Text
  // made of quotes alone ends as an empty path, which stops both loops.
  std::string path = text;
  while (path.starts_with('"'))
    path.erase(0, 1);
  while (path.ends_with('"'))
    path.pop_back();
  std::optional<torrents::TorrentSource> address;
  // A magnet link wins over an address, and an address needs an engine to fetch it. Without one,
  // even http text is passed on as a file path.
  if (auto parsed = url::Url::parse(text);
      !magnet && dialog.engine && parsed && (parsed->scheme() == "http" || parsed->scheme() == "https"))
    address = fetch_settings(dialog, *parsed);
  // The slot, counters and token are created before the task and kept by the dialog afterwards, so
  // both sides work on the same look-up.
  app::ResultSlot<LookupResult> slot;
  auto stats = std::make_shared<torrent::PeerSearch>();
  CancelToken token;
  context.runtime->detach(lookup_task(context, dialog.hashes_to_keep, magnet, std::move(address),
                                      dialog.engine, fs::path(path), slot, stats, token));
  // A look-up under way runs to its end; its answer is never read.
  dialog.result_slot = std::move(slot);
  dialog.lookup_stop = std::move(token);
  dialog.lookup_started = Clock::now();
  dialog.stats = std::move(stats);
  // Clearing the description is what disables adding. The selection and tree keep the previous
  // torrent's contents until the next successful answer, so code that reads them for totals or a
  // request checks the description first.
  dialog.description.reset();
  dialog.view = TreeView{};
  dialog.error.reset();
}

// The token is signalled before it is dropped, as nothing else in the dialog can reach the task.
// Dropping the slot ends looking_up at once without waiting for the task, and an answer stored
// later goes unread. With no look-up running this changes nothing.
void stop_lookup(TorrentDialog& dialog) {
  if (dialog.lookup_stop)
    dialog.lookup_stop->stop();
  dialog.lookup_stop.reset();
  dialog.result_slot.reset();
  dialog.lookup_started.reset();
}

// Returns false both when nothing runs and when the answer is still due, so it can be called each
// frame. True means the look-up ended, which includes failure: the caller then finds either an
// error or a description.
bool take_lookup_result(TorrentDialog& dialog) {
  if (!dialog.result_slot)
    return false;
  std::optional<LookupResult> answer = dialog.result_slot->take();
  if (!answer)
    return false;
  dialog.result_slot.reset();
  dialog.lookup_stop.reset();
  dialog.lookup_started.reset();
  if (!*answer) {
    dialog.error = std::move(answer->error());
    return true;
  }
  // These are the hashes the session was started with as ones to keep. A match is reported as an
  // error and leaves the description empty, so it cannot be added again.
  if (dialog.hashes_to_keep.contains((*answer)->info_hash)) {
    dialog.error = std::string(i18n::tr("This torrent is already in the download list"));
    return true;
  }
  // One entry per file, padding included, keeps positions equal to the torrent's file indexes,
  // which the tree nodes also store. Files a, padding, b give true, false, true.
  dialog.selection.clear();
  for (const torrent::TorrentFileEntry& file : (*answer)->files)
    dialog.selection.push_back(!file.padding);
  dialog.tree = build_file_tree((*answer)->name, (*answer)->files);
  if (!dialog.folder_edited)
    dialog.folder = dialog.torrents_folder.string();
  // Moved last, because the selection and the tree above are built from the answer's files and
  // name.
  dialog.description = std::move(**answer);
  return true;
}

// Zero without a description, even if an old selection is still there. With lengths 10, 6
// (padding) and 20 and both real files chosen, the result is 2 files and 30 bytes.
SelectionTotals selection_totals(const TorrentDialog& dialog) {
  SelectionTotals totals;
  if (!dialog.description)
    return totals;
  const auto& files = dialog.description->files;
  for (std::size_t i = 0; i < std::min(dialog.selection.size(), files.size()); ++i)
    if (dialog.selection[i] && !files[i].padding) {
      ++totals.files;
      totals.bytes += files[i].length;
    }
  return totals;
}

// Rebuilds the vector instead of filling it, since padding entries must stay false and the length
// must match the file list.
void select_all(TorrentDialog& dialog) {
  dialog.selection.clear();
  if (dialog.description)
    for (const torrent::TorrentFileEntry& file : dialog.description->files)
      dialog.selection.push_back(!file.padding);
}

void select_none(TorrentDialog& dialog) {
  std::fill(dialog.selection.begin(), dialog.selection.end(), false);
}

// Counts files, not bytes, so a selection of empty files can still be added.
bool can_add(const TorrentDialog& dialog) {
  return !dialog.looking_up() && dialog.description && selection_totals(dialog).files > 0 &&
         !text::trim(dialog.folder).empty();
}

void toggle_check(TorrentDialog& dialog, std::size_t node) {
  if (node < dialog.tree.nodes.size())
    toggle_node_check(dialog.tree.nodes[node], dialog.selection);
}

// The order of the tests sets the priority: a running look-up hides an error, and an error hides
// the description.
std::string status_text(const TorrentDialog& dialog, Clock::time_point now) {
  if (dialog.looking_up()) {
    if (!dialog.is_magnet)
      return std::string(i18n::tr("Reading the torrent..."));
    // A `now` at or before the start gives 0 instead of a negative count. Fractions are cut off,
    // so 7.9 s reads as 7.
    const auto seconds =
        dialog.lookup_started && now > *dialog.lookup_started
            ? std::chrono::duration_cast<std::chrono::seconds>(now - *dialog.lookup_started).count()
            : 0;
    return i18n::format_named(i18n::tr("Getting the file list from peers...  {n} s"),
                              {{"n", std::to_string(seconds)}});
  }
  if (dialog.error)
    return *dialog.error;
  if (!dialog.description)
    return {};
  // Totals of the whole torrent, not of the selection, so this text stays the same while files are
  // ticked.
  std::uint64_t count = 0;
  std::uint64_t bytes = 0;
  for (const torrent::TorrentFileEntry& file : dialog.description->files)
    if (!file.padding) {
      ++count;
      bytes += file.length;
    }
  return i18n::format_named(i18n::tr("{name}  ({files}, {size})"), {{"name", dialog.description->name},
                                                                    {"files", file_count_text(count)},
                                                                    {"size", model::format_size(bytes)}});
}

SearchLines search_lines(const torrent::PeerSearch& stats, std::optional<Clock::time_point> started,
                         Clock::time_point now) {
  // Read once each, because the search may change the counters meanwhile and these values decide
  // several of the lines below.
  const std::uint64_t connected = stats.peers_connected.load();
  const std::uint64_t found = stats.peers_found.load();
  const std::uint64_t trackers = stats.trackers.load();
  const bool dht = stats.dht_on.load();
  const std::uint64_t nodes = stats.dht_nodes.load();
  const auto counted = [](std::uint64_t n, const char* one, const char* many) {
    return i18n::format_named(i18n::tr_plural(n, one, many), {{"n", std::to_string(n)}});
  };
  SearchLines lines;
  // The furthest stage reached is shown: with 9 peers found and 2 connected, the line speaks of
  // the 2.
  if (connected > 0)
    lines.doing = counted(connected, "Connected to {n} peer, getting the file list...",
                          "Connected to {n} peers, getting the file list...");
  else if (found > 0)
    lines.doing = counted(found, "Found {n} peer, connecting...", "Found {n} peers, connecting...");
  else
    lines.doing = std::string(i18n::tr("Looking for peers..."));
  const auto peers = [&](std::uint64_t n) { return counted(n, "{n} peer", "{n} peers"); };
  // Two numbers need two plural forms, so the peer part is formatted first and inserted as text: 3
  // and 1 give "3 trackers: 1 peer".
  const auto counted_with_peers = [&](std::uint64_t n, const char* one, const char* many,
                                      std::uint64_t found_there) {
    return i18n::format_named(i18n::tr_plural(n, one, many),
                              {{"n", std::to_string(n)}, {"peers", peers(found_there)}});
  };
  constexpr std::string_view separator = "   \u00b7   ";
  lines.places = trackers > 0 ? counted_with_peers(trackers, "{n} tracker: {peers}", "{n} trackers: {peers}",
                                                   stats.from_trackers.load())
                              : std::string(i18n::tr("No trackers"));
  lines.places += separator;
  lines.places += dht ? counted_with_peers(nodes, "DHT, {n} node: {peers}", "DHT, {n} nodes: {peers}",
                                           stats.from_dht.load())
                      : std::string(i18n::tr("DHT off"));
  // Trackers and the DHT are mentioned even when absent; local peers and those from the link
  // appear only once there are some.
  if (const std::uint64_t local = stats.from_local.load(); local > 0) {
    lines.places += separator;
    lines.places += i18n::format_named(i18n::tr("Local network: {peers}"), {{"peers", peers(local)}});
  }
  // The peers the link names are found before any place answers: line 1
  // counts them, so this line says where they came from.
  if (const std::uint64_t named = stats.from_link.load(); named > 0) {
    lines.places += separator;
    lines.places += i18n::format_named(i18n::tr("Named in the link: {peers}"), {{"peers", peers(named)}});
  }
  // A connected peer, an unknown start or less than 30 s leaves the hint empty; at exactly 30 s it
  // appears.
  if (connected > 0 || !started || now - *started < std::chrono::seconds(30))
    return lines;
  // Goes from the most specific finding to the least. A DHT without nodes is tested before the
  // general case, so the UDP hint also appears when trackers exist.
  if (found > 0)
    lines.hint = i18n::tr("Peers were found, but none answered yet. A firewall or a VPN may be blocking the "
                          "connections.");
  else if (dht && nodes == 0)
    lines.hint =
        i18n::tr("The DHT reached no one. A firewall, a VPN or the network may be blocking UDP, which "
                 "the DHT and most trackers use.");
  else if (dht || trackers > 0)
    lines.hint =
        i18n::tr("No peers yet. Few people may share this torrent, or a firewall, a VPN or the network "
                 "may be blocking BitTorrent.");
  else
    lines.hint = i18n::tr("This magnet link names no trackers and the DHT is off, so no peer can be found.");
  return lines;
}

// Returns before touching anything when adding is not allowed. On success the description is gone,
// so a second call yields no request.
std::optional<app::TorrentAddRequest> add_request(TorrentDialog& dialog, const fs::path& folder) {
  if (!can_add(dialog))
    return std::nullopt;
  app::TorrentAddRequest request;
  const auto& files = dialog.description->files;
  // Turns false only for a real file left out. With a, padding, b and both real files chosen,
  // request.files stays unset; with b unticked it becomes {0}.
  bool every = true;
  std::vector<std::uint64_t> chosen;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const bool selected = i < dialog.selection.size() && dialog.selection[i];
    if (selected)
      chosen.push_back(i);
    else if (!files[i].padding)
      every = false;
  }
  if (!every)
    request.files = std::move(chosen);
  // Must follow the loop, since `files` refers into the description being moved.
  request.torrent = std::move(*dialog.description);
  dialog.description.reset();
  request.folder = folder;
  request.category = model::Category{model::CategoryKind::torrents};
  request.start = dialog.start_now.value_or(true);
  request.from_magnet = dialog.is_magnet;
  request.in_order = dialog.in_order;
  // Started from its window, the download shows its progress window.
  request.quiet = false;
  return request;
}

// Advances by at most one question per call. An empty Finish keeps the window open, and the
// question stored in the dialog tells the next frame where to go on. The existing-files question
// is tested first because it is the later step: its yes leads straight to the request, while a yes
// to the folder question still goes through the file check.
Finish finish_dialog(TorrentDialog& dialog, Outcome outcome, Answer answer) {
  if (outcome == Outcome::cancelled) {
    dialog.folder_question.reset();
    dialog.existing_question.reset();
    return {Finish::Kind::close, std::nullopt};
  }
  const fs::path folder = model::resolve_against_profile(dialog.folder);
  if (dialog.existing_question) {
    if (answer == Answer::none)
      return {};
    dialog.existing_question.reset();
    if (answer == Answer::no)
      return {};
  } else {
    if (dialog.folder_question) {
      if (answer == Answer::none)
        return {};
      // Copied out because the reset destroys the prompt that holds it.
      const fs::path asked = dialog.folder_question->path;
      dialog.folder_question.reset();
      if (answer == Answer::no)
        return {};
      std::error_code ignored;
      fs::create_directories(asked, ignored);
    } else {
      // The confirming click is needed only here; once a question is open, its answer alone
      // carries the process on.
      if (outcome != Outcome::confirmed || !can_add(dialog))
        return {};
      std::error_code ec;
      // exists also returns false when the check itself fails, so that case asks too. An empty
      // path skips the question.
      if (!folder.empty() && !fs::exists(folder, ec)) {
        dialog.folder_question = dialogs::CreateFolderPrompt{folder, std::nullopt};
        return {};
      }
    }
    // A look-up started while the question was open has cleared the description, which is read
    // next.
    if (!dialog.description)
      return {};
    std::vector<fs::path> found = torrent::existing_files(*dialog.description, folder);
    if (!found.empty()) {
      dialog.existing_question = std::move(found);
      return {};
    }
  }
  // Checks can_add again, as the selection or folder may have changed while a question was open.
  auto request = add_request(dialog, folder);
  if (!request)
    return {};
  return {Finish::Kind::add, std::move(request)};
}

} // namespace tov::torrentdlg
