/*
 * Binds settings keys to members at compile time and derives two arrays from that one tuple:
 * k_keys holds the keys in tuple order, and k_sorted_keys pairs them with their tuple positions
 * and sorts them. The position links the three, so a key found in the sorted array leads back to
 * its entry through the stored index. Two static asserts guard the result, one on the number of
 * entries and one on repeated keys. Everything here is constant data, so nothing has to be set up
 * before use.
 */
#pragma once
// The settings key table: each key with its member and the codec of its
// value, in declaration order. Reading, writing and the key lookup all go
// through it; no setting is ever read by a loose string lookup.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <utility>

#include "app/model/fixed_array.hpp"
#include "app/model/text_json.hpp"
#include "app/settings/settings.hpp"

namespace tov::settings::detail {

// An entry without .codec leaves the value to the default codec of its member's type; an entry
// names a codec where the value needs another form. Without its own codec proxy_pass would be
// written like any other string and not in its stored form. The fixed array codecs carry the
// length, so a change to the size of window or branches has to be made here too. The quoted text
// is the key in the JSON: changing it changes the file format, while renaming the member does not.
// The entries differ in type, hence a tuple and not an array.
inline constexpr auto k_fields = std::tuple{
    json::field("speed_limit_on", &Settings::speed_limit_on),
    json::field("speed_limit_kb", &Settings::speed_limit_kb),
    json::field("limiter_on_startup", &Settings::limiter_on_startup),
    json::field("global_limit_on", &Settings::global_limit_on),
    json::field("global_limit_kb", &Settings::global_limit_kb),
    json::field("global_only_active", &Settings::global_only_active),
    json::field("max_connections", &Settings::max_connections),
    json::field("many_connections", &Settings::many_connections),
    json::field("show_complete", &Settings::show_complete),
    json::field("double_click_open", &Settings::double_click_open),
    json::field("confirm_delete", &Settings::confirm_delete),
    json::field("delete_files_too", &Settings::delete_files_too),
    json::field("categories_width", &Settings::categories_width),
    json::field("window", &Settings::window)
        .codec<model::OptionalOf<model::FixedArrayCodec<std::int32_t, 4>>>(),
    json::field("window_maximized", &Settings::window_maximized),
    json::field("show_categories", &Settings::show_categories),
    json::field("branches", &Settings::branches).codec<model::FixedArrayCodec<bool, 4>>(),
    json::field("view", &Settings::view),
    json::field("dark_mode_support", &Settings::dark_mode_support),
    json::field("always_dark", &Settings::always_dark),
    json::field("theme", &Settings::theme),
    json::field("kestrun_workspace", &Settings::kestrun_workspace),
    json::field("renderer", &Settings::renderer),
    json::field("interface_size", &Settings::interface_size),
    json::field("limits_on", &Settings::limits_on),
    json::field("limits_mb", &Settings::limits_mb),
    json::field("limits_hours", &Settings::limits_hours),
    json::field("limits_warn", &Settings::limits_warn),
    json::field("launch_on_startup", &Settings::launch_on_startup),
    json::field("language", &Settings::language),
    json::field("language_asked", &Settings::language_asked),
    json::field("helpers_asked", &Settings::helpers_asked),
    json::field("extension_never_ask", &Settings::extension_never_ask),
    json::field("clipboard_autostart", &Settings::clipboard_autostart),
    json::field("minimize_to_tray", &Settings::minimize_to_tray),
    json::field("close_to_tray", &Settings::close_to_tray),
    json::field("mv2_extensions", &Settings::mv2_extensions),
    json::field("advanced_integration", &Settings::advanced_integration),
    json::field("browsers", &Settings::browsers),
    json::field("auto_types", &Settings::auto_types),
    json::field("excluded_sites", &Settings::excluded_sites),
    json::field("excluded_addresses", &Settings::excluded_addresses),
    json::field("video_panel", &Settings::video_panel),
    json::field("video_panel_sites", &Settings::video_panel_sites),
    json::field("capture_opened", &Settings::capture_opened),
    json::field("capture_min_kb", &Settings::capture_min_kb),
    json::field("regional", &Settings::regional),
    json::field("category_dirs", &Settings::category_dirs).codec<ListOf<CategoryDirCodec>>(),
    json::field("change_folder_on_last", &Settings::change_folder_on_last),
    json::field("url_history", &Settings::url_history),
    json::field("folder_history", &Settings::folder_history).codec<ListOf<model::NameCodec>>(),
    json::field("set_creation_date", &Settings::set_creation_date),
    json::field("show_start_dialog", &Settings::show_start_dialog),
    json::field("only_add_to_queue", &Settings::only_add_to_queue),
    json::field("start_immediately", &Settings::start_immediately),
    json::field("queue_panel_later", &Settings::queue_panel_later),
    json::field("queue_panel_batch", &Settings::queue_panel_batch),
    json::field("ignore_mtime", &Settings::ignore_mtime),
    json::field("duplicate_action", &Settings::duplicate_action),
    json::field("user_agent", &Settings::user_agent),
    json::field("conn_exceptions", &Settings::conn_exceptions),
    json::field("proxy_from_browser", &Settings::proxy_from_browser),
    json::field("proxy_mode", &Settings::proxy_mode),
    json::field("proxy_script", &Settings::proxy_script),
    json::field("proxy_host", &Settings::proxy_host),
    json::field("proxy_port", &Settings::proxy_port),
    json::field("proxy_user", &Settings::proxy_user),
    json::field("proxy_pass", &Settings::proxy_pass).codec<ProxyPassCodec>(),
    json::field("proxy_http", &Settings::proxy_http),
    json::field("proxy_https", &Settings::proxy_https),
    json::field("proxy_ftp", &Settings::proxy_ftp),
    json::field("dns_mode", &Settings::dns_mode),
    json::field("dns_provider", &Settings::dns_provider),
    json::field("dns_servers", &Settings::dns_servers),
    json::field("dns_tls_name", &Settings::dns_tls_name),
    json::field("dns_doh_url", &Settings::dns_doh_url),
    json::field("dns_nextdns_id", &Settings::dns_nextdns_id),
    json::field("dns_fallback", &Settings::dns_fallback),
    json::field("net_adapter", &Settings::net_adapter).codec<model::NameCodec>(),
    json::field("ftp_passive", &Settings::ftp_passive),
    json::field("site_logins", &Settings::site_logins).codec<SiteLoginsCodec>(),
    json::field("debrid_accounts", &Settings::debrid_accounts).codec<DebridAccountsCodec>(),
    json::field("debrid_on", &Settings::debrid_on),
    json::field("debrid_torrents", &Settings::debrid_torrents),
    json::field("sounds", &Settings::sounds).codec<model::FixedArrayCodec<SoundEntry, 4>>(),
    json::field("automation_api", &Settings::automation_api),
    json::field("remote_on", &Settings::remote_on),
    json::field("remote_port", &Settings::remote_port),
    json::field("remote_listen", &Settings::remote_listen),
    json::field("torrent_keep_sharing", &Settings::torrent_keep_sharing),
    json::field("torrent_associations", &Settings::torrent_associations),
    json::field("torrent_incoming", &Settings::torrent_incoming),
    json::field("torrent_upnp", &Settings::torrent_upnp),
    json::field("torrent_port", &Settings::torrent_port),
    json::field("torrent_dht", &Settings::torrent_dht),
    json::field("torrent_lsd", &Settings::torrent_lsd),
    json::field("torrent_proxy", &Settings::torrent_proxy),
    json::field("torrent_blocklist", &Settings::torrent_blocklist),
    json::field("torrent_stop_idle", &Settings::torrent_stop_idle),
    json::field("torrent_upload_on", &Settings::torrent_upload_on),
    json::field("torrent_upload_kb", &Settings::torrent_upload_kb),
    json::field("torrent_stop_ratio_on", &Settings::torrent_stop_ratio_on),
    json::field("torrent_stop_ratio", &Settings::torrent_stop_ratio),
    json::field("torrent_stop_minutes_on", &Settings::torrent_stop_minutes_on),
    json::field("torrent_stop_minutes", &Settings::torrent_stop_minutes),
    json::field("update_check", &Settings::update_check),
    json::field("update_checked", &Settings::update_checked),
    json::field("custom_categories", &Settings::custom_categories),
    json::field("builtin_categories", &Settings::builtin_categories),
    json::field("drop_target", &Settings::drop_target),
    json::field("drop_target_pos", &Settings::drop_target_pos)
        .codec<model::OptionalOf<model::FixedArrayCodec<std::int32_t, 2>>>(),
    json::field("video_subs", &Settings::video_subs).codec<model::SubsCodec>(),
    json::field("video_cookies", &Settings::video_cookies),
    json::field("video_cookies_profile", &Settings::video_cookies_profile),
    json::field("extract_auto", &Settings::extract_auto),
    json::field("extract_delete", &Settings::extract_delete),
    json::field("extract_subfolder", &Settings::extract_subfolder),
    json::field("grabber_check", &Settings::grabber_check),
    json::field("grabber_hide_pages", &Settings::grabber_hide_pages),
};

// Adding or removing an entry stops the build here until k_field_count follows. The constant sizes
// both arrays below and their index sequence: if it were too small, the last entries would drop
// out of the keys and the lookup without any other error. Only the number is compared; pairing a
// key with the right member is up to the entry itself.
static_assert(std::tuple_size_v<decltype(k_fields)> == k_field_count);

// The lambda is called on the spot because the indices 0 to k_field_count - 1 must be deduced as a
// pack before std::get can walk the tuple. The pack expands in order, so k_keys[i] is the key of
// entry i: k_keys[0] is "speed_limit_on" and k_keys[13] is "window".
inline constexpr auto k_keys = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<std::string_view, k_field_count>{std::get<I>(k_fields).key...};
}
(std::make_index_sequence<k_field_count>{});

// (key, index from 0) sorted by key, for the lookup.
inline constexpr auto k_sorted_keys = [] {
  std::array<std::pair<std::string_view, std::uint8_t>, k_field_count> sorted{};
  // The position is stored before sorting, since afterwards the place in the array no longer tells
  // which entry a key belongs to. It is kept in one byte, which reaches 255, so a table of more
  // than 256 entries would need a wider index type here.
  for (std::size_t i = 0; i < k_field_count; ++i)
    sorted[i] = {k_keys[i], static_cast<std::uint8_t>(i)};
  // Pairs compare by key first and by index only between equal keys. Keys compare by character
  // code, with a prefix before the longer key, so "language" precedes "language_asked" and
  // "auto_types" precedes "automation_api" because the underscore sorts before small letters. The
  // first element is {"advanced_integration", 37} and the second {"always_dark", 19}. A binary
  // search over the array must use this same order.
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}();

// Comparing neighbours is enough only because the array is sorted, which puts equal keys side by
// side. The test looks at the key alone: the indices always differ, so whole pairs would never be
// equal and a repeated key would pass.
static_assert(std::adjacent_find(k_sorted_keys.begin(), k_sorted_keys.end(),
                                 [](const auto& a, const auto& b) { return a.first == b.first; }) ==
                  k_sorted_keys.end(),
              "every settings key is given once");

} // namespace tov::settings::detail
