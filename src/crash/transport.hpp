#pragma once
// The wire between the application and its crash monitor: a Unix-domain
// stream socket carrying frames of an 8-byte header (kind, payload length,
// both little-endian 32-bit) and the payload.
//
// Both ends are ours, but the socket is reachable by anything running as the
// same user, so each end checks who is on the other side (SO_PEERCRED): the
// same user and the one process it expects.
//
// Threads: any. The writes used by the crash handler (send_frame) are
// async-signal-safe.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>

#include "base/error.hpp"
#include "platform/unique_fd.hpp"

namespace tov::crash {

enum class FrameKind : std::uint32_t {
  dump_request = 0,
  dump_done = 1,
  ping = 2,
  pong = 3,
  // 4 + MessageKind for the context messages.
  first_message = 4,
};

// The context messages, numbered as on the wire (transport kind 4 + k).
enum class MessageKind : std::uint32_t {
  session = 1,
  panic = 2,
  freeze = 3,
  recovered = 4,
  closing = 5,
  app_state = 6,
};

inline constexpr std::size_t frame_header_size = 8;
inline constexpr std::size_t dump_request_size = 20;

// The exception code of a dump the application asks for itself (a panic or a
// freeze) rather than one caused by a signal.
inline constexpr std::uint32_t requested_dump_code = 0x0CCA11ED;

struct DumpRequest {
  std::uint64_t exception = 0; // address of the ExceptionRecord in the application
  std::uint32_t process = 0;
  std::uint32_t thread = 0;
  std::uint32_t code = 0; // the signal number, or requested_dump_code
};

std::array<std::uint8_t, dump_request_size> encode_dump_request(const DumpRequest& request);
std::optional<DumpRequest> decode_dump_request(std::span<const std::uint8_t> payload);

struct Frame {
  std::uint32_t kind = 0;
  std::string payload;
};

// Writes header and payload with one send call (MSG_NOSIGNAL: a gone peer is
// an error, never SIGPIPE). Async-signal-safe for payloads up to 64 bytes.
bool send_frame(int fd, std::uint32_t kind, const void* payload, std::size_t size);

// Longest payload either end accepts; the context messages are small.
inline constexpr std::uint32_t max_payload = 1 << 20;

enum class ReadOutcome : std::uint8_t { frame, closed, timed_out, bad };

// Reads one frame, waiting at most `limit` for all of it (none: no limit).
ReadOutcome read_frame(int fd, Frame& frame, std::optional<std::chrono::milliseconds> limit);

// Waits at most `limit_ms` for the next frame's header only, reading it
// without allocating: what the crash handler uses. Async-signal-safe. The
// kind read, or none when the peer closed, timed out or sent too little.
std::optional<std::uint32_t> read_header_bounded(int fd, int limit_ms);

// Whether the process at the other end of `fd` runs as this user and is
// `expected_pid`.
bool peer_is(int fd, pid_t expected_pid);

// The monitor's socket for the application `pid`: in $XDG_RUNTIME_DIR (a
// private folder by definition) when it is set, else in a 0700 folder "run"
// of the data folder, never in the shared temporary folder where another user
// could take the name first. The folder is created when missing.
Result<std::filesystem::path> monitor_socket_path(const std::filesystem::path& data_dir, pid_t pid);

// A listening socket at `path`, 0600. Only a stale socket of this user is
// replaced; a live socket, a file, a folder or a link there is an error and
// stays as it was.
Result<platform::UniqueFd> listen_at(const std::filesystem::path& path);
Result<platform::UniqueFd> connect_to(const std::filesystem::path& path);

} // namespace tov::crash
