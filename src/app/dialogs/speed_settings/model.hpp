#pragma once
// The speed limiter's settings as the settings window reads them back on
// OK (its state, SpeedSettingsState, is in util/first_states.hpp): each
// limit brought into 1..9,999,999 KB/s, and the three switches.
//
// Threads: any.

#include <cstdint>
#include <string>

#include "app/dialogs/routine/util/first_states.hpp"
#include "app/settings/settings.hpp"

namespace tov::dialogs {

inline constexpr std::uint64_t k_least_limit_kb = 1;
inline constexpr std::uint64_t k_most_limit_kb = 9'999'999;

struct SpeedSettings {
  std::uint64_t per_file_kb = 1;
  std::uint64_t total_kb = 1;
  bool on_at_startup = false;
  bool total_on = false;
  bool only_while_active = false;
  friend bool operator==(const SpeedSettings&, const SpeedSettings&) = default;
};

// An empty, malformed or overflowing limit reads as 1; the rest is clamped.
SpeedSettings speed_settings(const SpeedSettingsState& state);

void store_speed_settings(settings::Settings& settings, const SpeedSettings& values);

} // namespace tov::dialogs
