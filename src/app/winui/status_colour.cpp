/*
 * Matches names exactly, case included, and looks the colour up on each call, so a theme change
 * shows at the next draw; unmatched names, even empty, get the last colour.
 */
#include "app/winui/status_colour.hpp"

#include "app/winui/paint.hpp"

namespace tov::winui {

theme::Color status_colour(std::string_view status_name) {
  using theme::Role;
  if (status_name == "Error")
    return colour(Role::error);
  if (status_name == "Complete")
    return colour(Role::success);
  if (status_name == "Waiting")
    return colour(Role::text_muted);
  if (status_name == "Stopped")
    return colour(theme::is_oressa() ? Role::warning : Role::text_muted);
  return colour(Role::progress_bar);
}

} // namespace tov::winui
