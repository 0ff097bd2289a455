#pragma once
// What the new-address window and the speed-limiter settings window hold
// when they open.
//
// Threads: the UI thread (the clipboard is its).

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/settings/settings.hpp"

namespace tov::dialogs {

struct AddUrlState {
  std::string address;
  std::string login;
  std::string password;
  std::vector<std::string> history; // earlier addresses, most recent first
  std::optional<std::string> error; // the window's "Invalid address" line
  bool use_authorization = false;
  bool history_open = false; // the history's drop-down is open
  bool focus_given = false;  // the address took the keyboard focus once
};

// The clipboard's text, trimmed, when it is an address the program downloads
// (http, https, ftp, ftps, ftpes or magnet), else an empty address; the
// history as given.
AddUrlState address_from_clipboard(std::span<const std::string> history);
// The same rule over a given clipboard text.
AddUrlState address_from_text(std::optional<std::string_view> clipboard,
                              std::span<const std::string> history);

struct SpeedSettingsState {
  std::string speed_limit_kb;  // decimal, as typed
  std::string global_limit_kb; // decimal, as typed
  float extra_height = 0;      // points added to the window's height
  bool limiter_on_startup = false;
  bool global_limit_on = false;
  bool global_only_active = false;
  bool focus_given = false; // the per-file field had the keyboard once
};

SpeedSettingsState speed_settings_state(const settings::Settings& settings);

} // namespace tov::dialogs
