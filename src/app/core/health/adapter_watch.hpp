#pragma once
// Keeping downloads bound to the chosen network adapter while adapters come
// and go. The "netwatch" thread resolves the adapter name from the settings
// whenever the kernel announces a change (and at least once a second) and
// stores the binding; the logic step publishes it, stops running downloads
// when it changed, and starts them again once the adapter is usable.
//
// Threads: the logic step and the netwatch thread share AdapterWatch under
// its mutex, held only to copy or store; resolving runs without it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/thread.hpp"
#include "engine/net/net.hpp"
#include "platform/netlink_events.hpp"

namespace tov::app {

struct App;

struct AdapterWatch {
  std::mutex mutex;
  std::string wanted;
  net::AdapterBinding binding;
  std::function<void()> repaint;
  bool started = false;
};

using AdapterResolver = std::function<net::AdapterBinding(std::string_view choice)>;

// Where the watch learns about adapters; tests hand in their own.
struct AdapterSources {
  AdapterResolver resolve;                                          // empty: net::adapter_binding_for
  std::function<std::unique_ptr<platform::AdapterEvents>()> events; // empty: netlink
};

// The watch's side in the application object: the binding the program last
// reacted to, the downloads stopped for it, the record shared with the
// netwatch thread, and the thread itself, last so that it is joined before
// what it reads goes.
struct AdapterState {
  net::AdapterBinding binding;
  std::vector<std::uint64_t> stopped;
  std::shared_ptr<AdapterWatch> watch;
  AdapterSources sources;
  StoppableThread thread;
};

// "any", "NAME down", or "NAME IPV4 IPV6" with "-" for an absent address.
std::string binding_log_text(const net::AdapterBinding& binding);

// The netwatch thread body; ends when `stop` is requested (within `tick`).
void watch_adapter(std::stop_token stop, std::shared_ptr<AdapterWatch> watch, AdapterResolver resolve,
                   platform::AdapterEvents& events, std::chrono::milliseconds tick = std::chrono::seconds(1));

// The logic step's adapter step: brings the watch up to date (starting the
// thread once), publishes the binding and reacts when it changed.
void adapter_step(App& app);

// The binding a download started now goes through: the one the logic step
// last reacted to, or, before the step has seen the settings' adapter choice
// (at start, or right after the choice changed), that choice resolved now,
// so that no download leaves by another adapter meanwhile.
net::AdapterBinding adapter_binding_now(const App& app);

} // namespace tov::app
