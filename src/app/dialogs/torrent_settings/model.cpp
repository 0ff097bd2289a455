/*
 * Turns the saved torrent settings into editable texts and back into bounded numbers, then reports
 * what a write changed. The values travel from torrent_settings_form through the user's edits and
 * clean_number_fields to settings_result, and write_torrent_settings stores them. Nothing is kept
 * between calls: the form and the result carry it all. The limits are enforced when the texts are
 * parsed, so the filters may let through a text such as port "70000".
 */
#include "app/dialogs/torrent_settings/model.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "app/settings/net_config.hpp"
#include "base/white_space.hpp"

namespace tov::torrentdlg {
namespace {

// Erases before it cuts, so stray characters don't use up the length: with five digits allowed, "1
// 2345" becomes "12345", not "1234".
void keep_only(std::string& text, std::string_view allowed, std::size_t longest) {
  std::erase_if(text, [&](char c) { return allowed.find(c) == std::string_view::npos; });
  if (text.size() > longest)
    text.resize(longest);
}

constexpr std::string_view k_digits = "0123456789";

// A whole decimal number of type T (a leading "+" allowed); none when the
// text is empty, a lone sign, holds anything else or is out of range.
template <class T> std::optional<T> parse_number(std::string_view text) {
  // std::from_chars takes no leading plus itself. A lone "+" becomes empty here and fails the next
  // test.
  if (text.starts_with('+'))
    text.remove_prefix(1);
  if (text.empty())
    return std::nullopt;
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops quietly at the first character that doesn't fit, so the end is compared too:
  // "12a" would otherwise pass as 12.
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// The ratio in hundredths; 200 for anything that is not a positive number.
std::uint32_t parse_ratio(std::string_view typed) {
  std::string text(text::trim(typed));
  // A decimal comma counts as a point: "2,5" is read as 2.5 and gives 250.
  std::replace(text.begin(), text.end(), ',', '.');
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // std::from_chars also reads "inf" and "nan" as numbers, hence the test for a finite value.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
      value <= 0)
    return 200;
  const double hundredths = std::clamp(std::round(value * 100), 0.0, 4294967295.0);
  // The cap is a ratio of 10000.00. At the other end, 0.004 rounds to 0 hundredths and is raised
  // to 1, so a positive ratio doesn't turn into zero.
  const auto ratio = static_cast<std::uint32_t>(std::min(hundredths, 1000000.0));
  return ratio == 0 ? 1 : ratio;
}

// A stop rule as it compares: off, or on with its limit.
std::optional<double> ratio_rule(const settings::Settings& s) {
  // A stored limit of 0 counts as 1, as the form shows it. While the rule is off its limit is left
  // out, so editing it then is no change.
  return s.torrent_stop_ratio_on ? std::optional(std::max<std::uint32_t>(s.torrent_stop_ratio, 1) / 100.0)
                                 : std::nullopt;
}
std::optional<std::uint64_t> time_rule(const settings::Settings& s) {
  // In seconds, 30 minutes being 1800; the product is taken in 64 bits so that a large count of
  // minutes doesn't wrap.
  return s.torrent_stop_minutes_on ? std::optional(std::max<std::uint64_t>(s.torrent_stop_minutes, 1) * 60)
                                   : std::nullopt;
}

} // namespace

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
  // Looked up once, as the form is built; the form doesn't follow a later change of the proxy
  // settings.
  form.proxy_available = settings::socks_proxy_url(settings).has_value();
  form.upload_on = settings.torrent_upload_on;
  form.upload_text = std::to_string(std::max<std::uint64_t>(settings.torrent_upload_kb, 1));
  form.ratio_on = settings.torrent_stop_ratio_on;
  // 205 is split into 2 and 05 and shown as "2.05".
  const std::uint32_t ratio = std::max<std::uint32_t>(settings.torrent_stop_ratio, 1);
  // Hundredths, written without a floating-point round trip.
  form.ratio_text = fmt::format("{}.{:02}", ratio / 100, ratio % 100);
  form.minutes_on = settings.torrent_stop_minutes_on;
  form.minutes_text = std::to_string(std::max<std::uint32_t>(settings.torrent_stop_minutes, 1));
  return form;
}

void clean_number_fields(TorrentSettingsForm& form) {
  keep_only(form.ratio_text, "0123456789.,", 6);
  keep_only(form.minutes_text, k_digits, 6);
  keep_only(form.port_text, k_digits, 5);
  keep_only(form.upload_text, k_digits, 7);
}

TorrentSettingsResult settings_result(const TorrentSettingsForm& form) {
  TorrentSettingsResult result;
  result.blocklist = std::string(text::trim(form.blocklist));
  // "70000" passes the five-digit filter but doesn't fit 16 bits, so it becomes 0, as an empty
  // text does.
  result.port = parse_number<std::uint16_t>(form.port_text).value_or(0);
  result.incoming = form.incoming;
  result.upnp = form.upnp;
  result.dht = form.dht;
  result.lsd = form.lsd;
  result.proxy = form.proxy;
  result.stop_idle = form.stop_idle;
  result.upload_on = form.upload_on;
  // An unreadable text and a typed "0" both end as 1.
  result.upload_kb = std::max<std::uint64_t>(parse_number<std::uint64_t>(form.upload_text).value_or(0), 1);
  result.ratio_on = form.ratio_on;
  result.ratio = parse_ratio(form.ratio_text);
  result.minutes_on = form.minutes_on;
  result.minutes = std::max<std::uint32_t>(parse_number<std::uint32_t>(form.minutes_text).value_or(1), 1);
  result.keep_sharing = form.keep_sharing;
  result.associations = form.associations;
  return result;
}

SettingsChanges write_torrent_settings(settings::Settings& s, const TorrentSettingsResult& result) {
  s.torrent_incoming = result.incoming;
  s.torrent_upnp = result.upnp;
  s.torrent_port = result.port;
  s.torrent_dht = result.dht;
  s.torrent_lsd = result.lsd;
  s.torrent_proxy = result.proxy;
  s.torrent_blocklist = result.blocklist;
  s.torrent_stop_idle = result.stop_idle;
  s.torrent_upload_on = result.upload_on;
  s.torrent_upload_kb = result.upload_kb;
  // Both rules are taken before their fields are overwritten; read any later, they would equal the
  // new ones and no change would be seen.
  const auto ratio_before = ratio_rule(s);
  const auto time_before = time_rule(s);
  s.torrent_stop_ratio_on = result.ratio_on;
  s.torrent_stop_ratio = result.ratio;
  s.torrent_stop_minutes_on = result.minutes_on;
  s.torrent_stop_minutes = result.minutes;
  SettingsChanges changes;
  // Compares with the old keep-sharing value, so it must come before that field is stored below.
  // It needs sharing on before and after, so rules_changed and changes.keep_sharing are not set
  // together.
  changes.rules_changed = s.torrent_keep_sharing && result.keep_sharing &&
                          (ratio_rule(s) != ratio_before || time_rule(s) != time_before);
  if (result.keep_sharing != s.torrent_keep_sharing) {
    s.torrent_keep_sharing = result.keep_sharing;
    changes.keep_sharing = result.keep_sharing;
  }
  if (result.associations != s.torrent_associations) {
    s.torrent_associations = result.associations;
    changes.associations = result.associations;
  }
  return changes;
}

} // namespace tov::torrentdlg
