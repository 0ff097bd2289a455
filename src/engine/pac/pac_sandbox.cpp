/*
 * Runs one script evaluation in a freshly spawned process and serves its requests over a socket
 * pair. run_script sends the start message, then loops over poll, read and channel::take until an
 * answer, a failure, the deadline or the end of the process. Runner owns the child's pid, so the
 * child is reaped on each way out. The host functions run on the calling thread, and an exception
 * from one of them becomes an empty reply.
 */
#include "engine/pac/pac_sandbox.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>

#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/pac/pac_channel.hpp"
#include "platform/unique_fd.hpp"

extern char** environ;

namespace tov::pac {

namespace {

using Clock = std::chrono::steady_clock;

// Turns a waitpid status into error text. The status is encoded, so the macros must pick the case
// before the signal or exit code is extracted.
std::string describe_end(int status) {
  if (WIFSIGNALED(status))
    return fmt::format("the script's process ended on signal {}", WTERMSIG(status));
  if (WIFEXITED(status))
    return fmt::format("the script's process ended with code {} before answering", WEXITSTATUS(status));
  return "the script's process ended before answering";
}

// Sole owner of the child's pid; a copy would kill and reap the same process twice, so copying is
// deleted.
class Runner {
public:
  explicit Runner(pid_t pid) : pid_(pid) {}
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;
  ~Runner() { stop(); }

  // Kills the runner (it has answered, or must stop) and reaps it.
  void stop() {
    // The check matters after a reap: pid_ is then -1, and kill(-1) would signal every process the
    // program may signal.
    if (pid_ > 0)
      ::kill(pid_, SIGKILL);
    reap();
  }

  // Waits for the runner's end; its wait status, or none when it was reaped
  // elsewhere. GCC 12 takes the copy of an empty optional for a read of its
  // unset value (GCC bug 80635).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
  std::optional<int> reap() {
    if (pid_ <= 0)
      return status_;
    int status = 0;
    pid_t got;
    do
      got = ::waitpid(pid_, &status, 0);
    while (got < 0 && errno == EINTR);
    // Once reaped, the number may be given to another process, so it is forgotten and later calls
    // return the stored status.
    pid_ = -1;
    if (got > 0)
      status_ = status;
    return status_;
  }
#pragma GCC diagnostic pop

private:
  pid_t pid_;
  std::optional<int> status_;
};

// Returns the new pid, which the caller must reap. posix_spawn reports failure through its return
// value, not errno.
std::expected<pid_t, std::string> spawn(const std::filesystem::path& runner, int fd) {
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0)
    return std::unexpected("cannot start the script: out of memory");
  // The socket becomes standard input; nothing else of the program's files
  // and connections reaches the runner.
  ::posix_spawn_file_actions_adddup2(&actions, fd, 0);
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::string program = runner.string();
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (error != 0)
    return std::unexpected(
        fmt::format("cannot start the script runner {}: {}", program, std::strerror(error)));
  return pid;
}

// Loops because a stream socket may accept only part of the bytes; false means the peer is gone or
// the send failed.
bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // Without MSG_NOSIGNAL, writing to a runner that has exited would raise SIGPIPE, which by
    // default ends the whole program.
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR)
      continue;
    if (sent <= 0)
      return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

} // namespace

std::expected<std::string, std::string> run_script(const std::filesystem::path& runner,
                                                   std::string_view script, std::string_view url,
                                                   std::string_view host, const Host& functions,
                                                   const Limits& limits) {
  channel::Start start{
      .heap_bytes = limits.heap_bytes,
      .now_ms = std::nullopt,
      .url = std::string(url),
      .host = std::string(host),
      .script = std::string(script),
  };
  // The clock is read once, so all date helpers in this evaluation see the same moment.
  if (functions.now)
    start.now_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(functions.now().time_since_epoch()).count();

  int ends[2];
  // Close-on-exec keeps both ends out of other programs started meanwhile; the dup2 onto
  // descriptor 0 yields a copy without that flag.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    return std::unexpected(fmt::format("cannot start the script: socketpair: {}", std::strerror(errno)));
  platform::UniqueFd ours(ends[0]);
  platform::UniqueFd theirs(ends[1]);

  // Taken before the spawn, so the runner's start-up counts against the time limit.
  const auto began = Clock::now();
  auto pid = spawn(runner, theirs.get());
  if (!pid)
    return std::unexpected(pid.error());
  Runner child(*pid);
  // Our copy of the runner's end must be closed, or read would never report end of file after the
  // runner exits.
  theirs.reset();

  // The start message may exceed the socket's buffer; the runner reads it at once.
  if (!send_all(ours.get(), channel::frame(channel::start, channel::encode(start)))) {
    auto status = child.reap();
    return std::unexpected(status ? describe_end(*status) : "the script's process ended before answering");
  }

  const auto last_end = began + limits.time + limits.max_extension;
  auto end = began + limits.time;
  std::string buffer;
  char chunk[65536];

  while (true) {
    auto now = Clock::now();
    if (now >= end) {
      child.stop();
      return std::unexpected("the script did not finish in time");
    }
    // Rounded up, so a remaining 0.4 ms waits 1 ms instead of polling with 0 in a busy loop. The
    // cap below keeps the value within int; the loop then checks the deadline again.
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(end - now).count();
    pollfd entry{.fd = ours.get(), .events = POLLIN, .revents = 0};
    int ready = ::poll(&entry, 1, static_cast<int>(std::min<std::int64_t>(wait, 60000)));
    if (ready < 0 && errno != EINTR) {
      child.stop();
      return std::unexpected(fmt::format("cannot watch the script: poll: {}", std::strerror(errno)));
    }
    if (ready <= 0)
      continue;

    ssize_t got = ::read(ours.get(), chunk, sizeof chunk);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (got < 0 && errno != ECONNRESET) {
      child.stop();
      return std::unexpected(fmt::format("cannot read the script's answer: {}", std::strerror(errno)));
    }
    // The runner is gone (a reset: it left with our message unread).
    if (got <= 0) {
      // Reaped without a kill, so the status shows how the process ended by itself.
      auto status = child.reap();
      return std::unexpected(status ? describe_end(*status) : "the script's process ended before answering");
    }
    buffer.append(chunk, static_cast<std::size_t>(got));

    bool too_long = false;
    // One read may bring several messages or part of one; an incomplete message stays in the
    // buffer for the next read.
    while (auto message = channel::take(buffer, too_long)) {
      switch (message->type) {
      case channel::resolve: {
        // The lookup's time is added to the script's, up to the last end.
        auto lookup_began = Clock::now();
        std::string address;
        try {
          if (functions.resolve)
            address = functions.resolve(message->payload);
        } catch (...) {
          address.clear();
        }
        // With a limit of 5 s and an extension of 20 s, a 3 s lookup moves the end from 5 s to 8
        // s, and no number of lookups moves it past 25 s.
        end = std::min(end + (Clock::now() - lookup_began), last_end);
        // A reply goes out even when the lookup failed, because the runner blocks until it gets
        // one.
        send_all(ours.get(), channel::frame(channel::resolved, address));
        break;
      }
      case channel::ask_my_ip: {
        std::string address;
        try {
          if (functions.my_ip)
            address = functions.my_ip();
        } catch (...) {
          address.clear();
        }
        send_all(ours.get(), channel::frame(channel::my_ip, address));
        break;
      }
      case channel::answer:
        child.stop();
        return std::move(message->payload);
      case channel::failure:
        child.stop();
        return std::unexpected(std::move(message->payload));
      default:
        child.stop();
        return std::unexpected("the script's process sent garbage");
      }
    }
    if (too_long) {
      child.stop();
      return std::unexpected("the script's answer is too long");
    }
  }
}

} // namespace tov::pac
