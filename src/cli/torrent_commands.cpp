/*
 * Makes, lists and downloads torrents inside the command's own process. Making one needs no
 * session: two blocking jobs build the bytes and save them. Listing and downloading share a path
 * that opens a session in a fresh temporary folder, turns the source into a magnet link or file
 * bytes, and waits for the metainfo. The value that comes back owns both session and folder, so a
 * download goes on in the same session, polling its state until it is complete, fails or reaches
 * --seconds. Destroying that value deletes the temporary folder.
 */
#include "cli/torrent_commands.hpp"

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "base/co_try.hpp"
#include "base/text_case.hpp"
#include "base/wait.hpp"
#include "base/white_space.hpp"
#include "cli/records.hpp"
#include "torrent/lab.hpp"
#include "torrent/metainfo.hpp"
#include "torrent/names.hpp"
#include "torrent/session.hpp"

namespace tov::cli {
namespace {

using CommandResult = std::expected<void, RunError>;

// The longest wait for a file list. `torrent-info` uses it as it is; --seconds can shorten it for
// `torrent-get`, never lengthen it.
constexpr std::chrono::seconds k_listing_limit{180};
// The download's state is looked at often, so that its end is seen at once;
// its progress is told once a second.
constexpr std::chrono::milliseconds k_state_poll{100};
constexpr std::chrono::seconds k_progress_interval{1};
// Indexed by the state's kind; the reader caps the index at 4, so a kind of 4 or above shows as
// "Error".
constexpr std::string_view k_phases[] = {"Checking", "Downloading", "Finished", "Paused", "Error"};

RunError torrent_failure(const torrent::TorrentError& error) {
  return RunError(error.message());
}

// The temporary folder and the session opened in it; the folder goes with
// the value, after the session.
struct TemporarySession {
  std::filesystem::path folder;
  std::shared_ptr<torrent::TorrentSession> session;
  TemporarySession() = default;
  // The destructor written below would suppress the implicit moves, so they are asked for by name.
  // Declaring them also rules out copies, which leaves one owner to delete the folder.
  TemporarySession(TemporarySession&&) = default;
  TemporarySession& operator=(TemporarySession&&) = default;
  ~TemporarySession() {
    // The session has to let go before its folder is deleted; left to the members' own
    // destruction, it would still be held while remove_all runs.
    session.reset();
    // A value that never got a folder has nothing to delete. The error_code overload reports a
    // failed removal without throwing a file system error out of the destructor.
    if (!folder.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  }
};

Task<std::expected<TemporarySession, RunError>> temporary_torrent_session() {
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error)
    co_return std::unexpected(RunError(error.message()));
  // mkdtemp replaces the six X's in place with a unique ending and creates the folder, so the
  // string must be writable and afterwards holds the real name.
  std::string pattern = (std::filesystem::absolute(base) / "tolvane-torrent-XXXXXX").string();
  // errno is read at once, before another library call can change it.
  if (!::mkdtemp(pattern.data()))
    co_return std::unexpected(RunError(std::error_code(errno, std::generic_category()).message()));
  TemporarySession made;
  // Set before the session is opened: if opening fails, the early return destroys `made`, and that
  // removes the folder.
  made.folder = pattern;
  torrent::SessionConfig config;
  config.folder = made.folder;
  // Test runs keep everything on the loopback: no DHT, LSD, UPnP or NAT-PMP.
  config.loopback = torrent::offscreen();
  if (config.loopback)
    config.dht = config.lsd = config.upnp = false;
  auto session = co_await torrent::TorrentSession::open(std::move(config));
  if (!session)
    co_return std::unexpected(torrent_failure(session.error()));
  made.session = std::move(*session);
  co_return made;
}

// Gives either a magnet link or the raw bytes of a torrent file, in one string type. The caller
// tells them apart by asking as_magnet again.
std::expected<std::string, RunError> torrent_source(const std::string& text) {
  if (std::optional<std::string> magnet = torrent::as_magnet(text))
    return *magnet;
  // A link of the magnet scheme that is no magnet link (no "?") is told
  // so, not looked for as a file of that name.
  const std::string_view trimmed = text::trim(text);
  // For example "Magnet:abc" matches on its first 7 characters whatever their case, and is refused
  // here before the file read below.
  if (trimmed.size() >= 7 && text::ascii_iequals(trimmed.substr(0, 7), "magnet:"))
    return std::unexpected(torrent_failure(torrent::TorrentErrorKind::not_a_torrent));
  auto bytes = torrent::read_torrent_file(text);
  if (!bytes)
    return std::unexpected(RunError(bytes.error().message()));
  return std::move(*bytes);
}

std::uint64_t saturated(double value) {
  // Written as a negated comparison so that NaN, which compares false with everything, also gives
  // 0.
  if (!(value > 0))
    return 0;
  // The largest 64-bit value has no exact double and rounds up to 2^64. The test is therefore >=,
  // since converting 2^64 itself to the integer type would be undefined.
  if (value >= static_cast<double>(std::numeric_limits<std::uint64_t>::max()))
    return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

// Keeps the session alive next to what it fetched, so that `torrent-get` can add the torrent to
// that same session instead of opening another.
struct Listed {
  TemporarySession own;
  torrent::FetchedMetainfo meta;
};

// The torrent's file list, waited for at most `limit`; a magnet link's
// wait is told at once (text mode), so that a silent swarm is not taken
// for a hung program. `ran_out` tells a wait that ended without the list.
Task<std::expected<Listed, RunError>> list_torrent(const std::string& source_text, bool json,
                                                   std::chrono::seconds limit = k_listing_limit,
                                                   bool* ran_out = nullptr) {
  CO_TRY_ASSIGN(TemporarySession own, co_await temporary_torrent_session());
  auto source = torrent_source(source_text);
  // The session is already open here; returning destroys `own`, which takes the temporary folder
  // along.
  if (!source)
    co_return std::unexpected(source.error());
  // Told on stderr, and not at all in JSON mode, so the result on the other stream stays free of
  // it.
  if (!json && torrent::as_magnet(*source))
    write_text(fmt::format("fetching the file list from peers (up to {} s)\u2026\n", limit.count()), stderr);
  auto meta = co_await own.session->fetch_metainfo(std::move(*source), limit, CancelToken());
  if (!meta) {
    // Set only on failure. It separates a wait that brought no metadata from the other errors,
    // which `torrent-get` must still report as failures.
    if (ran_out)
      *ran_out = meta.error().kind() == torrent::TorrentErrorKind::no_metadata;
    co_return std::unexpected(torrent_failure(meta.error()));
  }
  co_return Listed{std::move(own), std::move(*meta)};
}

// The trackers the session will not call, one line each: without them a
// torrent may find no peer, and the progress line alone would not say why.
void tell_left_out(const torrent::FetchedMetainfo& meta, bool json) {
  for (const torrent::LeftOutTracker& tracker : meta.left_out_trackers)
    if (json)
      write_json_line(JsonObject{
          {"address", tracker.address}, {"event", "tracker_left_out"}, {"reason", tracker.reason}});
    else
      write_text(fmt::format("tracker {} left out: {}\n", tracker.address, tracker.reason), stderr);
}

// The engine has ended when this returns: its threads are joined.
Task<void> stop_session(TemporarySession& own) {
  co_await own.session->stop();
}

} // namespace

Task<CommandResult> run_torrent_create(TorrentCreate create, bool json) {
  // Checked before the torrent is built, so an output that cannot be saved costs no work on the
  // content.
  if (auto refused = unsaveable_output(create.output))
    co_return std::unexpected(RunError(std::move(*refused)));
  // The job holds its own copy of the path and takes no reference into the command.
  auto make = [path = create.path] { return torrent::make_torrent(path); };
  auto made = co_await run_blocking(std::move(make));
  if (!made)
    co_return std::unexpected(torrent_failure(made.error()));
  // Only the bytes are moved into the job; the info hash in `made->second` stays behind for the
  // output below.
  auto write = [output = create.output, bytes = std::move(made->first)] {
    return i18n::save_atomic(output, bytes);
  };
  auto written = co_await run_blocking(std::move(write));
  if (!written)
    co_return std::unexpected(RunError(written.error().message()));
  if (json) {
    auto path = path_json(create.output);
    if (!path)
      co_return std::unexpected(RunError(path.error()));
    write_json_line(JsonObject{{"info_hash", made->second}, {"path", *path}});
  } else {
    write_text(fmt::format("{}  {}\n", made->second, create.output.string()));
  }
  co_return CommandResult{};
}

Task<CommandResult> run_torrent_info(TorrentInfo info, bool json) {
  CO_TRY_ASSIGN(Listed listed, co_await list_torrent(info.source, json));
  std::uint64_t total = 0;
  const std::vector<TorrentFileEntry>& files = listed.meta.files;
  // Padding entries are left out of the size: with files of 100 and 50 bytes and 28 bytes of
  // padding between them, the total is 150.
  for (const TorrentFileEntry& file : files)
    if (!file.padding)
      total += file.length;
  if (json) {
    write_json_line(JsonObject{{"files", torrent_files_json(files)},
                               {"info_hash", listed.meta.info_hash},
                               {"name", listed.meta.name},
                               {"size", total}});
  } else {
    std::string text = fmt::format("{}  {}  {} bytes\n", listed.meta.name, listed.meta.info_hash, total);
    // The number shown is the position in the full list, padding included. With padding at
    // position 1 the lines are numbered 0 and 2; the gap is intended to stay, as renumbering would
    // break the link to the list.
    for (std::size_t index = 0; index < files.size(); ++index)
      if (!files[index].padding)
        text += fmt::format("{:>4}  {:>14}  {}\n", index, files[index].length, files[index].path);
    write_text(text);
  }
  co_await stop_session(listed.own);
  co_return CommandResult{};
}

// The end of a run that --seconds stopped.
void tell_stopped(std::uint64_t have, std::uint64_t seconds, bool json) {
  if (json) {
    write_json_line(JsonObject{{"downloaded", have}, {"event", "stopped"}, {"seconds", seconds}});
  } else {
    // Ends the progress line, which was written with a carriage return and no line break.
    write_text("\n", stderr);
    write_text(fmt::format("stopped after {} s; {} bytes there\n", seconds, have));
  }
}

Task<CommandResult> run_torrent_get(TorrentGet get, bool json) {
  // --seconds holds from the start: the wait for a magnet link's file list
  // is part of the run.
  const auto run_started = std::chrono::steady_clock::now();
  // With --seconds 30 the list is waited for 30 s at most; with --seconds 600 the limit stays at
  // 180 s.
  const std::chrono::seconds listing_limit =
      get.seconds ? std::min<std::chrono::seconds>(k_listing_limit, std::chrono::seconds(*get.seconds))
                  : k_listing_limit;
  bool ran_out = false;
  auto fetched = co_await list_torrent(get.source, json, listing_limit, &ran_out);
  // Running out of time is a normal end when the user set a time, and an error otherwise. The time
  // told is measured, not copied from the option: with --seconds 600 the wait gives up after 180
  // s, and that is the figure to report.
  if (!fetched && get.seconds && ran_out) {
    tell_stopped(0,
                 static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                                std::chrono::steady_clock::now() - run_started)
                                                .count()),
                 json);
    co_return CommandResult{};
  }
  if (!fetched)
    co_return std::unexpected(std::move(fetched).error());
  Listed listed = std::move(*fetched);
  tell_left_out(listed.meta, json);
  // This check needs the file names, so it can come only after the listing. It must come before
  // add_torrent, which is where the output folder is first handed to the session.
  const std::vector<std::filesystem::path> there = torrent::existing_files(listed.meta, get.output);
  if (!there.empty() && !get.use_existing) {
    co_await stop_session(listed.own);
    co_return std::unexpected(RunError(fmt::format("files of the torrent are already there ({}, first: {}); "
                                                   "add --use-existing to use them, or choose another "
                                                   "folder with -o",
                                                   there.size(), there.front().string())));
  }
  const std::filesystem::path folder = torrent::content_folder(listed.meta, get.output);
  // The peers met while fetching the metainfo are handed on, so the download does not have to find
  // them again.
  std::vector<std::string> peers = listed.meta.seen_peers;
  for (std::string& peer : torrent::lab_peers())
    peers.push_back(std::move(peer));
  auto key = co_await listed.own.session->add_torrent(listed.meta.metainfo, folder, get.files,
                                                      std::move(peers), false);
  if (!key)
    co_return std::unexpected(torrent_failure(key.error()));
  // The clock is the one started before the listing. If the listing took longer than a second, the
  // first poll below already reports progress.
  const auto started = run_started;
  const auto elapsed = [&] {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count());
  };
  auto next_progress = started + k_progress_interval;
  // Each round sleeps, takes one snapshot of the state, reports it if due, and then tests for the
  // end in a fixed order: finished, error, time up.
  for (;;) {
    (void)co_await sleep(k_state_poll, CancelToken());
    auto state = listed.own.session->torrent_state(*key);
    if (!state)
      co_return std::unexpected(torrent_failure(state.error()));
    const auto now = std::chrono::steady_clock::now();
    // The run stops no sooner than its first progress report: a --seconds
    // of 0 still shows one, and the stop then tells at least a second.
    const bool stopping = get.seconds && elapsed() >= *get.seconds && now >= started + k_progress_interval;
    // Between two reports a round ends here. A finished, failed or stopping download passes
    // regardless of the interval, so a last progress report always precedes the end.
    if (now < next_progress && state->kind != torrent::k_seeding && !state->error && !stopping)
      continue;
    // Counted from now, not from the previous due time, so a late round is not followed by a burst
    // of reports.
    next_progress = now + k_progress_interval;
    const std::string_view phase = k_phases[std::min<std::size_t>(state->kind, 4)];
    // In text mode the carriage return rewrites one line on stderr, and the trailing spaces cover
    // what a longer earlier line left behind.
    if (json)
      write_json_line(JsonObject{{"downloaded", state->have},
                                 {"event", "progress"},
                                 {"peers", state->peers},
                                 {"peers_seen", state->known_peers},
                                 {"phase", phase},
                                 {"size", state->total},
                                 {"speed", saturated(state->down_speed)}});
    else
      write_text(fmt::format("\r{} {} / {}  {:.0f} KB/s  peers {}/{}      ", phase, state->have, state->total,
                             state->down_speed / 1024, state->peers, state->known_peers),
                 stderr);
    // Tested before `stopping`: a download that completes in the very round in which its time runs
    // out is told as done.
    if (state->kind == torrent::k_seeding) {
      if (json) {
        auto path = path_json(folder);
        if (!path)
          co_return std::unexpected(RunError(path.error()));
        write_json_line(JsonObject{{"event", "done"}, {"path", *path}, {"size", state->total}});
      } else {
        write_text("\n", stderr);
        write_text(fmt::format("saved in {}\n", folder.string()));
      }
      break;
    }
    if (state->error)
      co_return std::unexpected(RunError(*state->error));
    if (stopping) {
      // Paused before the session is stopped below. The byte count told afterwards comes from the
      // snapshot taken before the pause, while the seconds are measured anew and can exceed the
      // option's value.
      auto paused = co_await listed.own.session->pause_torrent(*key);
      if (!paused)
        co_return std::unexpected(torrent_failure(paused.error()));
      tell_stopped(state->have, elapsed(), json);
      break;
    }
  }
  co_await stop_session(listed.own);
  co_return CommandResult{};
}

} // namespace tov::cli
