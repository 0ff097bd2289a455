#pragma once
// The automation channel's server: a listener on 127.0.0.1 at a port the
// system chooses, the endpoint file "ipc.json" that names the port and this
// run's token, and the accept thread "tov-ipc" that serves loopback peers, at
// most 8 at once, each on its own thread "tov-ipc-conn" (connection.hpp).
//
// An accept failure (too many open files, no buffers) backs off from 5 ms up
// to 500 ms before the next try instead of spinning; the back-off ends when
// an accept succeeds again.
//
// Threads: start() from the start-up thread; the accessors from any thread.
// Destroying the server stops the accept thread and waits for the connection
// threads still serving (each ends within about 4 s).

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <sys/socket.h>

#include "base/error.hpp"
#include "ipc/connection.hpp"
#include "ipc/queue.hpp"
#include "platform/unique_fd.hpp"

namespace tov::ipc {

inline constexpr std::size_t k_max_connections = 8;

enum class ServerErrorKind { listen, endpoint };
std::string_view sentence(ServerErrorKind kind);
using ServerError = ComponentError<ServerErrorKind>;

// True for 127.x.y.z and for ::1 exactly (a mapped IPv4 address is not).
bool is_loopback_peer(const ::sockaddr_storage& peer);

class ChannelServer {
public:
  // Listens, makes the token, writes data_dir/"ipc.json" (0600; the folder is
  // created 0700 when missing) and only then starts accepting. When the file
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

  struct Shared;

private:
  ChannelServer(platform::UniqueFd listener, std::uint16_t port, std::shared_ptr<Shared> shared);
  void accept_loop();

  platform::UniqueFd listener_;
  platform::UniqueFd stop_; // eventfd: wakes the accept thread to end
  std::uint16_t port_;
  std::shared_ptr<Shared> shared_;
  std::thread accepter_;
};

} // namespace tov::ipc
