#pragma once
// The settings record: every user choice of the main program, 119 keys. The
// order of the members is the order of the written form and of the array form
// that readers accept; it is part of the file format.
//
// In memory the three secret-holding fields (`proxy_pass`, the passwords of
// `site_logins`, the `secret` of each debrid account) hold the plain secret;
// only their written form is protected (secret_codec.hpp).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/category.hpp"
#include "app/model/category_folder.hpp"
#include "app/model/parts.hpp"
#include "app/settings/fields.hpp"
#include "app/settings/regional.hpp"
#include "base/json_record.hpp"
#include "ipc/browsers.hpp"

namespace tov::settings {

inline constexpr std::size_t k_field_count = 119;
// Entries kept by url_history and folder_history.
inline constexpr std::size_t k_history_limit = 20;

// The browsers whose downloads are captured, in the default list's order.
extern const std::array<std::string_view, 12> k_known_browsers;

// A value-initialised record holds the defaults of every key except the ones
// only `defaults()` fills: `browsers` and `regional` (detected). Nothing reads
// a record from that state; use `defaults()`.
struct Settings {
  bool speed_limit_on = false;
  std::uint64_t speed_limit_kb = 10; // KiB/s per file; 0 is taken as 1
  bool limiter_on_startup = false;
  bool global_limit_on = false;
  std::uint64_t global_limit_kb = 500; // KiB/s for all downloads together
  bool global_only_active = false;
  std::uint32_t max_connections = 8; // 0 is taken as 1; capped at 32, or 128 with many_connections
  bool many_connections = false;
  bool show_complete = true;
  bool double_click_open = false;
  bool confirm_delete = true;
  bool delete_files_too = false;
  // Wide enough for the panel's built-in rows whole in every theme's font.
  std::uint32_t categories_width = 210;  // interface points
  std::optional<WindowPlacement> window; // kept while the window is not maximised
  bool window_maximized = false;
  bool show_categories = true;
  std::array<bool, 4> branches{true, false, false, false}; // side panel branches, panel order
  std::optional<DownloadsView> view;
  bool dark_mode_support = true;
  bool always_dark = false;
  std::string theme = "oressa";
  bool kestrun_workspace = true;
  std::optional<RendererKind> renderer; // none: the automatic choice
  std::uint16_t interface_size = 100;   // percent
  bool limits_on = false;
  std::uint32_t limits_mb = 200;
  std::uint32_t limits_hours = 5;
  bool limits_warn = true;
  bool launch_on_startup = false;
  std::optional<std::string> language; // none: the system's language
  bool language_asked = false;
  bool helpers_asked = false;
  bool extension_never_ask = false;
  bool clipboard_autostart = true;
  bool minimize_to_tray = true;
  bool close_to_tray = true;
  bool mv2_extensions = true;
  bool advanced_integration = true;
  std::vector<BrowserEntry> browsers;
  std::string auto_types = std::string(tov::browsers::DEFAULT_TYPES);
  std::string excluded_sites = std::string(tov::browsers::DEFAULT_EXCLUDED_SITES);
  std::vector<std::string> excluded_addresses;
  bool video_panel = true;
  std::string video_panel_sites;
  bool capture_opened = true;
  std::uint64_t capture_min_kb = 0; // 0: any size
  regional::Regional regional;
  std::vector<model::CategoryDir> category_dirs; // built-in kinds whose folder the user changed
  bool change_folder_on_last = true;
  std::vector<std::string> url_history;    // most recent first, at most 20
  std::vector<std::string> folder_history; // most recent first, at most 20
  bool set_creation_date = false;
  bool show_start_dialog = true;
  bool only_add_to_queue = false;
  bool start_immediately = true;
  bool queue_panel_later = true;
  bool queue_panel_batch = true;
  bool ignore_mtime = false;
  std::uint8_t duplicate_action = 0; // 0 ask, 1 numbered name, 2 overwrite, 3 show or resume the existing one
  std::string user_agent = "Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0) like Gecko";
  std::vector<ConnException> conn_exceptions;
  bool proxy_from_browser = true;
  std::uint8_t proxy_mode = 0; // 0 none, 1 system, 2 script, 3 manual
  std::string proxy_script;
  std::string proxy_host; // may carry a scheme such as socks5://
  std::string proxy_port; // as typed
  std::string proxy_user; // empty: no authentication
  std::string proxy_pass; // secret
  bool proxy_http = false;
  bool proxy_https = false;
  bool proxy_ftp = false;
  std::uint8_t dns_mode = 0; // 0 system, 1 plain, 2 over TLS, 3 over HTTPS
  std::string dns_provider = "cloudflare";
  std::string dns_servers; // as typed
  std::string dns_tls_name;
  std::string dns_doh_url;
  std::string dns_nextdns_id;
  bool dns_fallback = false;
  std::string net_adapter; // empty: any
  bool ftp_passive = true;
  std::vector<SiteLogin> site_logins;
  std::vector<DebridAccount> debrid_accounts; // in the user's order
  bool debrid_on = true;
  bool debrid_torrents = false;
  // Download complete, download failed, queue started, queue stopped or finished.
  std::array<SoundEntry, 4> sounds{};
  bool automation_api = false;
  bool remote_on = false;
  std::uint16_t remote_port = 8463;
  std::string remote_listen; // empty: every local address
  bool torrent_keep_sharing = false;
  bool torrent_associations = false;
  bool torrent_incoming = true;
  bool torrent_upnp = true;
  std::uint16_t torrent_port = 0;
  bool torrent_dht = true;
  bool torrent_lsd = true;
  bool torrent_proxy = false;
  std::string torrent_blocklist;
  bool torrent_stop_idle = true;
  bool torrent_upload_on = false;
  std::uint64_t torrent_upload_kb = 100; // 0 is taken as 1
  bool torrent_stop_ratio_on = false;
  std::uint32_t torrent_stop_ratio = 200; // hundredths; 0 is taken as 1
  bool torrent_stop_minutes_on = false;
  std::uint32_t torrent_stop_minutes = 1440; // 0 is taken as 1
  bool update_check = true;
  std::int64_t update_checked = 0; // seconds since 1970-01-01 UTC; 0 = never
  std::vector<model::CustomCategory> custom_categories;
  std::vector<model::BuiltinEdit> builtin_categories;
  bool drop_target = false;
  std::optional<ScreenPoint> drop_target_pos;
  model::Subs video_subs;
  std::string video_cookies; // the video downloader's browser name; empty = off
  std::string video_cookies_profile;
  bool extract_auto = false;
  bool extract_delete = false;
  std::uint8_t extract_subfolder = 0; // 0 folder when several items, 1 always a folder, 2 beside the archive
  bool grabber_check = true;
  bool grabber_hide_pages = true;

  friend bool operator==(const Settings&, const Settings&) = default;
};

// Every key at its default; `regional` as the computer writes dates now.
Settings defaults();

// An independent deep copy.
Settings settings_clone(const Settings& settings);

// The key's position 1..119 in declaration order; none for any other text.
// Exact, case-sensitive, whole-text comparison; no key has a second name.
std::optional<std::size_t> settings_field_from_name(std::string_view key);

// The key at a position 1..119.
std::string_view settings_field_name(std::size_t position);

// Puts a typed address or folder at the front of a history (trimmed of white
// space, earlier equal entries removed, at most 20 kept). A blank text
// changes nothing.
void push_history(std::vector<std::string>& history, std::string_view text);

// Changes a category's folder (none: its default). For a custom category the
// process-wide custom-category table follows; an unknown id changes nothing.
void set_category_folder(Settings& settings, model::Category category, std::optional<std::string> folder);

} // namespace tov::settings

namespace tov::settings {

// A settings value in a list file that did not read: the key it stands
// under and the reader's reason.
struct UnreadSetting {
  std::string key;
  std::string reason;
  bool again = false; // given a second time: the first value stands
  friend bool operator==(const UnreadSetting&, const UnreadSetting&) = default;
};

// The record read as the strict reader reads it, except that a value that
// does not read (a number where a text is kept, a name no setting takes, a
// key given twice) costs only that setting: it keeps its default (the first
// value, for a key given twice) and is named in `unread`. A fault of the
// text itself still fails the reading.
json::Result<Settings> read_settings_keeping(json::Reader& reader, std::vector<UnreadSetting>& unread);

} // namespace tov::settings

// Object or array form, read strictly: see read.cpp.
template <> struct tov::json::Codec<tov::settings::Settings> {
  static Result<settings::Settings> read(Reader& reader);
  static void write(Writer& writer, const settings::Settings& value);
};
