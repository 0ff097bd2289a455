/*
 * run_script forks a child, gives it one end of a socket pair and loops over poll and read on the
 * other end until an answer, a failure, the end of the stream or the deadline. The child evaluates
 * the script and reports in typed frames, which the parent cuts out of a growing buffer. The
 * frames around a name lookup move the deadline. After the fork a Child object owns the process,
 * so that it is reaped whichever way the loop is left.
 */
#include "engine/pac_sandbox.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>

#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/pac_duktape.hpp"
#include "platform/unique_fd.hpp"

namespace tov::pac {

namespace {

using Clock = std::chrono::steady_clock;

// Frames from the child: one type byte, a 32-bit little-endian length, the bytes.
enum Frame : char {
  // These values travel as the first byte of a frame; run_script switches on that byte and takes
  // any other value for garbage.
  lookup_began = 'B',
  lookup_ended = 'D',
  answer = 'A',
  failure = 'E',
};

// Larger than any text a script can build within its heap.
constexpr std::size_t k_max_frame = 64u << 20;

// send may take just part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into a
// false result instead of a SIGPIPE that would kill the process.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

bool send_frame(int fd, Frame type, std::string_view payload) {
  char head[5];
  head[0] = type;
  auto length = static_cast<std::uint32_t>(payload.size());
  // Lowest byte first: a length of 300 (0x12C) goes out as 2C 01 00 00.
  for (int i = 0; i < 4; ++i)
    head[1 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  return write_all(fd, head, sizeof head) && write_all(fd, payload.data(), payload.size());
}

[[noreturn]] void child_main(int fd, Evaluation evaluation) {
  // Only the report channel and the standard streams stay open: the script's
  // process has no business with the program's files and connections.
  constexpr int k_channel = 3;
  // A channel that already is descriptor 3 is kept as it is; otherwise the copy lands on 3 and the
  // old number goes with the rest when everything from 4 up is closed.
  if (fd != k_channel && ::dup2(fd, k_channel) < 0)
    ::_exit(71);
  ::close_range(k_channel + 1, ~0u, 0);

  evaluation.lookup_began = [] { send_frame(k_channel, lookup_began, {}); };
  evaluation.lookup_ended = [] { send_frame(k_channel, lookup_ended, {}); };
  auto result = evaluate(evaluation);
  if (result)
    send_frame(k_channel, answer, *result);
  else
    send_frame(k_channel, failure, result.error());
  ::_exit(0);
}

std::string describe_end(int status) {
  if (WIFSIGNALED(status))
    return fmt::format("the script's process ended on signal {}", WTERMSIG(status));
  if (WIFEXITED(status))
    return fmt::format("the script's process ended with code {} before answering", WEXITSTATUS(status));
  return "the script's process ended before answering";
}

class Child {
public:
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { end(); }

  // Kills the child (it has answered, or must stop) and reaps it; its wait
  // status, or none when it was reaped elsewhere.
  std::optional<int> end() {
    // pid_ is -1 once the child is reaped, so the destructor after an earlier end() or reap() does
    // nothing. Without this check kill(-1) would reach every process the user may signal.
    if (pid_ <= 0)
      return status_;
    ::kill(pid_, SIGKILL);
    int status = 0;
    pid_t got;
    do
      got = ::waitpid(pid_, &status, 0);
    while (got < 0 && errno == EINTR);
    pid_ = -1;
    if (got > 0)
      status_ = status;
    return status_;
  }

  // Reaps a child that closed its end; its wait status.
  std::optional<int> reap() {
    // No kill is sent here, so the status shows how the child ended by itself, which describe_end
    // puts into words.
    if (pid_ <= 0)
      return status_;
    int status = 0;
    pid_t got;
    do
      got = ::waitpid(pid_, &status, 0);
    while (got < 0 && errno == EINTR);
    pid_ = -1;
    if (got > 0)
      status_ = status;
    return status_;
  }

private:
  pid_t pid_;
  std::optional<int> status_;
};

} // namespace

std::expected<std::string, std::string> run_script(std::string_view script, std::string_view url,
                                                   std::string_view host, const Host& functions,
                                                   const Limits& limits) {
  Evaluation evaluation{
      .script = script,
      .url = url,
      .host = host,
      .functions = &functions,
      .heap_bytes = limits.heap_bytes,
      .now_ms = std::nullopt,
      .lookup_began = {},
      .lookup_ended = {},
  };
  if (functions.now)
    evaluation.now_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(functions.now().time_since_epoch()).count();

  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    return std::unexpected(fmt::format("cannot start the script: socketpair: {}", std::strerror(errno)));
  platform::UniqueFd ours(ends[0]);
  platform::UniqueFd theirs(ends[1]);

  const auto start = Clock::now();
  pid_t pid = ::fork();
  if (pid < 0)
    return std::unexpected(fmt::format("cannot start the script: fork: {}", std::strerror(errno)));
  if (pid == 0) {
    // Released, not closed: dup2 or close_range in child_main drops the child's copy. The views in
    // the evaluation stay valid there because fork copies the parent's memory.
    ours.release();
    child_main(theirs.release(), evaluation);
  }
  Child child(pid);
  // While the parent held the child's end open, read would not report the end of the stream when
  // the child dies.
  theirs.reset();

  const auto last_end = start + limits.time + limits.max_extension;
  auto end = start + limits.time;
  std::optional<Clock::time_point> lookup_start;
  std::string buffer;
  char chunk[65536];

  while (true) {
    auto now = Clock::now();
    // While a lookup runs the end moves back by its length, so only the last
    // possible end applies meanwhile.
    auto limit = lookup_start ? last_end : end;
    if (now >= limit) {
      child.end();
      return std::unexpected("the script did not finish in time");
    }
    // Rounded up: 0.4 ms left would otherwise become a poll of 0 ms and spin until the limit. The
    // cap keeps the value within an int; a longer wait just takes another turn.
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(limit - now).count();
    pollfd entry{.fd = ours.get(), .events = POLLIN, .revents = 0};
    int ready = ::poll(&entry, 1, static_cast<int>(std::min<std::int64_t>(wait, 60000)));
    if (ready < 0 && errno != EINTR) {
      child.end();
      return std::unexpected(fmt::format("cannot watch the script: poll: {}", std::strerror(errno)));
    }
    // A timeout or an interrupted poll goes back to the top, where the deadline is tested again.
    if (ready <= 0)
      continue;

    ssize_t got = ::read(ours.get(), chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN)
        continue;
      child.end();
      return std::unexpected(fmt::format("cannot read the script's answer: {}", std::strerror(errno)));
    }
    // The child closed its end without an answer or failure frame, since either of those would
    // have returned below.
    if (got == 0) {
      auto status = child.reap();
      return std::unexpected(status ? describe_end(*status) : "the script's process ended before answering");
    }
    buffer.append(chunk, static_cast<std::size_t>(got));

    // One read can bring several frames or a piece of one; an incomplete frame stays in the buffer
    // for the next read.
    while (buffer.size() >= 5) {
      std::uint32_t length = 0;
      for (int i = 3; i >= 0; --i)
        length = (length << 8) | static_cast<unsigned char>(buffer[1 + static_cast<std::size_t>(i)]);
      // Tested before the payload is awaited, so a wrong length cannot make the buffer grow
      // without bound.
      if (length > k_max_frame) {
        child.end();
        return std::unexpected("the script's answer is too long");
      }
      if (buffer.size() < 5 + length)
        break;
      char type = buffer[0];
      std::string payload = buffer.substr(5, length);
      buffer.erase(0, 5 + length);
      now = Clock::now();
      switch (type) {
      case lookup_began:
        lookup_start = now;
        break;
      // With 5 s of time and 10 s of extension, a 3 s lookup moves the end from 5 s to 8 s, and no
      // lookup moves it past 15 s. An end without a beginning changes nothing.
      case lookup_ended:
        if (lookup_start)
          end = std::min(end + (now - *lookup_start), last_end);
        lookup_start.reset();
        break;
      case answer:
        child.end();
        return payload;
      case failure:
        child.end();
        return std::unexpected(std::move(payload));
      default:
        child.end();
        return std::unexpected("the script's process sent garbage");
      }
    }
  }
}

} // namespace tov::pac
