/*
 * Turns the window's typed texts and switches into values the settings can hold, and copies such
 * values into the settings without checking them again.
 */
#include "app/dialogs/speed_settings/model.hpp"

#include "app/winui/number_field.hpp"

namespace tov::dialogs {

SpeedSettings speed_settings(const SpeedSettingsState& state) {
  // Both limits share one range: "0" gives 1, and "12000000" gives 9,999,999.
  return {.per_file_kb = winui::parse_clamped(state.speed_limit_kb, k_least_limit_kb, k_most_limit_kb),
          .total_kb = winui::parse_clamped(state.global_limit_kb, k_least_limit_kb, k_most_limit_kb),
          .on_at_startup = state.limiter_on_startup,
          .total_on = state.global_limit_on,
          .only_while_active = state.global_only_active};
}

void store_speed_settings(settings::Settings& settings, const SpeedSettings& values) {
  settings.speed_limit_kb = values.per_file_kb;
  settings.global_limit_kb = values.total_kb;
  settings.limiter_on_startup = values.on_at_startup;
  settings.global_limit_on = values.total_on;
  settings.global_only_active = values.only_while_active;
}

} // namespace tov::dialogs
