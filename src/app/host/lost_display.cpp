#include "app/host/lost_display.hpp"

#include <X11/Xlib.h>

#include "base/log.hpp"

namespace tov::window_mode {
namespace {

std::function<void()>& hook() {
  static std::function<void()> slot;
  return slot;
}

XIOErrorHandler& previous() {
  static XIOErrorHandler handler = nullptr;
  return handler;
}

int on_io_error(Display* display) {
  log::logger("tolvane::viewport")->warn("the display connection was lost");
  // Taken out first: a second loss inside the save must not run it again.
  if (auto run = std::exchange(hook(), {}))
    run();
  return previous() ? previous()(display) : 0;
}

} // namespace

void set_lost_display_hook(std::function<void()> run) {
  static const bool installed = [] {
    previous() = XSetIOErrorHandler(on_io_error);
    return true;
  }();
  (void)installed;
  hook() = std::move(run);
}

} // namespace tov::window_mode
