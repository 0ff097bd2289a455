/*
 * Caches one environment lookup in a function-local static on first call.
 */
#include "app/chrome/active_switch.hpp"

#include <cstdlib>

namespace tov::chrome {

bool test_active_switch() {
  static const bool on = std::getenv("TOV_TEST_ACTIVE") != nullptr;
  return on;
}

} // namespace tov::chrome
