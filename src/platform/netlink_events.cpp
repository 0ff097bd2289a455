#include "platform/netlink_events.hpp"

#include <array>
#include <condition_variable>
#include <mutex>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/adapter_announcements.hpp"

namespace tov::platform {
namespace {

class Netlink final : public AdapterEvents {
public:
  explicit Netlink(UniqueFd fd) : fd_(std::move(fd)) {}
  void wait(std::stop_token stop, std::chrono::milliseconds limit) override {
    UniqueFd stopped(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    std::stop_callback on_stop(stop, [&] {
      std::uint64_t one = 1;
      (void)::write(stopped.get(), &one, sizeof one);
    });
    pollfd fds[2] = {{fd_.get(), POLLIN, 0}, {stopped.get(), POLLIN, 0}};
    if (::poll(fds, stopped ? 2 : 1, int(limit.count())) <= 0 || fds[0].revents == 0)
      return;
    // The messages only say that something changed; the watch lists the
    // adapters itself.
    std::array<char, 8192> buffer{};
    while (::recv(fd_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT) > 0) {
    }
  }

private:
  UniqueFd fd_;
};

class Ticks final : public AdapterEvents {
public:
  void wait(std::stop_token stop, std::chrono::milliseconds limit) override {
    std::unique_lock lock(mutex_);
    wakeup_.wait_for(lock, stop, limit, [] { return false; });
  }

private:
  std::mutex mutex_;
  std::condition_variable_any wakeup_;
};

} // namespace

std::unique_ptr<AdapterEvents> netlink_adapter_events() {
  UniqueFd fd = open_adapter_announcements();
  if (!fd)
    return std::make_unique<Ticks>();
  return std::make_unique<Netlink>(std::move(fd));
}

} // namespace tov::platform
