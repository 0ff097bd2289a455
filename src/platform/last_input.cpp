#include "platform/last_input.hpp"

#include <cstring>
#include <limits>

// Last: their macros (None, Bool) would rename what the headers above declare.
#include <X11/Xlib.h>
#include <X11/extensions/sync.h>

namespace tov::platform {

struct LastInput::Connection {
  Display* display = nullptr;
  XSyncCounter idle = 0;
  ~Connection() {
    if (display)
      XCloseDisplay(display);
  }
};

std::expected<std::unique_ptr<LastInput>, std::string> LastInput::open() {
  auto connection = std::make_unique<Connection>();
  connection->display = XOpenDisplay(nullptr);
  if (!connection->display)
    return std::unexpected("the display could not be opened");
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  if (!XSyncQueryExtension(connection->display, &event_base, &error_base) ||
      !XSyncInitialize(connection->display, &major, &minor))
    return std::unexpected("the display has no SYNC extension");
  int count = 0;
  XSyncSystemCounter* counters = XSyncListSystemCounters(connection->display, &count);
  for (int i = 0; i < count; ++i)
    if (std::strcmp(counters[i].name, "IDLETIME") == 0)
      connection->idle = counters[i].counter;
  if (counters)
    XSyncFreeSystemCounterList(counters);
  if (!connection->idle)
    return std::unexpected("the display keeps no idle time");
  return std::unique_ptr<LastInput>(new LastInput(std::move(connection)));
}

LastInput::LastInput(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

LastInput::~LastInput() = default;

std::optional<std::uint32_t> LastInput::idle_ms() const {
  XSyncValue value;
  if (!XSyncQueryCounter(connection_->display, connection_->idle, &value))
    return std::nullopt;
  const std::uint64_t ms =
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(XSyncValueHigh32(value))) << 32) |
      XSyncValueLow32(value);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(ms, std::numeric_limits<std::uint32_t>::max()));
}

} // namespace tov::platform
