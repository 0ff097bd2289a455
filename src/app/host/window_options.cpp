/*
 * Adjusts a copy of the caller's window description, so the off-screen overrides never reach the
 * original spec.
 */
#include "app/host/window_options.hpp"

#include "app/core/app/shared_ops.hpp"

namespace tov::main_window {

viewport::WindowSpec clone_window_options(const viewport::WindowSpec& spec) {
  viewport::WindowSpec copy = spec;
  if (app::offscreen_on()) {
    copy.active = false;
    copy.taskbar = false;
  }
  return copy;
}

} // namespace tov::main_window
