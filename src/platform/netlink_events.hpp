#pragma once
// Changes of the computer's network adapters as the kernel announces them
// (rtnetlink: links and IPv4/IPv6 addresses coming and going), so that a
// watch looks again at once rather than at its next tick.
//
// Threads: one waiter.

#include <chrono>
#include <memory>
#include <stop_token>

namespace tov::platform {

class AdapterEvents {
public:
  virtual ~AdapterEvents() = default;
  // Returns when an adapter or address changed, after `limit`, or at once
  // when `stop` is requested.
  virtual void wait(std::stop_token stop, std::chrono::milliseconds limit) = 0;
};

// The kernel's announcements; when the netlink socket cannot be opened, a
// source that only waits out the time.
std::unique_ptr<AdapterEvents> netlink_adapter_events();

} // namespace tov::platform
