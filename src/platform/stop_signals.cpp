#include "platform/stop_signals.hpp"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace tov::platform {
namespace {

// The pipe the handler writes to; -1 while no object is installed.
std::atomic<int> g_write_end{-1};

// A byte the handler never writes: the object's own "end the watch".
constexpr unsigned char k_quit = 0;

extern "C" void on_stop_signal(int number) {
  const int saved = errno;
  const int fd = g_write_end.load(std::memory_order_relaxed);
  if (fd >= 0) {
    const auto byte = static_cast<unsigned char>(number);
    (void)!::write(fd, &byte, 1);
  }
  errno = saved;
}

} // namespace

Result<std::unique_ptr<StopSignals>> StopSignals::install(std::function<void()> wake) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
    return std::unexpected(Error::from_errno(errno, "pipe2"));
  std::unique_ptr<StopSignals> signals(new StopSignals());
  signals->read_end_.reset(ends[0]);
  signals->write_end_.reset(ends[1]);
  signals->wake_ = std::move(wake);
  // The watch blocks in poll: its end of the pipe need not block.
  try {
    signals->watcher_ = std::thread([raw = signals.get()] { raw->watch(); });
  } catch (const std::system_error& error) {
    return std::unexpected(Error::from_errno(error.code().value(), "pthread_create"));
  }
  g_write_end.store(signals->write_end_.get());
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, &signals->old_int_);
  ::sigaction(SIGTERM, &action, &signals->old_term_);
  ::sigaction(SIGHUP, &action, &signals->old_hup_);
  return signals;
}

StopSignals::~StopSignals() {
  ::sigaction(SIGINT, &old_int_, nullptr);
  ::sigaction(SIGTERM, &old_term_, nullptr);
  ::sigaction(SIGHUP, &old_hup_, nullptr);
  g_write_end.store(-1);
  const unsigned char quit = k_quit;
  (void)!::write(write_end_.get(), &quit, 1);
  if (watcher_.joinable())
    watcher_.join();
}

void StopSignals::watch() {
  (void)::pthread_setname_np(::pthread_self(), "stop-signals");
  while (true) {
    pollfd wait{read_end_.get(), POLLIN, 0};
    if (::poll(&wait, 1, -1) < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    unsigned char byte = 0;
    const ssize_t got = ::read(read_end_.get(), &byte, 1);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (got <= 0 || byte == k_quit)
      return;
    int expected = 0;
    signal_.compare_exchange_strong(expected, byte);
    requested_.store(true, std::memory_order_release);
    if (wake_)
      wake_();
  }
}

} // namespace tov::platform
