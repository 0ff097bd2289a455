#pragma once
// The "Torrent settings" window's form: the torrent part of the settings,
// its numbers as the texts the fields edit. Pure; UI thread.

#include <cstdint>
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

} // namespace tov::torrentdlg
