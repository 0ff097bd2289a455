#include "torrent/session.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <sstream>
#include <thread>
#include <tuple>

#include <fmt/format.h>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/extensions.hpp>
#include <libtorrent/ip_filter.hpp>
#include <libtorrent/kademlia/dht_state.hpp>
#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/peer_connection_handle.hpp>
#include <libtorrent/read_resume_data.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/write_resume_data.hpp>
#include <nlohmann/json.hpp>

#include "base/log.hpp"
#include "base/text_case.hpp"
#include "base/wakeup.hpp"
#include "engine/core/disk.hpp"
#include "i18n/save.hpp"
#include "platform/netif.hpp"
#include "torrent/announce.hpp"
#include "torrent/key.hpp"
#include "torrent/magnet.hpp"
#include "torrent/metainfo.hpp"
#include "torrent/names.hpp"
#include "torrent/trackers.hpp"

namespace tov::torrent {
namespace {

constexpr std::chrono::milliseconds k_status_interval{500};
constexpr std::chrono::seconds k_resume_interval{1};
// How often a downloading torrent whose remembered peers deliver nothing is
// given them again, how long a connection may send nothing while our
// requests wait on it, and how many peers a torrent remembers.
constexpr std::chrono::seconds k_recall_interval{2};
constexpr std::chrono::seconds k_stall{5};
constexpr std::size_t k_remembered_peers = 64;
constexpr int k_reconnect_seconds = 2;

std::string hex_of(const lt::sha1_hash& hash) {
  InfoHash bytes{};
  std::copy(hash.begin(), hash.end(), bytes.begin());
  return hash_text(bytes);
}

std::string best_hash(const lt::info_hash_t& hashes) {
  return hex_of(hashes.get_best());
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

// Inbound peers are turned away at their first message when incoming
// connections are off: the listener itself stays, since DHT and uTP run over
// it. (The connection is not yet complete when the torrent first sees it, so
// it cannot be closed there.)
struct RefuseInboundPeer final : lt::peer_plugin {
  explicit RefuseInboundPeer(lt::peer_connection_handle peer) : peer_(std::move(peer)) {}
  bool refuse() {
    peer_.disconnect(lt::errors::make_error_code(lt::errors::no_incoming_regular),
                     lt::operation_t::bittorrent);
    return true;
  }
  bool on_bitfield(lt::bitfield const&) override { return refuse(); }
  bool on_have_all() override { return refuse(); }
  bool on_have_none() override { return refuse(); }
  bool on_interested() override { return refuse(); }
  bool on_request(lt::peer_request const&) override { return refuse(); }
  bool on_piece(lt::peer_request const&, lt::span<char const>) override { return refuse(); }
  void tick() override { refuse(); }
  lt::peer_connection_handle peer_;
};
struct RefuseInboundTorrent final : lt::torrent_plugin {
  std::shared_ptr<lt::peer_plugin> new_connection(lt::peer_connection_handle const& peer) override {
    if (peer.is_outgoing())
      return nullptr;
    return std::make_shared<RefuseInboundPeer>(peer);
  }
};
struct RefuseInbound final : lt::plugin {
  std::shared_ptr<lt::torrent_plugin> new_torrent(lt::torrent_handle const&, lt::client_data_t) override {
    return std::make_shared<RefuseInboundTorrent>();
  }
};

std::optional<lt::tcp::endpoint> peer_endpoint(const std::string& text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos)
    return std::nullopt;
  std::string host = text.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  lt::error_code ec;
  const lt::address address = lt::make_address(host, ec);
  unsigned port = 0;
  try {
    port = static_cast<unsigned>(std::stoul(text.substr(colon + 1)));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (ec || port == 0 || port > 65535)
    return std::nullopt;
  return lt::tcp::endpoint(address, static_cast<std::uint16_t>(port));
}

void remember(std::vector<lt::tcp::endpoint>& known, const lt::tcp::endpoint& peer) {
  if (known.size() < k_remembered_peers && std::ranges::find(known, peer) == known.end())
    known.push_back(peer);
}

std::string endpoint_text(const lt::tcp::endpoint& endpoint) {
  if (endpoint.address().is_v6())
    return fmt::format("[{}]:{}", endpoint.address().to_string(), endpoint.port());
  return fmt::format("{}:{}", endpoint.address().to_string(), endpoint.port());
}

// The DHT's state as "dht.json" keeps it: the node ids the session had on
// each of its addresses and the nodes of its routing tables, so that a new
// session finds the DHT again without asking the bootstrap nodes first.
std::string dht_state_text(const lt::dht::dht_state& state) {
  nlohmann::ordered_json ids = nlohmann::ordered_json::array();
  for (const auto& [address, id] : state.nids)
    ids.push_back({{"address", address.to_string()}, {"id", hex_of(id)}});
  const auto endpoints = [](const std::vector<lt::udp::endpoint>& nodes) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const lt::udp::endpoint& node : nodes)
      list.push_back(endpoint_text(lt::tcp::endpoint(node.address(), node.port())));
    return list;
  };
  nlohmann::ordered_json root;
  root["node_ids"] = std::move(ids);
  root["nodes"] = endpoints(state.nodes);
  root["nodes6"] = endpoints(state.nodes6);
  return root.dump(2);
}

std::optional<lt::udp::endpoint> node_of(const std::string& text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos)
    return std::nullopt;
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address(host, ec);
  unsigned port = 0;
  const std::string digits = text.substr(colon + 1);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (ec || error != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535)
    return std::nullopt;
  return lt::udp::endpoint(address, static_cast<unsigned short>(port));
}

std::optional<lt::sha1_hash> hash_of_hex(const std::string& text) {
  if (text.size() != 40)
    return std::nullopt;
  std::array<char, 20> bytes{};
  for (std::size_t i = 0; i < 20; ++i) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, value, 16);
    if (error != std::errc() || end != text.data() + 2 * i + 2)
      return std::nullopt;
    bytes[i] = static_cast<char>(value);
  }
  return lt::sha1_hash(bytes.data());
}

// None for a file that is no such state; entries that do not read are
// skipped.
std::optional<lt::dht::dht_state> read_dht_state(std::string_view text) {
  const nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object())
    return std::nullopt;
  lt::dht::dht_state state;
  if (const auto ids = root.find("node_ids"); ids != root.end() && ids->is_array())
    for (const nlohmann::json& entry : *ids) {
      if (!entry.is_object() || !entry.contains("address") || !entry.contains("id") ||
          !entry["address"].is_string() || !entry["id"].is_string())
        continue;
      boost::system::error_code ec;
      const auto address = boost::asio::ip::make_address(entry["address"].get<std::string>(), ec);
      const auto id = hash_of_hex(entry["id"].get<std::string>());
      if (!ec && id)
        state.nids.emplace_back(address, *id);
    }
  for (const auto& [key, into] : {std::pair{"nodes", &state.nodes}, std::pair{"nodes6", &state.nodes6}})
    if (const auto nodes = root.find(key); nodes != root.end() && nodes->is_array())
      for (const nlohmann::json& node : *nodes)
        if (node.is_string())
          if (auto endpoint = node_of(node.get<std::string>()))
            into->push_back(*endpoint);
  return state;
}

// What the session file keeps of one torrent.
struct Entry {
  std::uint64_t id = 0;
  std::string output_folder;
  std::optional<std::vector<std::uint64_t>> only_files;
  bool paused = false;
  // Asked to pause while its files were checked: it pauses when the check ends.
  bool pause_pending = false;
  std::chrono::steady_clock::time_point pending_since;
  // A recheck was asked for: pictures from before the engine began it are
  // not shown (they would tell of pieces the check may not find).
  bool awaiting_check = false;
  std::chrono::steady_clock::time_point check_asked;
  std::vector<std::string> trackers;
  std::vector<RefusedTracker> refused; // named by the torrent, never called
  // Peers the session was given for it or met on it. No tracker or DHT may
  // name them again, and the engine drops a call made while the torrent
  // checks its files, so they are called again after a resume and while the
  // torrent downloads without any peer delivering.
  std::vector<lt::tcp::endpoint> peers;
  // Peers of the engine's list it would still call (some maybe after their
  // reconnect delay), from the last picture.
  int connect_candidates = 0;
  std::vector<lt::file_index_t> engine_index; // our file number -> the engine's
  std::vector<std::uint64_t> file_size;       // by our file number; padding 0
  std::vector<TorrentFileEntry> files;        // by our file number
  lt::torrent_handle handle;                  // posts to the engine, never waits
  // The download and upload limits last given to the engine (its rates);
  // none until the first, and again after each add.
  std::optional<std::pair<std::int32_t, std::int32_t>> limits_set;
  // Bytes of each file (our numbers) in verified pieces, from the alert
  // thread's last look after a change.
  std::vector<std::uint64_t> file_done;
  bool file_done_due = false;
  // The window's look, refreshed while someone asked for it lately.
  TorrentDetail detail;
  std::chrono::steady_clock::time_point detail_asked{};
};

struct Prepared {
  lt::add_torrent_params params;
  std::string hash;
  std::vector<std::string> trackers;
  std::vector<RefusedTracker> refused;
  std::vector<lt::file_index_t> engine_index;
  std::vector<std::uint64_t> file_size;
  std::vector<TorrentFileEntry> files;
};

FileAttributes engine_attributes(lt::file_flags_t flags) {
  return {.hidden = bool(flags & lt::file_storage::flag_hidden),
          .link = bool(flags & lt::file_storage::flag_symlink),
          .padding = bool(flags & lt::file_storage::flag_pad_file),
          .executable = bool(flags & lt::file_storage::flag_executable)};
}

// The state of the chosen files alone. The engine counts whole pieces: a
// piece a chosen file shares with one left out counts whole, and a torrent
// of one piece wants all of it whatever is chosen. The chosen files' bytes
// are the total; the verified part of the wanted pieces gives the same part
// of them, so that they are all there exactly when the wanted pieces are.
void to_chosen_files(TorrentState& state, const std::vector<std::uint64_t>& file_size,
                     const std::optional<std::vector<std::uint64_t>>& only_files) {
  if (file_size.empty())
    return;
  std::uint64_t chosen = 0;
  if (only_files) {
    for (const std::uint64_t file : *only_files)
      if (file < file_size.size())
        chosen += file_size[file];
  } else {
    for (const std::uint64_t size : file_size)
      chosen += size;
  }
  const std::uint64_t wanted = state.total;
  state.have = wanted == 0
                   ? 0
                   : static_cast<std::uint64_t>(static_cast<unsigned __int128>(std::min(state.have, wanted)) *
                                                chosen / wanted);
  state.total = chosen;
}

// The engine's priorities for a choice of our file numbers; an error text
// for a number the torrent does not have.
std::expected<std::vector<lt::download_priority_t>, std::string>
priorities_for(const std::vector<lt::file_index_t>& engine_index, int engine_files,
               const std::vector<std::uint64_t>& files) {
  std::vector<lt::download_priority_t> priorities(static_cast<std::size_t>(engine_files), lt::dont_download);
  for (const std::uint64_t wanted : files) {
    if (wanted >= engine_index.size() || engine_index[wanted] < lt::file_index_t{0})
      return std::unexpected(fmt::format("only_files contains invalid value {}", wanted));
    priorities[static_cast<std::size_t>(static_cast<int>(engine_index[wanted]))] = lt::default_priority;
  }
  return priorities;
}

// The engine's add request for checked .torrent bytes: every file written
// under the name the checks passed, inside `folder`; only usable trackers.
TorrentResult<Prepared> prepare(std::string_view bytes, const std::filesystem::path& folder,
                                const std::optional<std::vector<std::uint64_t>>& files, bool paused,
                                bool proxy) {
  if (auto checked = read_metainfo(bytes); !checked)
    return std::unexpected(checked.error());
  lt::error_code ec;
  auto info = std::make_shared<lt::torrent_info>(
      lt::span<char const>(bytes.data(), static_cast<long>(bytes.size())), ec, lt::from_span);
  if (ec)
    return std::unexpected(TorrentErrorKind::not_a_torrent);
  auto layout =
      check_info_names({info->info_section().data(), static_cast<std::size_t>(info->info_section().size())});
  if (!layout)
    return std::unexpected(TorrentError::unsafe_name(layout.error().first, layout.error().second));

  Prepared out;
  out.hash = best_hash(info->info_hashes());
  const std::vector<lt::announce_entry> announced = info->trackers();
  info->clear_trackers();
  for (const lt::announce_entry& tracker : announced)
    if (const std::optional<TrackerRefusal> refusal = tracker_refusal_kind(tracker.url, proxy)) {
      out.refused.push_back({tracker.url, *refusal});
    } else {
      info->add_tracker(tracker.url, tracker.tier);
      out.trackers.push_back(tracker.url);
    }

  // Our file numbers count the torrent's own entries; the engine may hold
  // padding it inserted itself, so the two are matched file by file.
  const lt::file_storage& storage = info->files();
  std::vector<lt::file_index_t> engine_index;
  std::size_t next = 0;
  for (const lt::file_index_t index : storage.file_range()) {
    if (storage.pad_file_at(index)) {
      if (next < layout->files.size() && layout->files[next].padding)
        engine_index.push_back(index), ++next;
      continue;
    }
    while (next < layout->files.size() && layout->files[next].padding)
      engine_index.push_back(lt::file_index_t{-1}), ++next;
    if (next >= layout->files.size())
      return std::unexpected(TorrentErrorKind::not_a_torrent);
    std::string path;
    for (const std::string& component : layout->files[next].components)
      path = path.empty() ? component : path + "/" + component;
    out.params.renamed_files[index] = path;
    engine_index.push_back(index);
    ++next;
  }
  for (const lt::file_index_t index : engine_index)
    out.file_size.push_back(index < lt::file_index_t{0} || storage.pad_file_at(index)
                                ? 0
                                : static_cast<std::uint64_t>(storage.file_size(index)));
  // The files by our numbers, with the attributes the engine holds for them.
  out.files = file_list(*layout);
  for (std::size_t file = 0; file < out.files.size() && file < engine_index.size(); ++file)
    if (engine_index[file] >= lt::file_index_t{0})
      out.files[file].attributes = engine_attributes(storage.file_flags(engine_index[file]));
  if (files) {
    auto priorities = priorities_for(engine_index, storage.num_files(), *files);
    if (!priorities)
      return std::unexpected(TorrentError::text(std::move(priorities.error())));
    out.params.file_priorities = std::move(*priorities);
  }
  out.engine_index = std::move(engine_index);
  out.params.ti = std::move(info);
  out.params.save_path = folder.string();
  out.params.flags &= ~lt::torrent_flags::auto_managed;
  if (paused)
    out.params.flags |= lt::torrent_flags::paused;
  else
    out.params.flags &= ~lt::torrent_flags::paused;
  return out;
}

// Bytes of the chosen files that the disk does not hold yet (counted by what
// each file has allocated: the engine gives its files their length before
// writing them). 0 for bytes that are no torrent: the add refuses them.
std::uint64_t missing_bytes(std::string_view bytes, const std::filesystem::path& folder,
                            const std::optional<std::vector<std::uint64_t>>& files) {
  auto list = torrent_file_list(bytes);
  if (!list)
    return 0;
  std::uint64_t missing = 0;
  for (std::size_t index = 0; index < list->size(); ++index) {
    const TorrentFileEntry& file = (*list)[index];
    if (file.padding || (files && std::ranges::find(*files, index) == files->end()))
      continue;
    std::uint64_t held = 0;
    struct stat info {};
    if (::stat((folder / file.path).c_str(), &info) == 0)
      held = static_cast<std::uint64_t>(info.st_blocks) * 512;
    if (file.length > held)
      missing = missing > UINT64_MAX - (file.length - held) ? UINT64_MAX : missing + (file.length - held);
  }
  return missing;
}

std::vector<LeftOutTracker> left_out(const std::vector<std::string>& trackers, bool proxy) {
  std::vector<LeftOutTracker> out;
  for (const std::string& tracker : trackers)
    if (const std::optional<std::string_view> reason = tracker_refusal(tracker, proxy))
      out.push_back(LeftOutTracker{tracker, std::string(*reason)});
  return out;
}

TorrentState state_of(const lt::torrent_status& status) {
  TorrentState state;
  state.have = static_cast<std::uint64_t>(std::max<std::int64_t>(status.total_wanted_done, 0));
  state.total = static_cast<std::uint64_t>(std::max<std::int64_t>(status.total_wanted, 0));
  state.uploaded = static_cast<std::uint64_t>(std::max<std::int64_t>(status.all_time_upload, 0));
  state.fetched = static_cast<std::uint64_t>(std::max<std::int64_t>(status.total_payload_download, 0));
  state.down_speed = status.download_payload_rate;
  state.up_speed = status.upload_payload_rate;
  state.peers = static_cast<std::uint64_t>(std::max(status.num_peers, 0));
  state.known_peers = static_cast<std::uint64_t>(std::max(status.list_peers, 0));
  if (status.errc) {
    state.kind = k_error;
    state.error = status.errc.message();
  } else if (status.flags & lt::torrent_flags::paused) {
    state.kind = k_paused;
  } else if (status.state == lt::torrent_status::checking_files ||
             status.state == lt::torrent_status::checking_resume_data) {
    state.kind = k_checking;
  } else {
    state.kind = status.is_finished ? k_seeding : k_downloading;
  }
  return state;
}

// The converted blocklist ("tov:{start}-{end}" lines) as the engine's filter.
lt::ip_filter blocklist_filter(const std::filesystem::path& path) {
  lt::ip_filter filter;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("tov:"))
      continue;
    const std::size_t dash = line.find('-', 4);
    lt::error_code first_error;
    lt::error_code last_error;
    const lt::address first = lt::make_address(line.substr(4, dash - 4), first_error);
    const lt::address last = lt::make_address(line.substr(dash + 1), last_error);
    if (dash != std::string::npos && !first_error && !last_error && first.is_v4() == last.is_v4())
      filter.add_rule(first, last, lt::ip_filter::blocked);
  }
  return filter;
}

// An address as a listen entry: IPv6 in brackets.
std::string listen_entry(const std::string& address, unsigned port) {
  return address.find(':') != std::string::npos ? fmt::format("[{}]:{}", address, port)
                                                : fmt::format("{}:{}", address, port);
}

// The listen entries of a device: its name (every address it has), or each
// of its IPv4 addresses when only those are wanted.
std::string device_listen(const BindDevice& device, unsigned port) {
  if (!device.ipv4_only)
    return fmt::format("{}:{}", device.name, port);
  std::string listen;
  for (const platform::InterfaceAddress& row : platform::interface_addresses())
    if (row.name == device.name && row.address && row.address->is_v4())
      listen += (listen.empty() ? "" : ",") + listen_entry(row.address->to_string(), port);
  // A device without an IPv4 address now: the engine finds nothing to
  // listen on there either, and says so.
  return listen.empty() ? fmt::format("{}:{}", device.name, port) : listen;
}

// The receive buffer asked for the session's sockets; 0 leaves the system's.
// uTP's packets from every peer wait in one UDP socket until the engine's
// thread reads them: the system's default buffer (about 200 KiB) fills within
// a millisecond at the speeds of a peer on this computer or the local
// network, what comes beyond is lost, and uTP slows down for every loss (a
// download from a peer on 127.0.0.1 ran at 5 MB/s with it, at 130 MB/s
// with 4 MiB). The engine asks the same of its TCP peer sockets, where a
// set size stops the system growing the buffer itself; so it is asked only
// where the system grants the whole of it, past what that growth gives most
// connections, and never cut down to a small limit.
int receive_buffer_size() {
  constexpr int k_receive_buffer = 4 << 20;
  const std::optional<std::uint64_t> limit = platform::socket_receive_buffer_limit();
  return limit && *limit >= static_cast<std::uint64_t>(k_receive_buffer) ? k_receive_buffer : 0;
}

lt::settings_pack settings_for(const SessionConfig& config) {
  lt::settings_pack pack;
  const bool proxy = config.socks_proxy.has_value();
  const auto* address = std::get_if<BindAddress>(&config.bind);
  const auto* device = std::get_if<BindDevice>(&config.bind);
  const bool bound = address || device;
  pack.set_str(lt::settings_pack::user_agent, "Tolvane/0.5");
  pack.set_int(lt::settings_pack::alert_mask, lt::alert_category::status | lt::alert_category::storage |
                                                  lt::alert_category::error | lt::alert_category::ip_block |
                                                  lt::alert_category::tracker);
  pack.set_bool(lt::settings_pack::enable_dht,
                config.dht && !proxy && (!config.loopback || config.dht_bootstrap.has_value()));
  if (config.dht_bootstrap)
    pack.set_str(lt::settings_pack::dht_bootstrap_nodes,
                 fmt::format("{}", fmt::join(*config.dht_bootstrap, ",")));
  pack.set_bool(lt::settings_pack::enable_lsd, config.lsd && !proxy && !config.loopback && !bound);
  boost::system::error_code own_error;
  const lt::address own =
      config.listen_address ? lt::make_address(*config.listen_address, own_error) : lt::address();
  const bool mapping = config.upnp && !config.loopback && !bound &&
                       !(config.listen_address && !own_error && own.is_loopback());
  pack.set_bool(lt::settings_pack::enable_upnp, mapping);
  pack.set_bool(lt::settings_pack::enable_natpmp, mapping);
  const unsigned port = config.port.value_or(0);
  std::string listen;
  if (proxy)
    listen = "";
  else if (config.listen_address)
    listen = listen_entry(*config.listen_address, port);
  else if (address)
    listen = listen_entry(address->address, port);
  else if (device)
    listen = device_listen(*device, port);
  else if (config.loopback)
    listen = fmt::format("127.0.0.1:{}", port);
  else
    listen = fmt::format("0.0.0.0:{},[::]:{}", port, port);
  pack.set_str(lt::settings_pack::listen_interfaces, listen);
  pack.set_int(lt::settings_pack::recv_socket_buffer_size, receive_buffer_size());
  // A device name here ties each outgoing socket to that device.
  if (address)
    pack.set_str(lt::settings_pack::outgoing_interfaces, address->address);
  else if (device)
    pack.set_str(lt::settings_pack::outgoing_interfaces, device->name);
  if (config.loopback)
    pack.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
  // The address trackers are told: none of ours while the traffic goes
  // through a proxy (the machine's own would give the user away).
  if (proxy)
    pack.set_str(lt::settings_pack::announce_ip, "127.0.0.1");
  else if (config.listen_address)
    pack.set_str(lt::settings_pack::announce_ip, *config.listen_address);
  // A peer that dropped the connection is called again after this many
  // seconds, times one more than its failed calls, until it failed
  // `max_failcount` times. The engine's minute left a torrent whose one
  // peer went away for a moment without any for a minute and more.
  pack.set_int(lt::settings_pack::min_reconnect_time, k_reconnect_seconds);
  if (proxy) {
    const std::size_t colon = config.socks_proxy->rfind(':');
    pack.set_int(lt::settings_pack::proxy_type, lt::settings_pack::socks5);
    pack.set_str(lt::settings_pack::proxy_hostname, config.socks_proxy->substr(0, colon));
    if (colon != std::string::npos)
      pack.set_int(lt::settings_pack::proxy_port, std::atoi(config.socks_proxy->c_str() + colon + 1));
    pack.set_bool(lt::settings_pack::proxy_peer_connections, true);
    pack.set_bool(lt::settings_pack::proxy_tracker_connections, true);
    pack.set_bool(lt::settings_pack::proxy_hostnames, true);
  }
  return pack;
}

} // namespace

std::int32_t engine_rate(std::optional<std::uint64_t> bytes_per_second) {
  if (!bytes_per_second || *bytes_per_second == 0)
    return 0;
  const std::uint64_t value = std::clamp<std::uint64_t>(*bytes_per_second, 16384, 4294967295u);
  // The engine's limits are signed 32-bit: a value past that would read as
  // negative, which it takes as unlimited.
  return static_cast<std::int32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

struct TorrentSession::Impl {
  SessionConfig config;
  std::filesystem::path persist;
  std::unique_ptr<lt::session> session;
  // Held shared by every call that reaches the engine, exclusively while the
  // engine ends: a task still running after `stop` finds no session.
  mutable std::shared_mutex engine_mutex;
  std::thread alert_thread;
  std::atomic<bool> stopping{false};
  std::atomic<std::uint64_t> blocked{0};
  bool dht_on = false; // set at open
  // dht.json did not read and could not be set aside: the stop leaves it.
  bool dht_file_stuck = false;
  std::atomic<std::uint64_t> dht_nodes{0}; // in the routing tables, from the last DHT report
  // A torrent changed its state (it finished, say): the alert thread asks for
  // a new picture at once instead of at the next interval. Alert thread only.
  bool pictures_due = false;

  mutable std::mutex mutex;
  std::map<std::string, TorrentState> states;                      // guarded by mutex
  std::map<std::string, Entry> entries;                            // guarded by mutex
  std::map<std::string, std::shared_ptr<Wakeup>> metadata_waiters; // guarded by mutex
  // The peer searches of running listings, by info hash; guarded by mutex.
  std::map<std::string, std::shared_ptr<PeerSearch>> searches;
  // Peers a magnet link named (x.pe) or a listing met, for the torrent's add.
  std::map<std::string, std::vector<lt::tcp::endpoint>> listing_peers; // guarded by mutex
  std::uint64_t next_id = 1;                                           // guarded by mutex
  // The session's download and upload rates last given to the engine.
  std::optional<std::int32_t> download_rate_set; // guarded by mutex
  std::optional<std::int32_t> upload_rate_set;   // guarded by mutex
  int pending_saves = 0;                         // guarded by mutex
  std::condition_variable saves_done;

  // Held while the persistence files are written, so that a removal never
  // races a late resume-data write.
  std::mutex files_mutex;

  // Magnet links whose files are being looked up. Meanwhile the session calls
  // peers over TCP only: the download that follows a look-up calls the peers
  // met again at once, and a peer may take a minute to see the look-up's uTP
  // connection closed (Transmission 3.00 ignores a new one from us until
  // then), while a TCP close is seen at once. Taken before engine_mutex.
  std::mutex listings_mutex;
  int listings = 0; // guarded by listings_mutex

  void listing_begins() {
    std::lock_guard lock(listings_mutex);
    if (listings++ == 0)
      set_outgoing_utp(false);
  }
  void listing_ends() {
    std::lock_guard lock(listings_mutex);
    if (--listings == 0)
      set_outgoing_utp(true);
  }
  void set_outgoing_utp(bool on) {
    std::shared_lock engine(engine_mutex);
    if (!session)
      return;
    lt::settings_pack pack;
    pack.set_bool(lt::settings_pack::enable_outgoing_utp, on);
    try {
      session->apply_settings(std::move(pack));
    } catch (const std::system_error&) {
      // The engine is ending: nothing is called any more.
    }
  }

  bool proxy() const { return config.socks_proxy.has_value(); }

  std::string session_file_text() const {
    nlohmann::ordered_json torrents = nlohmann::ordered_json::object();
    for (const auto& [hash, entry] : entries) {
      nlohmann::ordered_json member;
      member["info_hash"] = hash;
      member["trackers"] = entry.trackers;
      member["output_folder"] = entry.output_folder;
      member["only_files"] =
          entry.only_files ? nlohmann::ordered_json(*entry.only_files) : nlohmann::ordered_json();
      member["is_paused"] = entry.paused;
      torrents[std::to_string(entry.id)] = std::move(member);
    }
    nlohmann::ordered_json root;
    root["torrents"] = std::move(torrents);
    return root.dump();
  }

  void write_session_file() {
    std::string text;
    {
      std::lock_guard lock(mutex);
      text = session_file_text();
    }
    std::lock_guard files(files_mutex);
    if (auto saved = i18n::save_atomic(persist / "session.json", text); !saved)
      log::logger("tolvane::torrents")
          ->warn("the session file could not be written: {}", saved.error().message());
  }

  // The handle for a key, or not_in_list. Waits briefly for the engine.
  TorrentResult<lt::torrent_handle> find(std::string_view key) const {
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

  std::optional<std::string> key_hash(std::string_view key) const {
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

  void write_resume(const lt::add_torrent_params& params) {
    const std::string hash = best_hash(params.info_hashes);
    const std::vector<char> buffer = lt::write_resume_data_buf(params);
    std::lock_guard files(files_mutex);
    {
      std::lock_guard lock(mutex);
      if (!entries.contains(hash))
        return; // a listing, or removed meanwhile
    }
    if (auto saved =
            i18n::save_atomic(persist / (hash + ".bitv"), std::string_view(buffer.data(), buffer.size()));
        !saved)
      log::logger("tolvane::torrents")->warn("resume data could not be written: {}", saved.error().message());
  }

  void save_done() {
    std::lock_guard lock(mutex);
    if (pending_saves > 0)
      --pending_saves;
    saves_done.notify_all();
  }

  // A new choice of files changes what the torrent wants (its bytes there
  // and in all), which the engine's state updates only report with the
  // torrent's next change of state: a finished torrent that is shared on
  // would keep showing the old choice's size. Alert thread only.
  void refresh_wanted(const lt::torrent_handle& handle) {
    lt::torrent_status status;
    try {
      status = handle.status();
    } catch (const std::exception&) {
      return; // the torrent is gone
    }
    TorrentState fresh = state_of(status);
    const std::string hash = best_hash(status.info_hashes);
    std::lock_guard lock(mutex);
    const auto entry = entries.find(hash);
    const auto known = states.find(hash);
    if (entry == entries.end() || known == states.end())
      return;
    to_chosen_files(fresh, entry->second.file_size, entry->second.only_files);
    known->second.have = fresh.have;
    known->second.total = fresh.total;
  }

  std::shared_ptr<PeerSearch> search_of(const lt::torrent_handle& handle) {
    std::lock_guard lock(mutex);
    const auto it = searches.find(best_hash(handle.info_hashes()));
    return it == searches.end() ? nullptr : it->second;
  }

  void handle_alert(lt::alert* alert) {
    if (lt::alert_cast<lt::state_changed_alert>(alert) || lt::alert_cast<lt::torrent_finished_alert>(alert))
      pictures_due = true;
    if (auto* update = lt::alert_cast<lt::state_update_alert>(alert)) {
      std::vector<lt::torrent_handle> overdue;
      std::lock_guard lock(mutex);
      for (const lt::torrent_status& status : update->status) {
        const std::string hash = best_hash(status.info_hashes);
        const auto entry = entries.find(hash);
        if (entry == entries.end())
          continue;
        TorrentState state = state_of(status);
        to_chosen_files(state, entry->second.file_size, entry->second.only_files);
        // A picture taken before the last pause or resume reached the engine
        // must not undo it: the caller would take a resumed torrent for
        // stopped again.
        Entry& known = entry->second;
        known.connect_candidates = status.connect_candidates;
        if (state.kind == k_checking)
          known.awaiting_check = false;
        else if (known.awaiting_check && state.kind != k_error &&
                 std::chrono::steady_clock::now() - known.check_asked < std::chrono::seconds(10))
          continue;
        known.awaiting_check = false;
        if (state.kind == k_paused && (!known.paused || known.pause_pending))
          state.kind = k_checking;
        else if (known.paused && !known.pause_pending && state.kind != k_error)
          state.kind = k_paused;
        // A deferred pause whose end of check went unseen is made here.
        if (known.pause_pending && state.kind != k_checking &&
            std::chrono::steady_clock::now() - known.pending_since > std::chrono::seconds(5)) {
          known.pause_pending = false;
          overdue.push_back(known.handle);
          state.kind = k_paused;
        }
        states[hash] = std::move(state);
        known.file_done_due = true;
      }
      for (const lt::torrent_handle& handle : overdue)
        try {
          handle.pause(lt::torrent_handle::graceful_pause);
          handle.save_resume_data();
        } catch (const std::exception&) {
        }
    } else if (auto* prio = lt::alert_cast<lt::file_prio_alert>(alert)) {
      refresh_wanted(prio->handle);
    } else if (auto* checked = lt::alert_cast<lt::torrent_checked_alert>(alert)) {
      lt::torrent_handle handle;
      {
        std::lock_guard lock(mutex);
        const auto entry = entries.find(best_hash(checked->handle.info_hashes()));
        if (entry != entries.end())
          entry->second.awaiting_check = false;
        if (entry != entries.end() && std::exchange(entry->second.pause_pending, false) &&
            entry->second.paused)
          handle = entry->second.handle;
      }
      if (handle.is_valid()) {
        handle.unset_flags(lt::torrent_flags::auto_managed);
        handle.pause(lt::torrent_handle::graceful_pause);
        handle.save_resume_data();
      }
    } else if (auto* metadata = lt::alert_cast<lt::metadata_received_alert>(alert)) {
      std::shared_ptr<Wakeup> waiter;
      {
        std::lock_guard lock(mutex);
        const auto it = metadata_waiters.find(best_hash(metadata->handle.info_hashes()));
        if (it != metadata_waiters.end())
          waiter = it->second;
      }
      if (waiter)
        waiter->notify();
    } else if (auto* reply = lt::alert_cast<lt::tracker_reply_alert>(alert)) {
      if (auto search = search_of(reply->handle))
        search->from_trackers += static_cast<std::uint64_t>(std::max(reply->num_peers, 0));
    } else if (auto* reply = lt::alert_cast<lt::dht_reply_alert>(alert)) {
      if (auto search = search_of(reply->handle))
        search->from_dht += static_cast<std::uint64_t>(std::max(reply->num_peers, 0));
    } else if (auto* saved = lt::alert_cast<lt::save_resume_data_alert>(alert)) {
      write_resume(saved->params);
      save_done();
    } else if (lt::alert_cast<lt::save_resume_data_failed_alert>(alert)) {
      save_done();
    } else if (lt::alert_cast<lt::peer_blocked_alert>(alert)) {
      ++blocked;
    } else if (auto* dht = lt::alert_cast<lt::dht_stats_alert>(alert)) {
      std::uint64_t nodes = 0;
      for (const lt::dht_routing_bucket& bucket : dht->routing_table)
        nodes += static_cast<std::uint64_t>(std::max(bucket.num_nodes, 0));
      dht_nodes = nodes;
    }
  }

  void request_resume_saves(lt::resume_data_flags_t flags, bool count) {
    std::set<std::string> hashes;
    {
      std::lock_guard lock(mutex);
      for (const auto& [hash, entry] : entries)
        hashes.insert(hash);
    }
    for (const lt::torrent_handle& handle : session->get_torrents()) {
      try {
        if (!hashes.contains(best_hash(handle.info_hashes())))
          continue;
        if (count) {
          std::lock_guard lock(mutex);
          ++pending_saves;
        }
        handle.save_resume_data(flags);
      } catch (const std::exception&) {
      }
    }
  }

  // Gives the remembered peers again. When the torrent knows no peer besides
  // them, its peer list is emptied first: the engine would otherwise wait its
  // reconnect delay before it calls one it left.
  static void call_peers(const lt::torrent_handle& handle, const std::vector<lt::tcp::endpoint>& peers,
                         bool fresh, lt::peer_source_flags_t source = {}) {
    try {
      lt::torrent_handle target = handle;
      if (fresh)
        target.clear_peers();
      // Not named as speaking uTP: that would undo what the engine learnt of
      // a peer whose uTP call failed, and call it over uTP again.
      for (const lt::tcp::endpoint& peer : peers)
        target.connect_peer(peer, source, lt::pex_encryption);
    } catch (const std::exception&) {
    }
  }

  // A downloading torrent whose remembered peers (given to it, or met while
  // its files were looked up) deliver nothing is given them again when the
  // engine would not soon call one itself: its connections have stalled, or
  // it has given up on every peer it lists (each failed `max_failcount`
  // times, or it forgot them). A peer whose process went away leaves a uTP
  // connection that reads as open for a minute (no kernel closes it), so a
  // connection that received nothing for k_stall while our requests wait on
  // it counts as gone: when the torrent knows no other peer its list is
  // emptied (ending such connections) and the peers are called at once.
  // Otherwise they are named again as a tracker's answer, which lets a peer
  // that failed be called once more, soon. The list is not emptied for that:
  // the engine would forget what it learnt of the peer (that uTP failed and
  // TCP is to be tried), and a peer it still means to call is left to it.
  void recall_peers() {
    struct Due {
      lt::torrent_handle handle;
      std::vector<lt::tcp::endpoint> peers;
      std::uint64_t known = 0;
      int candidates = 0;
    };
    std::vector<Due> due;
    {
      std::lock_guard lock(mutex);
      for (const auto& [hash, entry] : entries) {
        if (entry.paused || entry.peers.empty() || !entry.handle.is_valid())
          continue;
        const auto state = states.find(hash);
        if (state == states.end() || state->second.kind != k_downloading)
          continue;
        due.push_back({entry.handle, entry.peers, state->second.known_peers, entry.connect_candidates});
      }
    }
    for (const Due& torrent : due) {
      std::vector<lt::peer_info> connections;
      try {
        torrent.handle.get_peer_info(connections);
      } catch (const std::exception&) {
        continue;
      }
      bool delivering = false;
      bool calling = false;
      bool stalling = false;
      for (const lt::peer_info& peer : connections) {
        if (peer.flags & (lt::peer_info::connecting | lt::peer_info::handshake))
          calling = true;
        else if (stalled(peer))
          stalling = true;
        else
          delivering = true;
      }
      if (delivering || calling || (!stalling && torrent.candidates != 0))
        continue;
      call_peers(torrent.handle, torrent.peers, stalling && torrent.known <= torrent.peers.size(),
                 lt::peer_info::tracker);
    }
  }

  // Our requests wait on the peer, it has not choked us, and nothing came
  // from it for k_stall.
  static bool stalled(const lt::peer_info& peer) {
    return (peer.flags & lt::peer_info::interesting) && !(peer.flags & lt::peer_info::remote_choked) &&
           peer.download_queue_length > 0 && peer.last_active >= k_stall;
  }

  // The files' progress of the torrents whose state changed: asked of the
  // engine here, on the alert thread, so that no reader ever waits for it.
  void refresh_file_progress() {
    std::vector<std::tuple<std::string, lt::torrent_handle, std::vector<lt::file_index_t>>> due;
    {
      std::lock_guard lock(mutex);
      for (auto& [hash, entry] : entries)
        if (std::exchange(entry.file_done_due, false) && entry.handle.is_valid())
          due.emplace_back(hash, entry.handle, entry.engine_index);
    }
    for (const auto& [hash, handle, engine_index] : due) {
      std::vector<std::int64_t> progress;
      try {
        handle.file_progress(progress, lt::torrent_handle::piece_granularity);
      } catch (const std::exception&) {
        continue;
      }
      std::vector<std::uint64_t> done(engine_index.size(), 0);
      for (std::size_t file = 0; file < engine_index.size(); ++file) {
        const int index = static_cast<int>(engine_index[file]);
        if (index >= 0 && static_cast<std::size_t>(index) < progress.size())
          done[file] = static_cast<std::uint64_t>(std::max<std::int64_t>(progress[index], 0));
      }
      std::lock_guard lock(mutex);
      if (auto entry = entries.find(hash); entry != entries.end())
        entry->second.file_done = std::move(done);
    }
  }

  // The looks asked for in the last seconds, taken here on the alert thread.
  void refresh_details() {
    const auto now = std::chrono::steady_clock::now();
    std::vector<
        std::tuple<std::string, lt::torrent_handle, std::vector<lt::file_index_t>, std::vector<std::string>,
                   std::optional<std::vector<std::uint64_t>>, std::vector<RefusedTracker>>>
        due;
    {
      std::lock_guard lock(mutex);
      for (auto& [hash, entry] : entries)
        if (now - entry.detail_asked < std::chrono::seconds(3) && entry.handle.is_valid())
          due.emplace_back(hash, entry.handle, entry.engine_index, entry.trackers, entry.only_files,
                           entry.refused);
    }
    for (auto& [hash, handle, engine_index, trackers, chosen, refused] : due) {
      TorrentDetail detail;
      detail.trackers = std::move(trackers);
      detail.refused = std::move(refused);
      detail.chosen = std::move(chosen);
      try {
        if (const std::shared_ptr<const lt::torrent_info> info = handle.torrent_file()) {
          const lt::file_storage& storage = info->files();
          detail.piece_length = static_cast<std::uint32_t>(storage.piece_length());
          for (const lt::file_index_t index : engine_index) {
            if (index < lt::file_index_t{0} || static_cast<int>(index) >= storage.num_files()) {
              detail.files.push_back({.path = {}, .length = 0, .padding = true});
              continue;
            }
            detail.files.push_back({.path = storage.file_path(index),
                                    .length = static_cast<std::uint64_t>(storage.file_size(index)),
                                    .padding = storage.pad_file_at(index)});
          }
        }
        const lt::torrent_status status = handle.status(lt::torrent_handle::query_pieces);
        detail.have.reserve(static_cast<std::size_t>(status.pieces.size()));
        for (const lt::piece_index_t piece : status.pieces.range())
          detail.have.push_back(status.pieces.get_bit(piece) ? 1 : 0);
        std::vector<lt::peer_info> peers;
        handle.get_peer_info(peers);
        for (const lt::peer_info& peer : peers) {
          TorrentPeer shown{.address = fmt::format("{}:{}", peer.ip.address().to_string(), peer.ip.port()),
                            .client = std::nullopt,
                            .received =
                                static_cast<std::uint64_t>(std::max<std::int64_t>(peer.total_download, 0)),
                            .sent = static_cast<std::uint64_t>(std::max<std::int64_t>(peer.total_upload, 0))};
          if (peer.flags & lt::peer_info::utp_socket)
            shown.client = "utp";
          else if (peer.connection_type == lt::peer_info::standard_bittorrent)
            shown.client = "tcp";
          detail.peers.push_back(std::move(shown));
        }
      } catch (const std::exception&) {
        continue; // the torrent left meanwhile
      }
      std::lock_guard lock(mutex);
      if (auto entry = entries.find(hash); entry != entries.end())
        entry->second.detail = std::move(detail);
    }
  }

  void run_alerts() {
    auto next_status = std::chrono::steady_clock::now();
    auto next_resume = next_status + k_resume_interval;
    auto next_recall = next_status + k_recall_interval;
    while (!stopping.load()) {
      session->wait_for_alert(std::chrono::milliseconds(100));
      std::vector<lt::alert*> alerts;
      session->pop_alerts(&alerts);
      for (lt::alert* alert : alerts)
        handle_alert(alert);
      refresh_file_progress();
      const auto now = std::chrono::steady_clock::now();
      if (std::exchange(pictures_due, false) || now >= next_status) {
        session->post_torrent_updates();
        refresh_details();
        if (dht_on)
          session->post_dht_stats();
        next_status = now + k_status_interval;
      }
      if (now >= next_recall) {
        recall_peers();
        next_recall = now + k_recall_interval;
      }
      if (now >= next_resume) {
        // Often, so that a process killed mid-transfer loses at most a second
        // of finished pieces; only torrents that changed are written.
        request_resume_saves(lt::torrent_handle::only_if_modified, false);
        next_resume = now + k_resume_interval;
      }
    }
  }

  // Adds back what the session file lists; members whose files are gone or
  // fail today's checks are dropped with their files.
  void restore() {
    const std::optional<std::string> text = read_file(persist / "session.json");
    if (!text)
      return;
    nlohmann::json root = nlohmann::json::parse(*text, nullptr, false);
    if (root.is_discarded() || !root.is_object() || !root.contains("torrents") ||
        !root["torrents"].is_object())
      return;
    for (const auto& [id, member] : root["torrents"].items()) {
      if (!member.is_object() || !member.contains("info_hash") || !member["info_hash"].is_string())
        continue;
      const std::string hash = text::ascii_lower(member["info_hash"].get<std::string>());
      const std::optional<std::string> bytes = read_file(persist / (hash + ".torrent"));
      Entry entry;
      if (member.contains("output_folder") && member["output_folder"].is_string())
        entry.output_folder = member["output_folder"].get<std::string>();
      if (member.contains("only_files") && member["only_files"].is_array()) {
        entry.only_files.emplace();
        for (const auto& index : member["only_files"])
          if (index.is_number_unsigned())
            entry.only_files->push_back(index.get<std::uint64_t>());
      }
      entry.paused =
          member.contains("is_paused") && member["is_paused"].is_boolean() && member["is_paused"].get<bool>();
      auto prepared = bytes ? prepare(*bytes, entry.output_folder, entry.only_files, entry.paused, proxy())
                            : TorrentResult<Prepared>(std::unexpected(TorrentErrorKind::not_a_torrent));
      if (!prepared || prepared->hash != hash || entry.output_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove(persist / (hash + ".torrent"), ignored);
        std::filesystem::remove(persist / (hash + ".bitv"), ignored);
        continue;
      }
      lt::add_torrent_params params = std::move(prepared->params);
      if (const std::optional<std::string> resume = read_file(persist / (hash + ".bitv"))) {
        lt::error_code ec;
        lt::add_torrent_params saved =
            lt::read_resume_data({resume->data(), static_cast<long>(resume->size())}, ec);
        if (!ec && best_hash(saved.info_hashes) == hash) {
          params.have_pieces = std::move(saved.have_pieces);
          params.verified_pieces = std::move(saved.verified_pieces);
          params.unfinished_pieces = std::move(saved.unfinished_pieces);
          params.total_uploaded = saved.total_uploaded;
          for (const lt::tcp::endpoint& peer : saved.peers)
            remember(entry.peers, peer);
          params.peers = std::move(saved.peers);
          params.total_downloaded = saved.total_downloaded;
          params.file_priorities =
              saved.file_priorities.empty() ? params.file_priorities : saved.file_priorities;
        }
      }
      entry.trackers = std::move(prepared->trackers);
      entry.refused = std::move(prepared->refused);
      entry.engine_index = std::move(prepared->engine_index);
      entry.file_size = std::move(prepared->file_size);
      entry.files = std::move(prepared->files);
      {
        std::lock_guard lock(mutex);
        entry.id = next_id++;
        entries[hash] = std::move(entry);
      }
      lt::error_code ec;
      lt::torrent_handle handle = session->add_torrent(std::move(params), ec);
      std::lock_guard lock(mutex);
      if (ec)
        entries.erase(hash);
      else {
        entries[hash].handle = handle;
        entries[hash].file_done_due = true;
      }
    }
    write_session_file();
  }

  void shut_down() {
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
};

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
    std::error_code made;
    std::filesystem::create_directories(impl->persist, made);
    if (made)
      return std::unexpected(TorrentError::text(made.message()));
    try {
      lt::session_params params(settings_for(config));
      if (!config.incoming)
        params.extensions.push_back(std::make_shared<RefuseInbound>());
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
    impl->alert_thread = std::thread([raw] { raw->run_alerts(); });
    return std::shared_ptr<TorrentSession>(new TorrentSession(std::move(impl)));
  };
  co_return co_await run_blocking(std::move(job));
}

Task<TorrentResult<FetchedMetainfo>> TorrentSession::fetch_metainfo(std::string source,
                                                                    std::chrono::seconds limit,
                                                                    CancelToken token,
                                                                    std::shared_ptr<PeerSearch> search) {
  FetchedMetainfo meta;
  std::shared_ptr<const lt::torrent_info> info;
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
    meta.left_out_trackers = left_out(params.trackers, impl_->proxy());
    std::erase_if(params.trackers,
                  [&](const std::string& url) { return !is_usable_tracker(url, impl_->proxy()); });
    params.tracker_tiers.clear();
    params.save_path = (impl_->config.folder / "unsorted").string();
    // Only the metadata is wanted: no piece of any file is ever asked for.
    params.flags |= lt::torrent_flags::default_dont_download;
    params.flags &= ~(lt::torrent_flags::auto_managed | lt::torrent_flags::paused);
    const std::string hash = best_hash(params.info_hashes);
    for (const lt::tcp::endpoint& peer : params.peers)
      meta.seen_peers.push_back(endpoint_text(peer));
    if (search) {
      // The link's usable trackers, each once.
      search->trackers = static_cast<std::uint64_t>(
          std::ranges::count_if(magnet_trackers(link), [&](const std::string& url) {
            return is_usable_tracker(url, impl_->proxy());
          }));
      search->dht_on = impl_->dht_on;
      std::vector<lt::tcp::endpoint> named = params.peers;
      std::ranges::sort(named);
      search->from_link =
          static_cast<std::uint64_t>(std::distance(named.begin(), std::ranges::unique(named).begin()));
    }
    auto waiter = std::make_shared<Wakeup>();
    struct Listing {
      Impl& impl;
      explicit Listing(Impl& of) : impl(of) { impl.listing_begins(); }
      ~Listing() { impl.listing_ends(); }
      Listing(const Listing&) = delete;
      Listing& operator=(const Listing&) = delete;
    };
    const Listing listing(*impl_);
    {
      std::lock_guard lock(impl_->mutex);
      impl_->metadata_waiters[hash] = waiter;
      if (search)
        impl_->searches[hash] = search;
    }
    Impl* impl = impl_.get();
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
      std::lock_guard lock(impl_->mutex);
      impl_->metadata_waiters.erase(hash);
      impl_->searches.erase(hash);
      co_return std::unexpected(std::move(*added.error));
    }
    const lt::torrent_handle handle = added.handle;
    const bool already = added.already;
    const auto deadline = SteadyClock::now() + limit;
    for (;;) {
      auto get_info = [handle] {
        try {
          return handle.torrent_file();
        } catch (const std::exception&) {
          return std::shared_ptr<const lt::torrent_info>();
        }
      };
      info = co_await run_blocking(std::move(get_info));
      if (search) {
        auto count = [handle, search, impl] {
          try {
            const lt::torrent_status status = handle.status({});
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
      if (info || SteadyClock::now() >= deadline)
        break;
      auto woken = co_await waiter->wait_until(
          std::min(deadline, SteadyClock::now() + std::chrono::seconds(1)), token);
      if (!woken)
        break;
    }
    auto peers_of = [handle] {
      std::vector<std::string> peers;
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
      if (info) {
        std::vector<lt::tcp::endpoint>& known = impl_->listing_peers[hash];
        for (const std::string& peer : meta.seen_peers)
          if (const std::optional<lt::tcp::endpoint> endpoint = peer_endpoint(peer))
            remember(known, *endpoint);
      }
    }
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
    meta.metainfo = "d4:info" + std::string(section.data(), static_cast<std::size_t>(section.size())) + "e";
  } else {
    if (auto checked = read_metainfo(source); !checked)
      co_return std::unexpected(checked.error());
    lt::error_code ec;
    info = std::make_shared<lt::torrent_info>(
        lt::span<char const>(source.data(), static_cast<long>(source.size())), ec, lt::from_span);
    if (ec)
      co_return std::unexpected(TorrentErrorKind::not_a_torrent);
    meta.left_out_trackers = left_out(torrent_trackers(source), impl_->proxy());
    meta.metainfo = std::move(source);
  }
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
      if (auto room = disk::check_room(*drive, missing); !room)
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
    std::shared_lock engine(impl->engine_mutex);
    if (!impl->session)
      return std::unexpected(TorrentErrorKind::not_in_list);
    try {
      lt::error_code ec;
      handle = impl->session->add_torrent(std::move(prepared->params), ec);
      if (ec)
        return std::unexpected(TorrentError::text(ec.message()));
      // A torrent that was already in the session ignores the request's
      // peers: they are asked to connect again.
      for (const std::string& peer : peers)
        if (const std::optional<lt::tcp::endpoint> endpoint = peer_endpoint(peer))
          handle.connect_peer(*endpoint);
      const std::string answered = best_hash(handle.info_hashes());
      if (answered != hash)
        return std::unexpected(TorrentError::text(
            fmt::format("the session answered with another torrent ({}) for {}", answered, hash)));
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
      entry.output_folder = folder.string();
      entry.only_files = files;
      entry.paused = paused;
      entry.pause_pending = false;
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

Task<TorrentResult<void>> TorrentSession::pause_torrent(std::string key) {
  Impl* impl = impl_.get();
  auto job = [impl, key = std::move(key)]() -> TorrentResult<void> {
    std::shared_lock engine(impl->engine_mutex);
    auto handle = impl->find(key);
    if (!handle)
      return std::unexpected(handle.error());
    std::vector<lt::tcp::endpoint> connected;
    bool checking = false;
    try {
      const lt::torrent_status status = handle->status({});
      checking = status.state == lt::torrent_status::checking_files ||
                 status.state == lt::torrent_status::checking_resume_data;
      if (!checking) {
        std::vector<lt::peer_info> peers;
        handle->get_peer_info(peers);
        for (const lt::peer_info& peer : peers)
          connected.push_back(peer.ip);
        handle->unset_flags(lt::torrent_flags::auto_managed);
        handle->pause(lt::torrent_handle::graceful_pause);
        handle->save_resume_data();
      }
    } catch (const std::system_error& error) {
      return std::unexpected(TorrentError::text(error.code().message()));
    }
    {
      std::lock_guard lock(impl->mutex);
      const std::string hash = best_hash(handle->info_hashes());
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
  co_return co_await run_blocking(std::move(job));
}

Task<TorrentResult<void>> TorrentSession::resume_torrent(std::string key) {
  Impl* impl = impl_.get();
  auto job = [impl, key = std::move(key)]() -> TorrentResult<void> {
    std::shared_lock engine(impl->engine_mutex);
    auto handle = impl->find(key);
    if (!handle)
      return std::unexpected(handle.error());
    std::vector<lt::tcp::endpoint> peers;
    bool fresh = false;
    {
      std::lock_guard lock(impl->mutex);
      const std::string hash = best_hash(handle->info_hashes());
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
    try {
      handle->unset_flags(lt::torrent_flags::auto_managed);
      handle->resume();
    } catch (const std::system_error& error) {
      return std::unexpected(TorrentError::text(error.code().message()));
    }
    // The peers of before the pause are called at once; the alert thread
    // calls them again while the torrent finds none.
    Impl::call_peers(*handle, peers, fresh);
    impl->write_session_file();
    return {};
  };
  co_return co_await run_blocking(std::move(job));
}

Task<TorrentResult<void>> TorrentSession::remove_torrent(std::string key, bool delete_files) {
  Impl* impl = impl_.get();
  auto job = [impl, key = std::move(key), delete_files]() -> TorrentResult<void> {
    std::shared_lock engine(impl->engine_mutex);
    auto handle = impl->find(key);
    if (!handle)
      return std::unexpected(handle.error());
    const std::string hash = best_hash(handle->info_hashes());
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
      impl->session->remove_torrent(*handle, delete_files ? lt::session::delete_files : lt::remove_flags_t{});
    } catch (const std::system_error&) {
      // The engine dropped it meanwhile; the list no longer holds it either.
    }
    impl->write_session_file();
    return {};
  };
  co_return co_await run_blocking(std::move(job));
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
  std::lock_guard lock(impl_->mutex);
  const auto it = impl_->states.find(*hash);
  if (it == impl_->states.end())
    return std::unexpected(TorrentErrorKind::not_in_list);
  return it->second;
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
      bool paused = false;
      {
        std::lock_guard lock(impl->mutex);
        paused = impl->entries[hash].paused;
      }
      if (paused)
        try {
          handle->resume();
        } catch (const std::system_error&) {
        }
    }
    impl->write_session_file();
    return {};
  };
  co_return co_await run_blocking(std::move(job));
}

Task<TorrentResult<void>> TorrentSession::reannounce(std::string key) {
  Impl* impl = impl_.get();
  auto job = [impl, key = std::move(key)]() -> TorrentResult<void> {
    std::shared_lock engine(impl->engine_mutex);
    auto handle = impl->find(key);
    if (!handle)
      return std::unexpected(handle.error());
    try {
      const lt::torrent_status status = handle->status({});
      // Only a live torrent asks; a paused or checking one is left alone.
      if (!(status.flags & lt::torrent_flags::paused) && !status.errc &&
          status.state != lt::torrent_status::checking_files &&
          status.state != lt::torrent_status::checking_resume_data)
        handle->force_reannounce();
    } catch (const std::system_error& error) {
      return std::unexpected(TorrentError::text(error.code().message()));
    }
    return {};
  };
  co_return co_await run_blocking(std::move(job));
}

Task<TorrentResult<void>> TorrentSession::set_piece_order(std::string key, std::uint8_t mode) {
  Impl* impl = impl_.get();
  auto job = [impl, key = std::move(key), mode]() -> TorrentResult<void> {
    std::shared_lock engine(impl->engine_mutex);
    auto handle = impl->find(key);
    if (!handle)
      return std::unexpected(handle.error());
    try {
      if (mode == 2)
        handle->unset_flags(lt::torrent_flags::sequential_download);
      else
        handle->set_flags(lt::torrent_flags::sequential_download);
      const std::shared_ptr<const lt::torrent_info> info = handle->torrent_file();
      if (mode == 1 && info) {
        const lt::file_storage& storage = info->files();
        const std::vector<lt::download_priority_t> files = handle->get_file_priorities();
        for (const lt::file_index_t index : storage.file_range()) {
          const auto at = static_cast<std::size_t>(static_cast<int>(index));
          if (storage.pad_file_at(index) || storage.file_size(index) == 0 ||
              (at < files.size() && files[at] == lt::dont_download))
            continue;
          const lt::peer_request first = storage.map_file(index, 0, 1);
          const lt::peer_request last = storage.map_file(index, storage.file_size(index) - 1, 1);
          handle->piece_priority(first.piece, lt::top_priority);
          handle->piece_priority(last.piece, lt::top_priority);
        }
      }
    } catch (const std::system_error& error) {
      return std::unexpected(TorrentError::text(error.code().message()));
    }
    return {};
  };
  co_return co_await run_blocking(std::move(job));
}

Task<TorrentResult<void>> TorrentSession::choose_files(std::string key, std::vector<std::uint64_t> files) {
  Impl* impl = impl_.get();
  auto job = [impl, key = std::move(key), files = std::move(files)]() -> TorrentResult<void> {
    std::shared_lock engine(impl->engine_mutex);
    auto handle = impl->find(key);
    if (!handle)
      return std::unexpected(handle.error());
    std::string hash;
    std::vector<lt::file_index_t> engine_index;
    {
      std::lock_guard lock(impl->mutex);
      hash = best_hash(handle->info_hashes());
      if (auto it = impl->entries.find(hash); it != impl->entries.end())
        engine_index = it->second.engine_index;
    }
    try {
      const std::shared_ptr<const lt::torrent_info> info = handle->torrent_file();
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
      handle->prioritize_files(*priorities);
      handle->save_resume_data();
    } catch (const std::system_error& error) {
      return std::unexpected(TorrentError::text(error.code().message()));
    }
    impl->write_session_file();
    return {};
  };
  co_return co_await run_blocking(std::move(job));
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
