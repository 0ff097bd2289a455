#pragma once
// The BitTorrent session over libtorrent: opened in a folder of its own with
// the options of a SessionConfig, it keeps its torrents across restarts (the
// session file, each torrent's .torrent and resume data) and runs one alert
// thread that completes the runtime's waiting tasks and keeps a status
// snapshot of every torrent, so that a state query never waits for the
// engine.
//
// Threads: `open`, `fetch_metainfo`, `add_torrent`, `pause_torrent`,
// `resume_torrent`, `remove_torrent`, `replace_metainfo`, `reannounce`,
// `choose_files` and `stop` are tasks of a Runtime;
// `torrent_state`, `torrent_files`, `file_progress`, `has_torrent` and the limit setters may be called from
// any thread (the UI thread too): they never wait for the engine. After `stop` the queries answer not_in_list
// and the setters do nothing.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "torrent/errors.hpp"
#include "torrent/listing.hpp"
#include "torrent/search.hpp"
#include "torrent/trackers.hpp"

namespace tov::torrent {

// What the session's sockets are tied to: nothing, one local address, or a
// network device by its name (with only its IPv4 addresses when asked).
struct BindAny {
  friend bool operator==(const BindAny&, const BindAny&) = default;
};
struct BindAddress {
  std::string address; // an IPv4 or IPv6 address
  friend bool operator==(const BindAddress&, const BindAddress&) = default;
};
struct BindDevice {
  std::string name; // "eth0", "tun0"
  bool ipv4_only = false;
  friend bool operator==(const BindDevice&, const BindDevice&) = default;
};
using SessionBind = std::variant<BindAny, BindAddress, BindDevice>;

struct SessionConfig {
  std::filesystem::path folder;
  std::optional<std::string> socks_proxy; // "host:port"
  std::optional<std::filesystem::path> blocklist;
  // The DHT's bootstrap nodes ("host:port"); none: the engine's own. In the
  // test mode the DHT runs only when they are given (an empty list: a DHT
  // that asks no one).
  std::optional<std::vector<std::string>> dht_bootstrap;
  SessionBind bind;
  std::optional<std::uint16_t> port;
  bool incoming = true;
  bool upnp = true; // UPnP and NAT-PMP port mapping
  bool dht = true;
  bool lsd = true;
  // Test mode: listen on 127.0.0.1 only, with LSD, UPnP and NAT-PMP off
  // and the DHT off unless its bootstrap nodes are given.
  bool loopback = false;
  // The one address to listen on (and to tell trackers), when not the
  // bound address or every interface.
  std::optional<std::string> listen_address;
  friend bool operator==(const SessionConfig&, const SessionConfig&) = default;
};

enum TorrentKind : std::uint8_t {
  k_checking = 0,
  k_downloading = 1,
  k_seeding = 2,
  k_paused = 3,
  k_error = 4,
};

struct TorrentState {
  std::uint8_t kind = k_checking;
  std::uint64_t have = 0;  // verified bytes of the chosen files
  std::uint64_t total = 0; // bytes of the chosen files
  std::uint64_t uploaded = 0;
  std::uint64_t fetched = 0;
  double down_speed = 0;
  double up_speed = 0;
  std::uint64_t peers = 0;
  std::uint64_t known_peers = 0;
  bool in_order = false; // the engine fetches the pieces in order
  std::optional<std::string> error;
  bool checking() const { return kind == k_checking; }
};

// A closer look at one torrent for a window that shows it: its files (our
// file numbers, padding included and marked), the chosen ones (none: all),
// its trackers, its peers and which pieces it has.
struct TorrentPeer {
  std::string address;               // "a.b.c.d:port"
  std::optional<std::string> client; // the connection's kind: "tcp", "utp", "socks"
  std::uint64_t received = 0;
  std::uint64_t sent = 0;
  friend bool operator==(const TorrentPeer&, const TorrentPeer&) = default;
};
struct TorrentFile {
  std::string path;
  std::uint64_t length = 0;
  bool padding = false;
  friend bool operator==(const TorrentFile&, const TorrentFile&) = default;
};
struct TorrentDetail {
  std::vector<TorrentFile> files; // empty until the metadata is known
  std::optional<std::vector<std::uint64_t>> chosen{};
  std::uint32_t piece_length = 0;
  std::vector<std::string> trackers;
  // The trackers the torrent names that the session does not call.
  std::vector<RefusedTracker> refused;
  std::vector<TorrentPeer> peers;
  std::vector<std::uint8_t> have; // one per piece, 1 when on disk
};

// Speed limits pass as bytes per second; none or 0 is unlimited, anything
// else at least 16384. The engine takes a signed 32-bit value, so larger
// limits are capped there.
std::int32_t engine_rate(std::optional<std::uint64_t> bytes_per_second);

class TorrentSession {
public:
  struct Impl;

  static Task<TorrentResult<std::shared_ptr<TorrentSession>>> open(SessionConfig config);
  ~TorrentSession();
  TorrentSession(const TorrentSession&) = delete;
  TorrentSession& operator=(const TorrentSession&) = delete;

  const SessionConfig& config() const;
  // The port the session listens on; 0 when it does not.
  std::uint16_t listen_port() const;
  // Peers the blocklist has refused so far.
  std::uint64_t blocked_peers() const;

  // Learns a magnet link's (or .torrent's) files without writing anything;
  // `no_metadata` when no peer sent them within `limit`. A magnet link's
  // peer search is counted into `search` while it runs.
  Task<TorrentResult<FetchedMetainfo>> fetch_metainfo(std::string source, std::chrono::seconds limit,
                                                      CancelToken token,
                                                      std::shared_ptr<PeerSearch> search = nullptr);
  // Adds the torrent started (or paused) writing into `folder`, the torrent's
  // content folder; gives its info hash text. Files that exist are used.
  Task<TorrentResult<std::string>> add_torrent(std::string bytes, std::filesystem::path folder,
                                               std::optional<std::vector<std::uint64_t>> files,
                                               std::vector<std::string> peers, bool paused);
  Task<TorrentResult<void>> pause_torrent(std::string key);
  Task<TorrentResult<void>> resume_torrent(std::string key);
  Task<TorrentResult<void>> remove_torrent(std::string key, bool delete_files);
  // Takes new .torrent bytes of a torrent in the session (its trackers
  // changed); with `recheck` every piece on the disk is checked again (a
  // paused torrent pauses again once the check ends).
  Task<TorrentResult<void>> replace_metainfo(std::string key, std::string bytes, bool recheck);
  // A live torrent asks its trackers for peers again; others are left alone.
  Task<TorrentResult<void>> reannounce(std::string key);
  // A paused torrent checks every piece it finds on the disk now, and rests
  // again when the check ends; it reads as checking from the call on, so
  // nobody takes the picture of before the check for its outcome. A running
  // torrent is left alone.
  Task<TorrentResult<void>> check_paused(std::string key);
  // Piece order: 0 in order, 1 in order with the first and last piece of each
  // chosen file first, 2 the engine's own (rarest first).
  Task<TorrentResult<void>> set_piece_order(std::string key, std::uint8_t mode);
  // The torrent downloads only these files (our file numbers) from now on.
  Task<TorrentResult<void>> choose_files(std::string key, std::vector<std::uint64_t> files);
  // Saves every torrent's resume data, pauses them and ends the engine.
  Task<void> stop();

  TorrentResult<TorrentState> torrent_state(std::string_view key) const;
  // The torrent's files by our file numbers (padding files counted), with
  // their attributes as the engine holds them; "torrent is not resolved"
  // while its files are not known.
  TorrentResult<std::vector<TorrentFileEntry>> torrent_files(std::string_view key) const;
  // Bytes of each file (our file numbers, padding files counted) in pieces
  // the torrent has verified, as last seen after a change; empty until the
  // first look.
  TorrentResult<std::vector<std::uint64_t>> file_progress(std::string_view key) const;
  // The last look at the torrent; asking keeps the looks coming (about
  // twice a second, on the session's own thread) for a few seconds, so a
  // reader never waits and nobody pays for looks nobody reads.
  TorrentResult<TorrentDetail> torrent_detail(std::string_view key) const;
  bool has_torrent(std::string_view key) const;
  std::vector<std::string> torrent_keys() const;
  void set_download_limit(std::optional<std::uint64_t> bytes_per_second);
  void set_upload_limit(std::optional<std::uint64_t> bytes_per_second);
  TorrentResult<void> set_torrent_limits(std::string_view key, std::optional<std::uint64_t> download,
                                         std::optional<std::uint64_t> upload);
  // Asks the torrent to call these peers ("address:port" texts). Like the
  // peers given to `add_torrent` and those a magnet link names, they are
  // remembered: called again after a resume and while the torrent downloads
  // without any peer (no tracker or DHT may name them again).
  TorrentResult<void> connect_peers(std::string_view key, const std::vector<std::string>& peers);

private:
  explicit TorrentSession(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Makes a v1 .torrent (2 MiB pieces, no trackers) of a file or folder; gives
// the bencoded bytes and the info hash text. Blocking: reads every byte.
TorrentResult<std::pair<std::string, std::string>> make_torrent(const std::filesystem::path& path);

} // namespace tov::torrent
