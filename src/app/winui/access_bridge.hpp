#pragma once
// The accessibility trees of the native windows, shown to the desktop's
// screen readers over AT-SPI on the accessibility bus: the application
// object, one child per native window, and under each the nodes its widgets
// described in their last frame (role, name, enabled, checked or selected,
// focused, expanded, extents), with one action ("click") on the controls
// that take one. Focus and checked changes go out as AT-SPI events.
//
// Threads: the bus is served by a thread of the bridge, which reads the
// last published views under a short lock. `publish` and `take_requests`
// are the UI thread's; a request that arrives wakes the UI loop through the
// callback given at creation (any thread may run it).

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/winui/access.hpp"

namespace tov::viewport {
class Viewport;
}

namespace tov::access_bridge {

struct WindowView {
  std::string title;
  bool dialog = false;
  int x = 0, y = 0; // the window's top-left corner on the screen
  std::vector<winui::AccessNode> nodes;
  friend bool operator==(const WindowView&, const WindowView&) = default;
};

// An event of the window at `window`.
struct WindowEvent {
  std::size_t window = 0;
  winui::AccessEvent event;
};

// A request from assistive technology for the window at `window` of the
// views last published.
struct Incoming {
  std::size_t window = 0;
  winui::AccessRequest request;
};

class Bridge {
public:
  // Connects to the bus at `address` and exports the application object
  // there under `app_name`; registers it with the accessibility registry
  // when the bus has one. Fails when the bus cannot be reached.
  static std::expected<std::unique_ptr<Bridge>, std::string>
  create(const std::string& address, std::string app_name, std::function<void()> wake);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // The views of this frame and the events since the last call.
  void publish(std::vector<WindowView> windows, const std::vector<WindowEvent>& events);
  std::vector<Incoming> take_requests();
  // Our unique name on the bus.
  std::string bus_name() const;

  struct State;

private:
  explicit Bridge(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The desktop's accessibility bus, as org.a11y.Bus on the session bus names
// it; none without a session bus or an accessibility bus on it.
std::optional<std::string> accessibility_bus_address();

// The bridge on the desktop's accessibility bus, waking the window loop on
// a request; none without that bus. Blocks for the bus's answers: call it
// off the UI thread.
std::unique_ptr<Bridge> start_on_desktop(std::string app_name);
// Before the windows' frames: the requests that came in go to the toolkit
// contexts of their windows, which act on them in this frame.
void deliver_requests(Bridge& bridge, viewport::Viewport& viewport);
// After the frames: every native window's tree, place and events.
void publish_windows(Bridge& bridge, viewport::Viewport& viewport);

// The AT-SPI role of a widget role.
unsigned atspi_role(winui::AccessRole role);

} // namespace tov::access_bridge
