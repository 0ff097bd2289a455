/*
 * Turns a magnet link or the bytes of a .torrent into one result: metainfo bytes, hash, name, file
 * list and the trackers left out. A magnet link is added to the engine until its metadata arrives
 * or the wait ends, and the metadata is then wrapped as .torrent bytes; a .torrent is parsed
 * directly. Both ways meet in one check of the names, which supplies the name and files. Engine
 * calls go through run_blocking and hold the engine mutex shared, while the maps of waiters,
 * searches and peers are changed under the other mutex.
 */
#include <algorithm>

#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include "torrent/add_request.hpp"
#include "torrent/announce.hpp"
#include "torrent/engine_values.hpp"
#include "torrent/magnet.hpp"
#include "torrent/metainfo.hpp"
#include "torrent/names.hpp"
#include "torrent/session_impl.hpp"

namespace tov::torrent {

// `limit` and `token` matter only for a magnet link; a .torrent is answered without waiting.
// `search` may be null; otherwise its counts are refreshed in every round of the wait.
Task<TorrentResult<FetchedMetainfo>> TorrentSession::fetch_metainfo(std::string source,
                                                                    std::chrono::seconds limit,
                                                                    CancelToken token,
                                                                    std::shared_ptr<PeerSearch> search) {
  FetchedMetainfo meta;
  std::shared_ptr<const lt::torrent_info> info;
  // A magnet link's trackers stay with the torrent it becomes, those that
  // are refused too: the torrent's add refuses and tells them again, as for
  // a .torrent that names them.
  std::vector<std::string> link_trackers;
  if (const std::optional<std::string> magnet = as_magnet(source)) {
    lt::error_code ec;
    // The scheme in any letter case is a magnet link; the engine reads only
    // the lower-case one.
    std::string link = "magnet:?" + magnet->substr(8);
    if (!magnet_names_valid_hashes(link))
      co_return std::unexpected(TorrentErrorKind::not_a_torrent);
    lt::add_torrent_params params = lt::parse_magnet_uri(link, ec);
    if (ec || (!params.info_hashes.has_v1() && !params.info_hashes.has_v2()))
      co_return std::unexpected(TorrentErrorKind::not_a_torrent);
    link_trackers = magnet_trackers(link);
    // Taken before the next statement erases the unusable trackers from the parameters.
    meta.left_out_trackers = left_out(params.trackers, impl_->proxy());
    std::erase_if(params.trackers,
                  [&](const std::string& url) { return !is_usable_tracker(url, impl_->proxy()); });
    // Tiers pair with trackers by position: with A, B, C in tiers 0, 1, 2 and B erased, C would
    // get tier 1. Without tiers the engine puts them all in tier 0.
    params.tracker_tiers.clear();
    std::erase_if(params.url_seeds, [](const std::string& url) { return !is_usable_web_seed(url); });
    params.save_path = (impl_->config.folder / "unsorted").string();
    // Only the metadata is wanted: no piece of any file is ever asked for.
    params.flags |= lt::torrent_flags::default_dont_download;
    // Left paused or auto-managed, the torrent could sit in the engine's queue while the limit
    // runs out.
    params.flags &= ~(lt::torrent_flags::auto_managed | lt::torrent_flags::paused);
    const std::string hash = best_hash(params.info_hashes);
    for (const lt::tcp::endpoint& peer : params.peers)
      meta.seen_peers.push_back(endpoint_text(peer));
    meta.named_peers = meta.seen_peers;
    if (search) {
      // The link's usable trackers, each once.
      search->trackers = static_cast<std::uint64_t>(
          std::ranges::count_if(magnet_trackers(link), [&](const std::string& url) {
            return is_usable_tracker(url, impl_->proxy());
          }));
      search->dht_on = impl_->dht_on;
      // Works on a copy, so the order in `params` stays. Peers A, B, A sort to A, A, B; unique
      // leaves A, B in front of the tail it returns, so the distance to that tail is 2.
      std::vector<lt::tcp::endpoint> named = params.peers;
      std::ranges::sort(named);
      search->from_link =
          static_cast<std::uint64_t>(std::distance(named.begin(), std::ranges::unique(named).begin()));
    }
    auto waiter = std::make_shared<Wakeup>();
    // Ends the listing on every way out of the magnet branch, early co_returns included. A copy
    // would end it twice.
    struct Listing {
      Impl& impl;
      explicit Listing(Impl& of) : impl(of) { impl.listing_begins(); }
      ~Listing() { impl.listing_ends(); }
      Listing(const Listing&) = delete;
      Listing& operator=(const Listing&) = delete;
    };
    const Listing listing(*impl_);
    {
      // Registered before the add, so a wake-up for this hash can find its waiter from the start.
      // The block releases the mutex before the co_await below.
      std::lock_guard lock(impl_->mutex);
      impl_->metadata_waiters[hash] = waiter;
      if (search)
        impl_->searches[hash] = search;
    }
    Impl* impl = impl_.get();
    // `already` tells whether the engine had the torrent before this fetch, which must then leave
    // it there. With `error` set the handle is empty.
    struct Added {
      lt::torrent_handle handle;
      bool already = false;
      std::optional<TorrentError> error;
    };
    auto add = [impl, params = std::move(params)]() mutable -> Added {
      std::shared_lock engine(impl->engine_mutex);
      if (!impl->session)
        return {{}, true, TorrentError(TorrentErrorKind::not_in_list)};
      try {
        // Must come before the add, after which the torrent would be found in any case.
        const bool listed = impl->session->find_torrent(params.info_hashes.get_best()).is_valid();
        lt::error_code error;
        lt::torrent_handle handle = impl->session->add_torrent(std::move(params), error);
        if (error)
          return {{}, listed, TorrentError::text(error.message())};
        if (!handle.is_valid())
          return {{}, listed, TorrentError(TorrentErrorKind::not_a_torrent)};
        return {handle, listed, std::nullopt};
      } catch (const std::system_error& error) {
        return {{}, true, TorrentError::text(error.code().message())};
      }
    };
    Added added = co_await run_blocking(std::move(add));
    if (added.error) {
      // This exit skips the clean-up after the loop, so both entries are erased here.
      std::lock_guard lock(impl_->mutex);
      impl_->metadata_waiters.erase(hash);
      impl_->searches.erase(hash);
      co_return std::unexpected(std::move(*added.error));
    }
    const lt::torrent_handle handle = added.handle;
    const bool already = added.already;
    const auto deadline = SteadyClock::now() + limit;
    // Each round looks for the metadata before it checks the clock, so even a limit of zero gets
    // one look.
    for (;;) {
      auto get_info = [impl, handle] {
        // Every call on the engine's handles holds the engine shared: the
        // session's end waits for it, and a call after the end finds none.
        std::shared_lock engine(impl->engine_mutex);
        if (!impl->session)
          return std::shared_ptr<const lt::torrent_info>();
        try {
          return handle.torrent_file();
        } catch (const std::exception&) {
          return std::shared_ptr<const lt::torrent_info>();
        }
      };
      info = co_await run_blocking(std::move(get_info));
      if (search) {
        auto count = [handle, search, impl] {
          std::shared_lock engine(impl->engine_mutex);
          if (!impl->session)
            return;
          try {
            const lt::torrent_status status = handle.status({});
            // A negative count would wrap when cast, -1 becoming 18446744073709551615, so it is
            // raised to 0 first.
            search->peers_found = static_cast<std::uint64_t>(std::max(status.list_peers, 0));
            search->peers_connected = static_cast<std::uint64_t>(std::max(status.num_peers, 0));
            std::vector<lt::peer_info> peers;
            handle.get_peer_info(peers);
            search->from_local = static_cast<std::uint64_t>(std::ranges::count_if(
                peers, [](const lt::peer_info& peer) { return bool(peer.source & lt::peer_info::lsd); }));
          } catch (const std::exception&) {
          }
          search->dht_nodes = impl->dht_nodes.load();
        };
        co_await run_blocking(std::move(count));
      }
      // The session's end ends the wait: nothing more can come.
      if (info || impl->stopping.load() || SteadyClock::now() >= deadline)
        break;
      // Waits a second at most, so the counts and the stopping flag are looked at again even
      // without a wake-up; with 0.4 seconds left it waits only those.
      auto woken = co_await waiter->wait_until(
          std::min(deadline, SteadyClock::now() + std::chrono::seconds(1)), token);
      // Leaves the loop, not the function: the clean-up below still has to run, and the empty
      // `info` then gives no_metadata.
      if (!woken)
        break;
    }
    // Asked while the torrent is still in the engine; the drop below may remove it.
    auto peers_of = [impl, handle] {
      std::vector<std::string> peers;
      std::shared_lock engine(impl->engine_mutex);
      if (!impl->session)
        return peers;
      try {
        std::vector<lt::peer_info> connected;
        handle.get_peer_info(connected);
        for (const lt::peer_info& peer : connected)
          peers.push_back(endpoint_text(peer.ip));
      } catch (const std::exception&) {
      }
      return peers;
    };
    for (std::string& peer : co_await run_blocking(std::move(peers_of)))
      if (std::ranges::find(meta.seen_peers, peer) == meta.seen_peers.end())
        meta.seen_peers.push_back(std::move(peer));
    {
      std::lock_guard lock(impl_->mutex);
      impl_->metadata_waiters.erase(hash);
      impl_->searches.erase(hash);
      // Peers are kept under the hash only when the metadata came; texts that do not parse back
      // into an endpoint are skipped.
      if (info) {
        std::vector<lt::tcp::endpoint>& known = impl_->listing_peers[hash];
        for (const std::string& peer : meta.seen_peers)
          if (const std::optional<lt::tcp::endpoint> endpoint = peer_endpoint(peer))
            remember(known, *endpoint);
      }
    }
    // A torrent that was listed before the fetch stays. `info` shares ownership of the metadata,
    // so it outlives the removal.
    if (!already) {
      auto drop = [impl, handle] {
        std::shared_lock engine(impl->engine_mutex);
        try {
          if (impl->session && handle.is_valid())
            impl->session->remove_torrent(handle);
        } catch (const std::system_error&) {
          // Already gone from the engine: nothing is left to drop.
        }
      };
      co_await run_blocking(std::move(drop));
    }
    if (!info)
      co_return std::unexpected(TorrentErrorKind::no_metadata);
    const lt::span<char const> section = info->info_section();
    // A bencoded dictionary with the single key "info": the section "d4:name1:ae" becomes
    // "d4:infod4:name1:aee". The section is copied byte for byte because the info hash is computed
    // over it.
    meta.metainfo = "d4:info" + std::string(section.data(), static_cast<std::size_t>(section.size())) + "e";
    if (auto tracked = with_trackers(meta.metainfo, link_trackers))
      meta.metainfo = std::move(tracked->first);
  } else {
    // Runs before the engine's parse so that an unsafe name is reported as such, not as
    // not_a_torrent.
    if (auto checked = read_metainfo(source); !checked)
      co_return std::unexpected(checked.error());
    lt::error_code ec;
    info = std::make_shared<lt::torrent_info>(
        lt::span<char const>(source.data(), static_cast<long>(source.size())), ec, lt::from_span);
    if (ec)
      co_return std::unexpected(TorrentErrorKind::not_a_torrent);
    meta.left_out_trackers = left_out(torrent_trackers(source), impl_->proxy());
    // Moved last, since the parse and the tracker list above read `source`.
    meta.metainfo = std::move(source);
  }
  // For a magnet link this is the first check of the names, which came from peers; for a .torrent
  // it repeats the check to obtain the layout.
  const lt::span<char const> section = info->info_section();
  auto layout = check_info_names({section.data(), static_cast<std::size_t>(section.size())});
  if (!layout)
    co_return std::unexpected(TorrentError::unsafe_name(layout.error().first, layout.error().second));
  meta.info_hash = best_hash(info->info_hashes());
  meta.name = layout->name.empty() ? meta.info_hash : layout->name;
  meta.files = file_list(*layout);
  meta.piece_length = static_cast<std::uint32_t>(info->piece_length());
  co_return meta;
}

} // namespace tov::torrent
