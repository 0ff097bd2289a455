#pragma once
// The automation channel's server: a listener on 127.0.0.1 at a port the
// system chooses, the endpoint file "ipc.json" that names the port and this
// run's token, and the accept thread "tov-ipc".
//
// NOTE: a peer gets a thread only once it has shown the token. The accept
// thread holds up to 64 loopback connections that have not yet, each no
// longer than a request line may take (3 s from its start, as once served:
// a client slowed by a loaded machine still gets its answer), reading their
// first bytes as they come; the oldest is let go
// when a new one needs the room. A request line starts {"token":"<token>",
// so an honest client shows it at once, and programs that connect and wait
// cannot take the places the program's own clients need. A line that does
// not start so is judged whole once it ends within its first 4 KiB.
// A peer with the token is served on its own thread "tov-ipc-conn"
// (connection.hpp), at most 32 at once; past that it is answered "busy".
//
// An accept failure (too many open files, no buffers) backs off from 5 ms up
// to 500 ms before the next try instead of spinning; the back-off ends when
// an accept succeeds again.
//
// Threads: start() from the start-up thread; the accessors from any thread.
// Destroying the server stops the accept thread, shuts the connections still
// served down (nothing half-read is carried out) and waits for their threads,
// which then end at once or, while they wait for the application's answer,
// within 2 s.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>

#include "base/error.hpp"
#include "base/thread.hpp"
#include "ipc/connection.hpp"
#include "ipc/queue.hpp"
#include "platform/unique_fd.hpp"

namespace tov::ipc {

inline constexpr std::size_t k_max_connections = 32;
inline constexpr std::size_t k_max_pending = 64;
inline constexpr std::size_t k_pending_bytes = 4096;

enum class ServerErrorKind { listen, endpoint };
std::string_view sentence(ServerErrorKind kind);
using ServerError = ComponentError<ServerErrorKind>;

// True for 127.x.y.z and for ::1 exactly (a mapped IPv4 address is not).
bool is_loopback_peer(const ::sockaddr_storage& peer);

class ChannelServer {
public:
  // Listens, makes the token, writes data_dir/"ipc.json" (0600; the folder is
  // created 0700 when missing, and a folder of ours that others may enter is
  // made 0700) and only then starts accepting. When the file
  // cannot be written the listener is closed and no server runs.
  static std::expected<std::unique_ptr<ChannelServer>, ServerError>
  start(const std::filesystem::path& data_dir, QueueSender queue, WakeHook wake);

  ChannelServer(const ChannelServer&) = delete;
  ChannelServer& operator=(const ChannelServer&) = delete;
  ~ChannelServer();

  std::uint16_t port() const { return port_; }
  const std::string& token() const;
  // Accept calls that failed so far (diagnostics and tests).
  std::uint64_t accept_failures() const;
  // Peers with the token answered "busy" so far (diagnostics and tests).
  std::uint64_t busy_answers() const;

  struct Shared;
  struct Pending;

private:
  ChannelServer(platform::UniqueFd listener, std::uint16_t port, std::shared_ptr<Shared> shared);
  void accept_loop();
  void accept_one(std::vector<Pending>& pending);
  bool advance(Pending& pending);
  bool promote(Pending& pending);

  platform::UniqueFd listener_;
  platform::UniqueFd stop_; // eventfd: wakes the accept thread to end
  std::uint16_t port_;
  std::shared_ptr<Shared> shared_;
  // Accept-thread state: the back-off after failed accepts.
  std::chrono::milliseconds backoff_{0};
  std::chrono::steady_clock::time_point accept_again_{};
  tov::Thread accepter_;
};

} // namespace tov::ipc
