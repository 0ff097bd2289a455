/*
 * Copies the torrent settings into the window's form, writing numbers as editable text and raising
 * limits of 0 to 1.
 */
#include "app/core/torrents/torrent_settings_form.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/settings/net_config.hpp"

namespace tov::torrentdlg {

TorrentSettingsForm torrent_settings_form(const settings::Settings& settings) {
  TorrentSettingsForm form;
  form.blocklist = settings.torrent_blocklist;
  form.port = settings.torrent_port;
  form.port_text = settings.torrent_port == 0 ? "" : std::to_string(settings.torrent_port);
  form.incoming = settings.torrent_incoming;
  form.upnp = settings.torrent_upnp;
  form.dht = settings.torrent_dht;
  form.lsd = settings.torrent_lsd;
  form.proxy = settings.torrent_proxy;
  form.stop_idle = settings.torrent_stop_idle;
  form.keep_sharing = settings.torrent_keep_sharing;
  form.associations = settings.torrent_associations;
  // Derived, not stored: true when the settings yield a SOCKS proxy address, whether or not
  // torrents are set to use it.
  form.proxy_available = settings::socks_proxy_url(settings).has_value();
  form.upload_on = settings.torrent_upload_on;
  // The floor of 1 holds even while the limit is switched off, so the field never shows 0.
  form.upload_text = std::to_string(std::max<std::uint64_t>(settings.torrent_upload_kb, 1));
  form.ratio_on = settings.torrent_stop_ratio_on;
  // The setting counts hundredths: 205 becomes "2.05", 200 becomes "2.00", and 0 is raised to 1
  // and becomes "0.01".
  const std::uint32_t ratio = std::max<std::uint32_t>(settings.torrent_stop_ratio, 1);
  // Hundredths, written without a floating-point round trip.
  form.ratio_text = fmt::format("{}.{:02}", ratio / 100, ratio % 100);
  form.minutes_on = settings.torrent_stop_minutes_on;
  form.minutes_text = std::to_string(std::max<std::uint32_t>(settings.torrent_stop_minutes, 1));
  return form;
}

} // namespace tov::torrentdlg
