#include "platform/detached.hpp"
#include "base/time_left.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tov::platform {
namespace {

// What the middle process reports through the pipe: the program's process
// id, then (only when executing it failed) the errno.
struct Report {
  std::int32_t pid = 0;
  std::int32_t error = 0;
};

void write_raw(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

std::size_t read_raw(int fd, void* data, std::size_t size) {
  char* bytes = static_cast<char*>(data);
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = ::read(fd, bytes + got, size - got);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

} // namespace

Result<DetachedProcess> start_detached(const std::filesystem::path& program,
                                       const std::vector<std::string>& args,
                                       const std::optional<std::vector<std::string>>& env, int error_out) {
  // Everything the children need is made before fork: after it only
  // async-signal-safe calls are allowed.
  std::string path = program.string();
  std::vector<char*> argv;
  argv.push_back(path.data());
  std::vector<std::string> copies = args;
  for (auto& arg : copies)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_copies = env.value_or(std::vector<std::string>{});
  std::vector<char*> envp;
  for (auto& entry : env_copies)
    envp.push_back(entry.data());
  envp.push_back(nullptr);

  // Two pipes, so that the pid (written by the middle process) and an exec
  // failure's errno (written by the program's process) can never be read one
  // for the other, whichever of the two writes first.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0)
    return std::unexpected(Error::from_errno("pipe"));
  int failure[2];
  if (::pipe2(failure, O_CLOEXEC) != 0) {
    int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    return std::unexpected(Error::from_errno(error, "pipe"));
  }
  pid_t middle = ::fork();
  if (middle < 0) {
    int error = errno;
    for (int fd : {report[0], report[1], failure[0], failure[1]})
      ::close(fd);
    return std::unexpected(Error::from_errno(error, "fork"));
  }
  if (middle == 0) {
    ::close(report[0]);
    ::close(failure[0]);
    ::setsid();
    pid_t child = ::fork();
    if (child == 0) {
      ::close(report[1]);
      int null = ::open("/dev/null", O_RDWR);
      if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (null > 2)
          ::close(null);
      }
      if (error_out >= 0)
        ::dup2(error_out, 2);
      // The starter may ignore SIGPIPE; the program starts with the default.
      ::signal(SIGPIPE, SIG_DFL);
      if (env)
        ::execve(path.c_str(), argv.data(), envp.data());
      else
        ::execv(path.c_str(), argv.data());
      std::int32_t error = errno;
      write_raw(failure[1], &error, sizeof error);
      ::_exit(127);
    }
    ::close(failure[1]);
    std::int32_t pid = child;
    write_raw(report[1], &pid, sizeof pid);
    if (child < 0) {
      std::int32_t error = errno;
      write_raw(report[1], &error, sizeof error);
    }
    ::_exit(0);
  }
  ::close(report[1]);
  ::close(failure[1]);
  Report got;
  std::size_t pid_bytes = read_raw(report[0], &got.pid, sizeof got.pid);
  std::size_t fork_error_bytes = read_raw(report[0], &got.error, sizeof got.error);
  ::close(report[0]);
  // This pipe closes when the program is executed (close-on-exec) or its
  // process ends: an errno arrives only when execv failed.
  std::int32_t exec_error = 0;
  std::size_t exec_error_bytes = read_raw(failure[0], &exec_error, sizeof exec_error);
  ::close(failure[0]);
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  if (pid_bytes < sizeof got.pid || fork_error_bytes == sizeof got.error)
    return std::unexpected(fork_error_bytes == sizeof got.error ? Error::from_errno(got.error, "fork")
                                                                : Error("the program could not be started"));
  if (exec_error_bytes == sizeof exec_error)
    return std::unexpected(Error::from_errno(exec_error, "exec"));
  DetachedProcess process;
  process.pid = got.pid;
  process.handle = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, got.pid, 0)));
  return process;
}

ErrorCapture ErrorCapture::make() {
  ErrorCapture capture;
  capture.fd_ = UniqueFd(::memfd_create("started program's errors", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  return capture;
}

std::string ErrorCapture::text(std::size_t limit) const {
  std::string out(limit, '\0');
  if (!fd_.valid())
    return {};
  std::size_t got = 0;
  while (got < limit) {
    ssize_t n = ::pread(fd_.get(), out.data() + got, limit - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

void ErrorCapture::close_to_writes() {
  if (fd_.valid())
    (void)::fcntl(fd_.get(), F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL);
}

bool has_ended(const DetachedProcess& process) {
  if (!process.handle.valid()) {
    // Not our child: it exists while a null signal can reach it.
    return process.pid > 0 && ::kill(process.pid, 0) != 0 && errno == ESRCH;
  }
  pollfd wait{process.handle.get(), POLLIN, 0};
  return ::poll(&wait, 1, 0) > 0;
}

bool has_ended_within(const DetachedProcess& process, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  if (process.handle.valid()) {
    pollfd wait{process.handle.get(), POLLIN, 0};
    return ::poll(&wait, 1, milliseconds_left(deadline)) > 0;
  }
  while (!has_ended(process)) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

} // namespace tov::platform
