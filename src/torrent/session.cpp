#include "torrent/session.hpp"

#include <algorithm>
#include <limits>
#include <mutex>
#include <set>
#include <shared_mutex>

#include <fmt/format.h>
#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/posix_disk_io.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include "base/log.hpp"
#include "engine/core/disk.hpp"
#include "i18n/save.hpp"
#include "platform/dirs.hpp"
#include "torrent/add_request.hpp"
#include "torrent/dht_state.hpp"
#include "torrent/engine_values.hpp"
#include "torrent/inbound.hpp"
#include "torrent/key.hpp"
#include "torrent/metainfo.hpp"
#include "torrent/peer_classes.hpp"
#include "torrent/session_impl.hpp"
#include "torrent/session_settings.hpp"
#include "torrent/torrent_status.hpp"

namespace tov::torrent {

std::int32_t engine_rate(std::optional<std::uint64_t> bytes_per_second) {
  if (!bytes_per_second || *bytes_per_second == 0)
    return 0;
  const std::uint64_t value = std::clamp<std::uint64_t>(*bytes_per_second, 16384, 4294967295u);
  // The engine's limits are signed 32-bit: a value past that would read as
  // negative, which it takes as unlimited.
  return static_cast<std::int32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

void TorrentSession::Impl::ask_pause(const lt::torrent_handle& handle) {
  handle.unset_flags(lt::torrent_flags::auto_managed);
  handle.pause(lt::torrent_handle::graceful_pause);
  handle.save_resume_data();
}

void TorrentSession::Impl::ask_resume(const lt::torrent_handle& handle) {
  handle.unset_flags(lt::torrent_flags::auto_managed);
  handle.resume();
}

TorrentResult<lt::torrent_handle> TorrentSession::Impl::find(std::string_view key) const {
  if (!session)
    return std::unexpected(TorrentErrorKind::not_in_list);
  auto parsed = parse_torrent_key(key);
  if (!parsed)
    return std::unexpected(parsed.error());
  std::string hash;
  if (const auto* bytes = std::get_if<InfoHash>(&*parsed)) {
    hash = hash_text(*bytes);
  } else {
    std::lock_guard lock(mutex);
    const auto it =
        std::ranges::find_if(entries, [&](const auto& e) { return e.second.id == std::get<0>(*parsed); });
    if (it == entries.end())
      return std::unexpected(TorrentErrorKind::not_in_list);
    hash = it->first;
  }
  {
    std::lock_guard lock(mutex);
    if (const auto it = entries.find(hash); it != entries.end() && it->second.handle.is_valid())
      return it->second.handle;
  }
  lt::sha1_hash sha;
  InfoHash raw = std::get<InfoHash>(*parse_torrent_key(hash));
  std::copy(raw.begin(), raw.end(), sha.begin());
  lt::torrent_handle handle = session->find_torrent(sha);
  if (!handle.is_valid())
    return std::unexpected(TorrentErrorKind::not_in_list);
  return handle;
}

std::optional<std::string> TorrentSession::Impl::key_hash(std::string_view key) const {
  auto parsed = parse_torrent_key(key);
  if (!parsed)
    return std::nullopt;
  if (const auto* bytes = std::get_if<InfoHash>(&*parsed))
    return hash_text(*bytes);
  std::lock_guard lock(mutex);
  for (const auto& [hash, entry] : entries)
    if (entry.id == std::get<0>(*parsed))
      return hash;
  return std::nullopt;
}

void TorrentSession::Impl::shut_down() {
  if (!session)
    return;
  request_resume_saves({}, true);
  {
    std::unique_lock lock(mutex);
    // The alert thread writes what comes back; the wait is bounded so that a
    // stuck disk cannot hold the program's end.
    saves_done.wait_for(lock, std::chrono::seconds(5), [&] { return pending_saves == 0; });
  }
  stopping = true;
  if (alert_thread.joinable())
    alert_thread.join();
  std::unique_lock engine(engine_mutex);
  session->pause();
  if (dht_on && !dht_file_stuck) {
    const lt::session_params state = session->session_state(lt::session::save_dht_state);
    if (auto saved = i18n::save_atomic(config.folder / "dht.json", dht_state_text(state.dht_state)); !saved)
      log::logger("tolvane::torrents")->warn("dht.json could not be written: {}", saved.error().message());
  }
  session.reset();
}

TorrentSession::TorrentSession(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TorrentSession::~TorrentSession() {
  try {
    impl_->shut_down();
  } catch (const std::exception&) {
  }
}

const SessionConfig& TorrentSession::config() const {
  return impl_->config;
}

std::uint64_t TorrentSession::blocked_peers() const {
  return impl_->blocked.load();
}

std::uint16_t TorrentSession::listen_port() const {
  std::shared_lock engine(impl_->engine_mutex);
  return impl_->session ? impl_->session->listen_port() : 0;
}

Task<TorrentResult<std::shared_ptr<TorrentSession>>> TorrentSession::open(SessionConfig config) {
  auto job = [config = std::move(config)]() -> TorrentResult<std::shared_ptr<TorrentSession>> {
    auto impl = std::make_unique<Impl>();
    impl->config = config;
    impl->persist = config.folder / "session";
    // Inside the private data folder, as private as it is: the session's
    // folders are the program's own, and one that lets others in (made
    // under a umask of 0, or unpacked from an archive) is made private.
    for (const std::filesystem::path& folder : {config.folder, impl->persist})
      if (auto made = platform::make_private_folder(folder); !made)
        return std::unexpected(TorrentError::text(made.error().message()));
    try {
      lt::session_params params(settings_for(config));
      // Plain reads and writes: the engine's default maps each file it
      // opens, and a mapped file's pages count as the program's own memory
      // (a 512 MiB torrent read as 550 MiB resident, 40 MiB with plain
      // I/O, at the same speed).
      params.disk_io_constructor = lt::posix_disk_io_constructor;
      if (!config.incoming)
        params.extensions.push_back(inbound_refusal());
      params.extensions.push_back(impl->stalls);
      std::error_code exists;
      if (config.blocklist && std::filesystem::exists(*config.blocklist, exists))
        params.ip_filter = blocklist_filter(*config.blocklist);
      impl->dht_on = params.settings.get_bool(lt::settings_pack::enable_dht);
      if (impl->dht_on)
        if (const std::optional<std::string> text = read_file(config.folder / "dht.json")) {
          if (auto state = read_dht_state(*text)) {
            params.dht_state = std::move(*state);
          } else {
            // Set aside, not overwritten by the next save.
            std::error_code moved;
            std::filesystem::rename(config.folder / "dht.json", config.folder / "dht.json.unreadable", moved);
            impl->dht_file_stuck = static_cast<bool>(moved);
            if (moved)
              log::logger("tolvane::torrents")
                  ->warn("dht.json could not be read nor set aside: {}", moved.message());
            else
              log::logger("tolvane::torrents")->warn("dht.json could not be read; set aside");
          }
        }
      // NOTE: a DHT that starts with the session starts before its
      // listening sockets and loses the kept state (their node ids and the
      // nodes to ask first); turned on once the session has its sockets,
      // it starts from it.
      params.settings.set_bool(lt::settings_pack::enable_dht, false);
      impl->session = std::make_unique<lt::session>(std::move(params));
      hold_every_peer_to_the_limits(*impl->session);
      if (impl->dht_on) {
        lt::settings_pack dht;
        dht.set_bool(lt::settings_pack::enable_dht, true);
        impl->session->apply_settings(std::move(dht));
      }
    } catch (const std::system_error& error) {
      return std::unexpected(TorrentError::text(error.code().message()));
    } catch (const std::exception& error) {
      return std::unexpected(TorrentError::text(error.what()));
    }
    impl->restore();
    Impl* raw = impl.get();
    auto alerts = start_thread({.name = {}, .stack_bytes = k_default_stack}, [raw] { raw->run_alerts(); });
    if (!alerts)
      // Nothing the session does would be seen without it: no session.
      return std::unexpected(TorrentError::text(
          fmt::format("the session's alert thread could not start: {}", alerts.error().message())));
    impl->alert_thread = std::move(*alerts);
    return std::shared_ptr<TorrentSession>(new TorrentSession(std::move(impl)));
  };
  co_return co_await run_blocking(std::move(job));
}

namespace {

// Records whether the torrent `hash` is to rest: one checking its files
// pauses when the check ends. False when the entry is not there.
bool record_wish(std::map<std::string, Entry>& entries, const std::string& hash, bool paused, bool checking) {
  const auto it = entries.find(hash);
  if (it == entries.end())
    return false;
  it->second.paused = paused;
  it->second.pause_pending = paused && checking;
  it->second.pending_since = std::chrono::steady_clock::now();
  return true;
}

bool checking_files(const lt::torrent_handle& handle) {
  const lt::torrent_status status = handle.status({});
  return status.state == lt::torrent_status::checking_files ||
         status.state == lt::torrent_status::checking_resume_data;
}

} // namespace

Task<TorrentResult<std::string>> TorrentSession::add_torrent(std::string bytes, std::filesystem::path folder,
                                                             std::optional<std::vector<std::uint64_t>> files,
                                                             std::vector<std::string> peers, bool paused) {
  // Refused before anything is written when the drive cannot take what is
  // still missing, as a download over HTTP is.
  auto measure = [&bytes, &folder, &files] { return missing_bytes(bytes, folder, files); };
  const std::uint64_t missing = co_await run_blocking(std::move(measure));
  if (missing > 0) {
    std::filesystem::path asked = folder;
    if (const std::optional<disk::DiskInfo> drive = co_await disk::disk_info(std::move(asked)))
      if (auto room = disk::check_room_in(folder, *drive, missing); !room)
        co_return std::unexpected(TorrentError::text(room.error().message()));
  }
  Impl* impl = impl_.get();
  auto job = [impl, bytes = std::move(bytes), folder = std::move(folder), files = std::move(files),
              peers = std::move(peers), paused]() -> TorrentResult<std::string> {
    auto prepared = prepare(bytes, folder, files, paused, impl->proxy());
    if (!prepared)
      return std::unexpected(prepared.error());
    for (const std::string& peer : peers)
      if (const std::optional<lt::tcp::endpoint> endpoint = peer_endpoint(peer))
        prepared->params.peers.push_back(*endpoint);
    const std::string hash = prepared->hash;
    {
      std::lock_guard lock(impl->mutex);
      if (auto listed = impl->listing_peers.find(hash); listed != impl->listing_peers.end())
        prepared->params.peers.insert(prepared->params.peers.end(), listed->second.begin(),
                                      listed->second.end());
    }
    lt::torrent_handle handle;
    bool listed = false;
    bool checking = false;
    bool wished = false; // the entry holds the add's wish
    std::lock_guard adding(impl->add_mutex);
    std::shared_lock engine(impl->engine_mutex);
    if (!impl->session)
      return std::unexpected(TorrentErrorKind::not_in_list);
    try {
      lt::error_code ec;
      // A torrent already in the session keeps its choice of files.
      listed = impl->session->find_torrent(prepared->params.ti->info_hashes().get_best()).is_valid();
      const std::vector<lt::download_priority_t> priorities = prepared->params.file_priorities;
      handle = impl->session->add_torrent(std::move(prepared->params), ec);
      if (ec)
        return std::unexpected(TorrentError::text(ec.message()));
      if (!listed)
        repeat_file_choice(handle, priorities);
      else
        checking = checking_files(handle);
      // A torrent that was already in the session ignores the request's
      // peers: they are asked to connect again.
      for (const std::string& peer : peers)
        if (const std::optional<lt::tcp::endpoint> endpoint = peer_endpoint(peer))
          handle.connect_peer(*endpoint);
      const std::string answered = best_hash(handle.info_hashes());
      if (answered != hash)
        return std::unexpected(TorrentError::text(
            fmt::format("the session answered with another torrent ({}) for {}", answered, hash)));
      // The engine answers an add of a torrent it holds already with that
      // torrent as it is, paused or not: the add's own wish is carried out,
      // so that the record says what the engine does. A torrent checking its
      // files pauses once the check ends, as a pause of the session's own
      // does.
      if (listed) {
        std::lock_guard lock(impl->mutex);
        if (!paused)
          Impl::ask_resume(handle);
        else if (!checking)
          Impl::ask_pause(handle);
        wished = record_wish(impl->entries, hash, paused, checking);
      }
    } catch (const std::system_error& error) {
      return std::unexpected(TorrentError::text(error.code().message()));
    }
    {
      std::lock_guard files_lock(impl->files_mutex);
      (void)i18n::save_atomic(impl->persist / (hash + ".torrent"), bytes);
    }
    TorrentState first;
    try {
      first = state_of(handle.status());
    } catch (const std::exception&) {
    }
    {
      std::lock_guard lock(impl->mutex);
      Entry& entry = impl->entries[hash];
      if (entry.id == 0)
        entry.id = impl->next_id++;
      if (!wished)
        (void)record_wish(impl->entries, hash, paused, checking);
      entry.output_folder = folder.string();
      entry.only_files = files;
      entry.trackers = prepared->trackers;
      entry.refused = prepared->refused;
      entry.engine_index = prepared->engine_index;
      entry.file_size = prepared->file_size;
      entry.files = prepared->files;
      entry.handle = handle;
      entry.limits_set.reset();
      entry.file_done_due = true;
      for (const std::string& peer : peers)
        if (const std::optional<lt::tcp::endpoint> endpoint = peer_endpoint(peer))
          remember(entry.peers, *endpoint);
      if (auto listed = impl->listing_peers.find(hash); listed != impl->listing_peers.end()) {
        for (const lt::tcp::endpoint& peer : listed->second)
          remember(entry.peers, peer);
        impl->listing_peers.erase(listed);
      }
      to_chosen_files(first, entry.file_size, entry.only_files);
      impl->states[hash] = first;
    }
    impl->write_session_file();
    return hash;
  };
  co_return co_await run_blocking(std::move(job));
}

namespace {

// Runs `work` on the blocking pool with the engine held shared and the
// torrent that `key` names found: what every door that acts on one torrent
// does first.
template <class Work> Task<TorrentResult<void>> on_torrent(auto* impl, std::string key, Work work) {
  auto job = [impl, key = std::move(key), work = std::move(work)]() -> TorrentResult<void> {
    std::shared_lock engine(impl->engine_mutex);
    auto handle = impl->find(key);
    if (!handle)
      return std::unexpected(handle.error());
    return work(*handle);
  };
  co_return co_await run_blocking(std::move(job));
}

} // namespace

Task<TorrentResult<void>> TorrentSession::pause_torrent(std::string key) {
  Impl* impl = impl_.get();
  auto work = [impl](const lt::torrent_handle& handle) -> TorrentResult<void> {
    std::vector<lt::tcp::endpoint> connected;
    bool checking = false;
    try {
      checking = checking_files(handle);
      if (!checking) {
        std::vector<lt::peer_info> peers;
        handle.get_peer_info(peers);
        for (const lt::peer_info& peer : peers)
          connected.push_back(peer.ip);
      }
    } catch (const std::system_error& error) {
      return std::unexpected(TorrentError::text(error.code().message()));
    }
    {
      std::lock_guard lock(impl->mutex);
      if (!checking)
        try {
          Impl::ask_pause(handle);
        } catch (const std::system_error& error) {
          return std::unexpected(TorrentError::text(error.code().message()));
        }
      const std::string hash = best_hash(handle.info_hashes());
      if (auto it = impl->entries.find(hash); it != impl->entries.end()) {
        // A torrent still checking its files finishes the check first and
        // pauses when the engine says it is done.
        it->second.paused = true;
        it->second.pause_pending = checking;
        it->second.pending_since = std::chrono::steady_clock::now();
        for (const lt::tcp::endpoint& peer : connected)
          remember(it->second.peers, peer);
      }
      if (auto it = impl->states.find(hash); it != impl->states.end() && !checking)
        it->second.kind = k_paused;
    }
    impl->write_session_file();
    return {};
  };
  return on_torrent(impl_.get(), std::move(key), std::move(work));
}

Task<TorrentResult<void>> TorrentSession::resume_torrent(std::string key) {
  Impl* impl = impl_.get();
  auto work = [impl](const lt::torrent_handle& handle) -> TorrentResult<void> {
    std::vector<lt::tcp::endpoint> peers;
    bool fresh = false;
    {
      std::lock_guard lock(impl->mutex);
      try {
        Impl::ask_resume(handle);
      } catch (const std::system_error& error) {
        return std::unexpected(TorrentError::text(error.code().message()));
      }
      const std::string hash = best_hash(handle.info_hashes());
      if (auto it = impl->entries.find(hash); it != impl->entries.end()) {
        it->second.paused = false;
        it->second.pause_pending = false; // a deferred pause is called off
        peers = it->second.peers;
      }
      // Until the alert thread's next picture, a resumed torrent does not
      // read as paused (its caller would take it for stopped again).
      if (auto it = impl->states.find(hash); it != impl->states.end()) {
        fresh = it->second.known_peers <= peers.size();
        if (it->second.kind == k_paused)
          it->second.kind = k_checking;
      }
    }
    // The peers of before the pause are called at once; the alert thread
    // calls them again while the torrent finds none.
    Impl::call_peers(handle, peers, fresh);
    impl->write_session_file();
    return {};
  };
  return on_torrent(impl_.get(), std::move(key), std::move(work));
}

Task<TorrentResult<void>> TorrentSession::remove_torrent(std::string key, bool delete_files) {
  Impl* impl = impl_.get();
  auto work = [impl, delete_files](const lt::torrent_handle& handle) -> TorrentResult<void> {
    const std::string hash = best_hash(handle.info_hashes());
    {
      std::lock_guard files(impl->files_mutex);
      {
        // Taken out by another removal meanwhile: that one decides what
        // happens to the files, so this one says it found nothing.
        std::lock_guard lock(impl->mutex);
        if (impl->entries.erase(hash) == 0)
          return std::unexpected(TorrentErrorKind::not_in_list);
        impl->states.erase(hash);
      }
      std::error_code ignored;
      std::filesystem::remove(impl->persist / (hash + ".torrent"), ignored);
      std::filesystem::remove(impl->persist / (hash + ".bitv"), ignored);
    }
    try {
      impl->session->remove_torrent(handle, delete_files ? lt::session::delete_files : lt::remove_flags_t{});
    } catch (const std::system_error&) {
      // The engine dropped it meanwhile; the list no longer holds it either.
    }
    impl->write_session_file();
    return {};
  };
  return on_torrent(impl_.get(), std::move(key), std::move(work));
}

Task<void> TorrentSession::stop() {
  Impl* impl = impl_.get();
  auto job = [impl] { impl->shut_down(); };
  co_await run_blocking(std::move(job));
}

TorrentResult<TorrentState> TorrentSession::torrent_state(std::string_view key) const {
  const std::optional<std::string> hash = impl_->key_hash(key);
  if (!hash)
    return std::unexpected(TorrentErrorKind::not_in_list);
  TorrentState state;
  bool pause_asked = false;
  {
    std::lock_guard lock(impl_->mutex);
    const auto it = impl_->states.find(*hash);
    if (it == impl_->states.end())
      return std::unexpected(TorrentErrorKind::not_in_list);
    state = it->second;
    const auto entry = impl_->entries.find(*hash);
    pause_asked = entry != impl_->entries.end() && entry->second.paused && entry->second.pause_pending &&
                  !entry->second.awaiting_check;
  }
  // A torrent asked to pause while it checks finishes its check first; one
  // whose check has stood still for 5 s reads as paused meanwhile. A check
  // asked for but not yet begun has not stood still: its figures are the
  // ones of before it.
  if (!state.checking())
    impl_->activity.forget(*hash);
  else if (pause_asked && impl_->activity.stalled(*hash, state.have))
    state.kind = k_paused;
  zero_unless_live(state);
  return state;
}

namespace {

// What `read` takes from the entry the key names, under the session's lock.
template <class Read>
auto read_entry(auto& impl, std::string_view key, Read read)
    -> TorrentResult<std::decay_t<decltype(read(impl.entries.begin()->second))>> {
  const std::optional<std::string> hash = impl.key_hash(key);
  if (!hash)
    return std::unexpected(TorrentErrorKind::not_in_list);
  std::lock_guard lock(impl.mutex);
  const auto it = impl.entries.find(*hash);
  if (it == impl.entries.end())
    return std::unexpected(TorrentErrorKind::not_in_list);
  return read(it->second);
}

} // namespace

TorrentResult<std::vector<TorrentFileEntry>> TorrentSession::torrent_files(std::string_view key) const {
  auto files = read_entry(*impl_, key, [](const Entry& entry) { return entry.files; });
  if (files && files->empty())
    return std::unexpected(TorrentError::text("torrent is not resolved"));
  return files;
}

TorrentResult<std::vector<std::uint64_t>> TorrentSession::file_progress(std::string_view key) const {
  return read_entry(*impl_, key, [](const Entry& entry) { return entry.file_done; });
}

TorrentResult<TorrentDetail> TorrentSession::torrent_detail(std::string_view key) const {
  return read_entry(*impl_, key, [](Entry& entry) {
    entry.detail_asked = std::chrono::steady_clock::now();
    return entry.detail;
  });
}

bool TorrentSession::has_torrent(std::string_view key) const {
  const std::optional<std::string> hash = impl_->key_hash(key);
  if (!hash)
    return false;
  std::lock_guard lock(impl_->mutex);
  return impl_->entries.contains(*hash);
}

std::vector<std::string> TorrentSession::torrent_keys() const {
  std::lock_guard lock(impl_->mutex);
  std::vector<std::string> keys;
  for (const auto& [hash, entry] : impl_->entries)
    keys.push_back(hash);
  return keys;
}

// A limit the engine already has is not given again: the upkeep sets the
// limits every pass, and each setting costs the engine's thread a round.
void TorrentSession::set_download_limit(std::optional<std::uint64_t> bytes_per_second) {
  const std::int32_t rate = engine_rate(bytes_per_second);
  {
    std::lock_guard lock(impl_->mutex);
    if (std::exchange(impl_->download_rate_set, rate) == rate)
      return;
  }
  lt::settings_pack pack;
  pack.set_int(lt::settings_pack::download_rate_limit, rate);
  std::shared_lock engine(impl_->engine_mutex);
  if (impl_->session)
    impl_->session->apply_settings(std::move(pack));
}

void TorrentSession::set_upload_limit(std::optional<std::uint64_t> bytes_per_second) {
  const std::int32_t rate = engine_rate(bytes_per_second);
  {
    std::lock_guard lock(impl_->mutex);
    if (std::exchange(impl_->upload_rate_set, rate) == rate)
      return;
  }
  lt::settings_pack pack;
  pack.set_int(lt::settings_pack::upload_rate_limit, rate);
  std::shared_lock engine(impl_->engine_mutex);
  if (impl_->session)
    impl_->session->apply_settings(std::move(pack));
}

TorrentResult<void> TorrentSession::set_torrent_limits(std::string_view key,
                                                       std::optional<std::uint64_t> download,
                                                       std::optional<std::uint64_t> upload) {
  std::shared_lock engine(impl_->engine_mutex);
  auto handle = impl_->find(key);
  if (!handle)
    return std::unexpected(handle.error());
  const std::pair<std::int32_t, std::int32_t> rates{engine_rate(download), engine_rate(upload)};
  {
    std::lock_guard lock(impl_->mutex);
    const auto entry = impl_->entries.find(best_hash(handle->info_hashes()));
    if (entry != impl_->entries.end() && std::exchange(entry->second.limits_set, rates) == rates)
      return {};
  }
  try {
    handle->set_download_limit(rates.first);
    handle->set_upload_limit(rates.second);
  } catch (const std::system_error& error) {
    return std::unexpected(TorrentError::text(error.code().message()));
  }
  return {};
}

TorrentResult<void> TorrentSession::connect_peers(std::string_view key,
                                                  const std::vector<std::string>& peers) {
  std::shared_lock engine(impl_->engine_mutex);
  auto handle = impl_->find(key);
  if (!handle)
    return std::unexpected(handle.error());
  {
    std::lock_guard lock(impl_->mutex);
    if (auto it = impl_->entries.find(best_hash(handle->info_hashes())); it != impl_->entries.end())
      for (const std::string& peer : peers)
        if (const std::optional<lt::tcp::endpoint> endpoint = peer_endpoint(peer))
          remember(it->second.peers, *endpoint);
  }
  try {
    for (const std::string& peer : peers)
      if (const std::optional<lt::tcp::endpoint> endpoint = peer_endpoint(peer))
        handle->connect_peer(*endpoint);
  } catch (const std::system_error& error) {
    return std::unexpected(TorrentError::text(error.code().message()));
  }
  return {};
}

namespace {

// The web seeds (BEP 19 addresses and BEP 17 HTTP seeds) of the new bytes
// replace the torrent's own, as its trackers do.
void take_web_seeds(const lt::torrent_handle& handle, const lt::torrent_info& info) {
  std::set<std::string> url_seeds;
  std::set<std::string> http_seeds;
  for (const lt::web_seed_entry& seed : info.web_seeds())
    (seed.type == lt::web_seed_entry::url_seed ? url_seeds : http_seeds).insert(seed.url);
  for (const std::string& url : handle.url_seeds())
    if (!url_seeds.contains(url))
      handle.remove_url_seed(url);
  for (const std::string& url : handle.http_seeds())
    if (!http_seeds.contains(url))
      handle.remove_http_seed(url);
  for (const std::string& url : url_seeds)
    handle.add_url_seed(url);
  for (const std::string& url : http_seeds)
    handle.add_http_seed(url);
}

} // namespace

Task<TorrentResult<void>> TorrentSession::replace_metainfo(std::string key, std::string bytes, bool recheck) {
  Impl* impl = impl_.get();
  auto job = [impl, key = std::move(key), bytes = std::move(bytes), recheck]() -> TorrentResult<void> {
    if (auto checked = read_metainfo(bytes); !checked)
      return std::unexpected(checked.error());
    std::shared_lock engine(impl->engine_mutex);
    auto handle = impl->find(key);
    if (!handle)
      return std::unexpected(handle.error());
    std::string hash;
    {
      std::lock_guard lock(impl->mutex);
      hash = best_hash(handle->info_hashes());
      const auto it = impl->entries.find(hash);
      if (it == impl->entries.end())
        return std::unexpected(TorrentErrorKind::not_in_list);
    }
    std::string folder;
    std::optional<std::vector<std::uint64_t>> files;
    {
      std::lock_guard lock(impl->mutex);
      folder = impl->entries[hash].output_folder;
      files = impl->entries[hash].only_files;
    }
    auto prepared = prepare(bytes, folder, files, false, impl->proxy());
    if (!prepared)
      return std::unexpected(prepared.error());
    // New bytes of the same torrent differ outside its info dictionary (the
    // trackers): the engine takes them in place, keeping its piece state.
    if (prepared->hash != hash)
      return std::unexpected(TorrentError::text(
          fmt::format("the session answered with another torrent ({}) for {}", prepared->hash, hash)));
    if (recheck) {
      std::lock_guard lock(impl->mutex);
      if (auto it = impl->entries.find(hash); it != impl->entries.end()) {
        it->second.awaiting_check = true;
        it->second.check_asked = std::chrono::steady_clock::now();
      }
    }
    try {
      std::vector<lt::announce_entry> trackers;
      for (const lt::announce_entry& tracker : prepared->params.ti->trackers())
        trackers.push_back(tracker);
      handle->replace_trackers(trackers);
      take_web_seeds(*handle, *prepared->params.ti);
      if (recheck) {
        std::lock_guard files_lock(impl->files_mutex);
        std::error_code ignored;
        std::filesystem::remove(impl->persist / (hash + ".bitv"), ignored);
        handle->force_recheck();
      } else if (!trackers.empty()) {
        handle->force_reannounce();
      }
    } catch (const std::system_error& error) {
      return std::unexpected(TorrentError::text(error.code().message()));
    }
    {
      std::lock_guard files_lock(impl->files_mutex);
      (void)i18n::save_atomic(impl->persist / (hash + ".torrent"), bytes);
    }
    {
      std::lock_guard lock(impl->mutex);
      if (auto it = impl->entries.find(hash); it != impl->entries.end()) {
        it->second.trackers = prepared->trackers;
        it->second.refused = prepared->refused;
        if (recheck && it->second.paused) {
          it->second.pause_pending = true; // the check runs, then it rests again
          it->second.pending_since = std::chrono::steady_clock::now();
        }
      }
      if (auto it = impl->states.find(hash); it != impl->states.end() && recheck)
        it->second.kind = k_checking;
    }
    if (recheck) {
      // A paused torrent checks only once it runs; it pauses again when the
      // check ends.
      std::lock_guard lock(impl->mutex);
      if (impl->entries[hash].paused)
        try {
          Impl::ask_resume(*handle);
        } catch (const std::system_error&) {
        }
    }
    impl->write_session_file();
    return {};
  };
  co_return co_await run_blocking(std::move(job));
}

Task<TorrentResult<void>> TorrentSession::check_paused(std::string key) {
  Impl* impl = impl_.get();
  auto work = [impl](const lt::torrent_handle& handle) -> TorrentResult<void> {
    const std::string hash = best_hash(handle.info_hashes());
    {
      std::lock_guard lock(impl->mutex);
      const auto it = impl->entries.find(hash);
      if (it == impl->entries.end())
        return std::unexpected(TorrentErrorKind::not_in_list);
      if (!it->second.paused)
        return {};
      // The engine checks only a running torrent: it runs until the check
      // ends, then pauses again (the alert thread sees to it).
      const auto now = std::chrono::steady_clock::now();
      it->second.awaiting_check = true;
      it->second.check_asked = now;
      it->second.pause_pending = true;
      it->second.pending_since = now;
      if (auto state = impl->states.find(hash); state != impl->states.end())
        state->second.kind = k_checking;
      try {
        Impl::ask_resume(handle);
      } catch (const std::system_error& error) {
        return std::unexpected(TorrentError::text(error.code().message()));
      }
    }
    return {};
  };
  return on_torrent(impl_.get(), std::move(key), std::move(work));
}

Task<TorrentResult<void>> TorrentSession::reannounce(std::string key) {
  auto work = [](const lt::torrent_handle& handle) -> TorrentResult<void> {
    try {
      const lt::torrent_status status = handle.status({});
      // Only a live torrent asks; a paused or checking one is left alone.
      if (!(status.flags & lt::torrent_flags::paused) && !status.errc &&
          status.state != lt::torrent_status::checking_files &&
          status.state != lt::torrent_status::checking_resume_data)
        handle.force_reannounce();
    } catch (const std::system_error& error) {
      return std::unexpected(TorrentError::text(error.code().message()));
    }
    return {};
  };
  return on_torrent(impl_.get(), std::move(key), std::move(work));
}

Task<TorrentResult<void>> TorrentSession::set_piece_order(std::string key, std::uint8_t mode) {
  auto work = [mode](const lt::torrent_handle& handle) -> TorrentResult<void> {
    try {
      if (mode == 2)
        handle.unset_flags(lt::torrent_flags::sequential_download);
      else
        handle.set_flags(lt::torrent_flags::sequential_download);
      const std::shared_ptr<const lt::torrent_info> info = handle.torrent_file();
      if (mode == 1 && info) {
        const lt::file_storage& storage = info->files();
        const std::vector<lt::download_priority_t> files = handle.get_file_priorities();
        for (const lt::file_index_t index : storage.file_range()) {
          const auto at = static_cast<std::size_t>(static_cast<int>(index));
          if (storage.pad_file_at(index) || storage.file_size(index) == 0 ||
              (at < files.size() && files[at] == lt::dont_download))
            continue;
          const lt::peer_request first = storage.map_file(index, 0, 1);
          const lt::peer_request last = storage.map_file(index, storage.file_size(index) - 1, 1);
          handle.piece_priority(first.piece, lt::top_priority);
          handle.piece_priority(last.piece, lt::top_priority);
        }
      }
    } catch (const std::system_error& error) {
      return std::unexpected(TorrentError::text(error.code().message()));
    }
    return {};
  };
  return on_torrent(impl_.get(), std::move(key), std::move(work));
}

Task<TorrentResult<void>> TorrentSession::choose_files(std::string key, std::vector<std::uint64_t> files) {
  Impl* impl = impl_.get();
  auto work = [impl, files = std::move(files)](const lt::torrent_handle& handle) -> TorrentResult<void> {
    std::string hash;
    std::vector<lt::file_index_t> engine_index;
    {
      std::lock_guard lock(impl->mutex);
      hash = best_hash(handle.info_hashes());
      if (auto it = impl->entries.find(hash); it != impl->entries.end())
        engine_index = it->second.engine_index;
    }
    try {
      const std::shared_ptr<const lt::torrent_info> info = handle.torrent_file();
      if (!info)
        return std::unexpected(TorrentError::text("torrent is not resolved"));
      auto priorities = priorities_for(engine_index, info->num_files(), files);
      if (!priorities)
        return std::unexpected(TorrentError::text(std::move(priorities.error())));
      // The choice is known before the engine reports having taken it, and
      // the torrent's bytes follow it at once (in proportion, until the
      // engine's next word gives them exactly).
      {
        std::lock_guard lock(impl->mutex);
        if (auto it = impl->entries.find(hash); it != impl->entries.end()) {
          it->second.only_files = files;
          if (auto known = impl->states.find(hash); known != impl->states.end())
            to_chosen_files(known->second, it->second.file_size, it->second.only_files);
        }
      }
      handle.prioritize_files(*priorities);
      handle.save_resume_data();
    } catch (const std::system_error& error) {
      return std::unexpected(TorrentError::text(error.code().message()));
    }
    impl->write_session_file();
    return {};
  };
  return on_torrent(impl_.get(), std::move(key), std::move(work));
}

TorrentResult<std::pair<std::string, std::string>> make_torrent(const std::filesystem::path& path) {
  if (path.filename().empty())
    return std::unexpected(TorrentError::text(fmt::format("cannot determine basename of {}", path.string())));
  try {
    const std::filesystem::path absolute = std::filesystem::absolute(path);
    lt::file_storage storage;
    lt::add_files(storage, absolute.string());
    if (storage.num_files() == 0)
      return std::unexpected(TorrentError::text(fmt::format("no files to share in {}", path.string())));
    constexpr int k_piece_size = 2 * 1024 * 1024;
    lt::create_torrent maker(storage, k_piece_size, lt::create_torrent::v1_only);
    maker.set_creator("Tolvane/0.5");
    lt::error_code ec;
    lt::set_piece_hashes(maker, absolute.parent_path().string(), ec);
    if (ec)
      return std::unexpected(TorrentError::text(ec.message()));
    std::string bytes;
    lt::bencode(std::back_inserter(bytes), maker.generate());
    lt::torrent_info info(lt::span<char const>(bytes.data(), static_cast<long>(bytes.size())), ec,
                          lt::from_span);
    if (ec)
      return std::unexpected(TorrentError::text(ec.message()));
    return std::pair{std::move(bytes), hex_of(info.info_hashes().v1)};
  } catch (const std::system_error& error) {
    return std::unexpected(TorrentError::text(error.code().message()));
  } catch (const std::exception& error) {
    return std::unexpected(TorrentError::text(error.what()));
  }
}

} // namespace tov::torrent
