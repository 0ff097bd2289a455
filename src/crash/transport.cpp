#include "crash/transport.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include "platform/dirs.hpp"

namespace tov::crash {
namespace {

void put32(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t get32(const std::uint8_t* in) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | in[i];
  return value;
}

std::int64_t now_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Reads exactly `size` bytes before `deadline_ms` (negative: no deadline).
ReadOutcome read_exact(int fd, void* data, std::size_t size, std::int64_t deadline_ms) {
  auto* bytes = static_cast<std::uint8_t*>(data);
  std::size_t got = 0;
  while (got < size) {
    int wait = -1;
    if (deadline_ms >= 0) {
      std::int64_t left = deadline_ms - now_ms();
      if (left <= 0)
        return ReadOutcome::timed_out;
      wait = static_cast<int>(left);
    }
    pollfd pfd{fd, POLLIN, 0};
    int ready = ::poll(&pfd, 1, wait);
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready < 0)
      return ReadOutcome::closed;
    if (ready == 0)
      return ReadOutcome::timed_out;
    ssize_t n = ::recv(fd, bytes + got, size - got, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (n <= 0)
      return ReadOutcome::closed;
    got += static_cast<std::size_t>(n);
  }
  return ReadOutcome::frame;
}

Result<sockaddr_un> address_of(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof address.sun_path)
    return std::unexpected(Error(fmt::format("socket path too long: {}", text)));
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// Makes room at `path` for a new socket: only a socket of this user that
// nobody answers on any more (left by a monitor that died) is removed.
// Anything else there stays, and listening fails: a file, a folder or a
// link is not ours to delete, and a live socket belongs to a running
// monitor.
Result<void> clear_stale_socket(const std::filesystem::path& path, const sockaddr_un& address) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT)
      return {};
    return std::unexpected(Error::from_errno("stat"));
  }
  if (!S_ISSOCK(st.st_mode))
    return std::unexpected(Error(fmt::format("{} exists and is not a socket", path.string())));
  if (st.st_uid != ::getuid())
    return std::unexpected(Error(fmt::format("{} is a socket of another user", path.string())));
  platform::UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!probe)
    return std::unexpected(Error::from_errno("socket"));
  if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
      errno == EAGAIN || errno == EINPROGRESS)
    return std::unexpected(Error(fmt::format("{} is in use by another monitor", path.string())));
  if (errno != ECONNREFUSED)
    return std::unexpected(Error::from_errno("connect"));
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    return std::unexpected(Error::from_errno("unlink"));
  return {};
}

} // namespace

std::array<std::uint8_t, dump_request_size> encode_dump_request(const DumpRequest& request) {
  std::array<std::uint8_t, dump_request_size> out{};
  put32(out.data(), static_cast<std::uint32_t>(request.exception));
  put32(out.data() + 4, static_cast<std::uint32_t>(request.exception >> 32));
  put32(out.data() + 8, request.process);
  put32(out.data() + 12, request.thread);
  put32(out.data() + 16, request.code);
  return out;
}

std::optional<DumpRequest> decode_dump_request(std::span<const std::uint8_t> payload) {
  if (payload.size() != dump_request_size)
    return std::nullopt;
  DumpRequest request;
  request.exception = get32(payload.data()) | (std::uint64_t(get32(payload.data() + 4)) << 32);
  request.process = get32(payload.data() + 8);
  request.thread = get32(payload.data() + 12);
  request.code = get32(payload.data() + 16);
  return request;
}

bool send_frame(int fd, std::uint32_t kind, const void* payload, std::size_t size) {
  if (size > max_payload)
    return false;
  // One send call per frame, so that frames from several threads never
  // interleave. Small frames are built on the stack (the crash handler sends
  // these); larger ones go out as one vectored message.
  std::uint8_t header[frame_header_size];
  put32(header, kind);
  put32(header + 4, static_cast<std::uint32_t>(size));
  iovec parts[2] = {{header, sizeof header}, {const_cast<void*>(payload), size}};
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = size > 0 ? 2 : 1;
  std::size_t total = sizeof header + size;
  for (;;) {
    ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    // A stream socket of our own with a roomy buffer takes a small frame
    // whole; a short write means the peer is in trouble.
    return n == static_cast<ssize_t>(total);
  }
}

ReadOutcome read_frame(int fd, Frame& frame, std::optional<std::chrono::milliseconds> limit) {
  std::int64_t deadline = limit ? now_ms() + limit->count() : -1;
  std::uint8_t header[frame_header_size];
  ReadOutcome outcome = read_exact(fd, header, sizeof header, deadline);
  if (outcome != ReadOutcome::frame)
    return outcome;
  frame.kind = get32(header);
  std::uint32_t size = get32(header + 4);
  if (size > max_payload)
    return ReadOutcome::bad;
  frame.payload.assign(size, '\0');
  outcome = read_exact(fd, frame.payload.data(), size, deadline);
  if (outcome == ReadOutcome::closed)
    return ReadOutcome::bad;
  return outcome;
}

std::optional<std::uint32_t> read_header_bounded(int fd, int limit_ms) {
  std::uint8_t header[frame_header_size];
  if (read_exact(fd, header, sizeof header, now_ms() + limit_ms) != ReadOutcome::frame)
    return std::nullopt;
  return get32(header);
}

bool peer_is(int fd, pid_t expected_pid) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
    return false;
  return credentials.uid == ::getuid() && credentials.pid == expected_pid;
}

Result<std::filesystem::path> monitor_socket_path(const std::filesystem::path& data_dir, pid_t pid) {
  std::filesystem::path folder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    folder = runtime;
  } else {
    folder = data_dir / "run";
    TRY(platform::create_private_dirs(folder));
    // An existing folder keeps its mode in create_private_dirs; this one must
    // be ours alone whoever made it.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
      return std::unexpected(Error::from_errno("stat"));
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
      return std::unexpected(Error(fmt::format("{} is not a folder of this user", folder.string())));
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
      return std::unexpected(Error::from_errno("chmod"));
  }
  return folder / fmt::format("tov-crash-{}.sock", pid);
}

Result<platform::UniqueFd> listen_at(const std::filesystem::path& path) {
  auto address = TRY(address_of(path));
  platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd)
    return std::unexpected(Error::from_errno("socket"));
  TRY(clear_stale_socket(path, address));
  // Made 0600 from the start (umask), so nobody else can connect in between.
  mode_t old = ::umask(0177);
  int bound = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  int error = errno;
  ::umask(old);
  if (bound != 0)
    return std::unexpected(Error::from_errno(error, "bind"));
  if (::listen(fd.get(), 128) != 0)
    return std::unexpected(Error::from_errno("listen"));
  return fd;
}

Result<platform::UniqueFd> connect_to(const std::filesystem::path& path) {
  auto address = TRY(address_of(path));
  platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd)
    return std::unexpected(Error::from_errno("socket"));
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return std::unexpected(Error::from_errno("connect"));
  return fd;
}

} // namespace tov::crash
