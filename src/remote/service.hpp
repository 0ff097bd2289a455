#pragma once
// The remote control service: one shared object the application makes at
// start and keeps. It holds the configuration and status of the server, the
// paired devices and the pairing code, each behind its own lock. Restarts
// are serialised by a lock of their own, held for the whole restart; what
// readers see of the server (status, fingerprint, generation) is behind a
// short lock a restart takes only to publish, so that a reader never waits
// for sockets to close, a certificate or a bind. No other code path holds
// two locks at once.
//
// Threads: every public call from any thread. The routes call the
// route-side operations from the runtime's task threads.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

#include "base/runtime.hpp"
#include "i18n/phone_texts.hpp"
#include "ipc/queue.hpp"
#include "platform/netif.hpp"
#include "remote/answers.hpp"
#include "remote/bodies.hpp"
#include "remote/devices.hpp"
#include "remote/pairing.hpp"
#include "remote/watch.hpp"
#include "torrent/errors.hpp"

namespace tov::remote {

class Listener;

struct RemoteConfig {
  std::string listen;             // empty: every private address; else an address or an interface name
  std::vector<std::string> hosts; // further names the Host header may use
  std::uint16_t port = 8463;
  bool on = false;
  friend bool operator==(const RemoteConfig&, const RemoteConfig&) = default;
};

struct RemoteStatus {
  enum class Kind : std::uint8_t { stopped, listening, no_address, port_in_use, failed };
  Kind kind = Kind::stopped;
  std::vector<boost::asio::ip::tcp::endpoint> addresses; // listening
  std::uint16_t port = 0;                                // port_in_use
  std::string error;                                     // failed

  static RemoteStatus of(Kind kind) {
    RemoteStatus status;
    status.kind = kind;
    return status;
  }
};

// What the application hands over when it makes the service.
struct RemoteParts {
  Runtime* runtime = nullptr;
  ipc::QueueSender queue{nullptr};
  std::function<void()> wake;
  std::filesystem::path folder; // "remote" in the data folder
  std::function<i18n::PhoneTexts(std::string_view)> texts;
  // The computer's interfaces; the system's table when not set.
  std::function<std::vector<platform::InterfaceAddress>()> interfaces;
  // How long a route waits for the application.
  std::chrono::milliseconds answer_wait{5000};
  // How often the address watch looks when the kernel announces nothing.
  std::chrono::milliseconds watch_period{k_watch_period};
  // Called by every restart once the last run is stopped, before the
  // certificate and the binding; tests hold a restart there.
  std::function<void()> restarting;
};

// What a pairing window shows: the code and its time left, the device that
// paired with it, or that wrong guesses used it up (a new code is then
// needed: new_pairing_code).
struct PairingProgress {
  std::optional<std::string> code;
  std::chrono::seconds left{0};
  std::optional<std::string> paired_name;
  std::optional<ipc::BurntCode> burnt;
};

class Remote : public std::enable_shared_from_this<Remote> {
public:
  static std::shared_ptr<Remote> make(RemoteParts parts);
  ~Remote();

  // Restarts the server when `config` differs from the one applied last
  // (always on the first call). Blocks for the certificate and the binding.
  void apply_config(RemoteConfig config);
  // The readers never wait for a restart: during one they see what the last
  // one published.
  RemoteStatus status() const;
  // "https://{address}:{port}/" of every listener, private ranges first.
  std::vector<std::string> urls() const;
  std::optional<std::string> fingerprint() const;
  std::uint64_t generation() const;

  std::vector<Device> devices() const;
  void forget(std::string_view id);
  std::string new_pairing_code();
  void cancel_pairing();
  PairingProgress pairing_progress() const;

  // ---- used by the routes ----
  Response pair(const ClientAddress& from, const PairBody& body);
  // The signed-in device's id, or the 401 answer.
  std::expected<std::string, Response> require_device(const http::request_header<>& request);
  Response forget_device(const http::request_header<>& request);
  // Hands a request to the application and waits for its answer.
  Task<Response> ask_app(ipc::Envelope envelope);
  // Why `bytes` from `from` is no .torrent the session would take (logged),
  // or none. The parse runs on the blocking pool.
  Task<std::optional<torrent::TorrentError>> torrent_fault(std::shared_ptr<const std::string> bytes,
                                                           ClientAddress from);
  i18n::PhoneTexts page_texts(std::string_view languages) const;

  // ---- used by the address watch ----
  // The computer's private addresses now (blocks: runs on the pool).
  std::vector<boost::asio::ip::address> private_addresses() const;
  // Restarts the server when `current` differs from the addresses of the
  // last start and `from` is still the server's watch; tells whether the
  // watch is done (it was replaced, stopped, or has just been succeeded).
  bool follow_addresses(std::vector<boost::asio::ip::address> current, const AddressWatch::State& from);

private:
  // What a start of the server leaves for the readers.
  struct Started {
    RemoteStatus status;
    std::optional<std::string> fingerprint; // none: the last one stays
  };

  explicit Remote(RemoteParts parts);
  void restart(); // under restart_mutex_
  // Starts the run numbered `generation` of `config` (under restart_mutex_).
  Started start(const RemoteConfig& config, std::vector<std::future<void>> closing, std::uint64_t generation);
  // The futures are ready once the old listening sockets have closed.
  std::vector<std::future<void>> stop_tasks();

  RemoteParts parts_;

  // Held by a restart from its beginning to its end.
  mutable std::mutex restart_mutex_;
  std::optional<RemoteConfig> config_;
  std::vector<std::shared_ptr<Listener>> listeners_;
  std::vector<boost::asio::ip::address> addresses_; // chosen by the last start
  std::shared_ptr<AddressWatch> watch_;

  // Held only to read or publish, never across a wait.
  mutable std::mutex state_mutex_;
  std::optional<std::string> fingerprint_;
  RemoteStatus status_;
  std::uint64_t generation_ = 0;

  mutable std::mutex devices_mutex_;
  DeviceStore devices_;

  mutable std::mutex pairing_mutex_;
  PairingState pairing_;
};

} // namespace tov::remote
