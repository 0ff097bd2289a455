/*
 * Both functions check for an icon, then the test variable, then the system; they share `cached`,
 * so a direct question also renews the answer tray_icon_visible reuses.
 */
#include "app/core/desktop/tray_visible.hpp"

#include <cstdlib>
#include <string_view>

namespace tov::app {

bool tray_icon_visible(TrayWatch& watch, std::chrono::steady_clock::time_point now) {
  if (!watch.has_icon || !watch.has_icon())
    return true;
  if (const char* forced = std::getenv("TOV_TEST_TRAY_VISIBLE"))
    return std::string_view(forced) == "1";
  // An answer 999 ms old is reused; at 1000 ms the system is asked again.
  if (watch.cached && now - watch.cached->second < std::chrono::seconds(1))
    return watch.cached->first;
  return tray_visible_now(watch, now);
}

bool tray_visible_now(TrayWatch& watch, std::chrono::steady_clock::time_point now) {
  if (!watch.has_icon || !watch.has_icon())
    return true;
  if (const char* forced = std::getenv("TOV_TEST_TRAY_VISIBLE"))
    return std::string_view(forced) == "1";
  const bool shown = watch.system_shows && watch.system_shows();
  watch.cached = std::pair{shown, now};
  return shown;
}

} // namespace tov::app
