#pragma once
// The "Torrent settings" window's form: the torrent part of the settings,
// its numbers as the texts the fields edit; the filters that keep those
// texts to digits; the values OK hands back, each within its bounds; and
// whether the sharing rules must be applied again after they are written.
// Pure; UI thread.

#include <cstdint>
#include <optional>
#include <string>

#include "app/settings/settings.hpp"

namespace tov::torrentdlg {

struct TorrentSettingsForm {
  std::string blocklist;
  std::uint16_t port = 0;
  std::string port_text; // empty for any port (0)
  bool incoming = true;
  bool upnp = true;
  bool dht = true;
  bool lsd = true;
  bool proxy = false;
  bool stop_idle = true;
  bool keep_sharing = false;
  bool associations = false;
  bool proxy_available = false; // a SOCKS5 proxy is set for the torrent side to use
  bool upload_on = false;
  std::string upload_text; // KiB per second, at least 1
  bool ratio_on = false;
  std::string ratio_text; // with two decimals: "2.00"
  bool minutes_on = false;
  std::string minutes_text; // at least 1
  friend bool operator==(const TorrentSettingsForm&, const TorrentSettingsForm&) = default;
};

TorrentSettingsForm torrent_settings_form(const settings::Settings& settings);

// The numeric fields after an edit: characters they do not take removed,
// then cut to their length (ratio: digits, "." and "," up to 6; minutes:
// digits up to 6; port: digits up to 5; upload: digits up to 7).
void clean_number_fields(TorrentSettingsForm& form);

// What OK writes: the numbers parsed, an invalid one falling back (port 0,
// upload 1, ratio 2.00, minutes 1), the block list trimmed.
struct TorrentSettingsResult {
  std::string blocklist;
  std::uint16_t port = 0;
  bool incoming = true;
  bool upnp = true;
  bool dht = true;
  bool lsd = true;
  bool proxy = false;
  bool stop_idle = true;
  bool upload_on = false;
  std::uint64_t upload_kb = 1;
  bool ratio_on = false;
  std::uint32_t ratio = 200; // hundredths
  bool minutes_on = false;
  std::uint32_t minutes = 1;
  bool keep_sharing = false;
  bool associations = false;
  friend bool operator==(const TorrentSettingsResult&, const TorrentSettingsResult&) = default;
};
TorrentSettingsResult settings_result(const TorrentSettingsForm& form);

// What writing the result changed of the sharing: the rules to apply again
// with keep-sharing on (it was on and stays on, and a stop rule changed),
// the new keep-sharing value to apply when it changed, and the new
// association choice when it changed.
struct SettingsChanges {
  bool rules_changed = false;
  std::optional<bool> keep_sharing{};
  std::optional<bool> associations{};
  friend bool operator==(const SettingsChanges&, const SettingsChanges&) = default;
};
SettingsChanges write_torrent_settings(settings::Settings& settings, const TorrentSettingsResult& result);

} // namespace tov::torrentdlg
