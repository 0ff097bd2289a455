/*
 * Carries the settings into the options window and back out. `new_state` makes two clones, one to
 * edit and one to keep as it was at opening, and writes the numbers out as texts, which the fields
 * then edit freely. `edited_settings` turns those texts back into numbers on a fresh clone, so a
 * half-typed number never reaches the working copy. The number readers here share `read_decimal`,
 * and each chooses its own value for a text that doesn't read.
 */
#include "app/options/model.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "app/model/category_folder.hpp"
#include "app/options/remote_model.hpp"

namespace tov::options {

std::optional<std::uint64_t> read_decimal(std::string_view text, std::uint64_t max) {
  if (text.starts_with('+'))
    text.remove_prefix(1);
  // Tested after the sign is gone, so this catches both an empty text and a lone "+". Only one
  // sign is dropped: in "++5" the second fails as a character below.
  if (text.empty())
    return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests value * 10 + digit > max without computing it, as that could overflow. With a max of
    // 25 and 2 read so far, a 5 gives (25 - 5) / 10 = 2 and passes, a 6 gives 1 and is refused. It
    // relies on max being at least 9, as the type limits passed here are.
    if (value > (max - digit) / 10)
      return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::uint32_t connections_limit(bool many_connections) {
  return many_connections ? 128 : 32;
}

std::uint32_t connections_from_text(std::string_view text, bool many_connections) {
  // The bound makes the cast below lossless. It also parts two cases: "500" reads and is brought
  // down to the limit, while "4294967296" doesn't read and gives 8.
  const auto value = read_decimal(text, std::numeric_limits<std::uint32_t>::max());
  if (!value)
    return 8;
  return std::clamp(static_cast<std::uint32_t>(*value), 1U, connections_limit(many_connections));
}

std::string connections_text(std::uint32_t value, bool many_connections) {
  return std::to_string(std::clamp(value, 1U, connections_limit(many_connections)));
}

std::uint32_t limits_mb_from_text(std::string_view text) {
  const auto value = read_decimal(text, std::numeric_limits<std::uint32_t>::max());
  return value ? std::max<std::uint32_t>(static_cast<std::uint32_t>(*value), 1) : 200;
}

std::uint32_t limits_hours_from_text(std::string_view text) {
  const auto value = read_decimal(text, std::numeric_limits<std::uint32_t>::max());
  return value ? std::max<std::uint32_t>(static_cast<std::uint32_t>(*value), 1) : 5;
}

std::uint64_t capture_min_kb_from_text(std::string_view text) {
  // A number past 64 bits doesn't read either, and so becomes 0, any size.
  return read_decimal(text, std::numeric_limits<std::uint64_t>::max()).value_or(0);
}

std::string folder_text(const std::filesystem::path& folder) {
  std::string text = folder.string();
  if (!text.ends_with('/'))
    text += '/';
  return text;
}

std::size_t first_cookie_browser(std::span<const std::string> offered, std::string_view chosen,
                                 std::span<const std::string> reported) {
  const auto place = [&](std::string_view id) -> std::optional<std::size_t> {
    const auto at = std::ranges::find(offered, id);
    return at == offered.end() ? std::nullopt : std::optional(std::size_t(at - offered.begin()));
  };
  if (auto at = place(chosen))
    return *at;
  static constexpr std::pair<std::string_view, std::string_view> k_ids[] = {
      {"Opera", "opera"},         {"Apple Safari", "safari"}, {"Google Chrome", "chrome"},
      {"Brave Browser", "brave"}, {"Microsoft Edge", "edge"}, {"Mozilla Firefox", "firefox"}};
  for (const std::string& name : reported) {
    // A reported browser is passed over when its name isn't in the table, and likewise when it is
    // known but not offered. With "Google Chrome" and "Mozilla Firefox" reported and "brave" and
    // "firefox" offered, the result is 1.
    const auto known = std::ranges::find(k_ids, std::string_view(name),
                                         &std::pair<std::string_view, std::string_view>::first);
    if (known == std::end(k_ids))
      continue;
    if (auto at = place(known->second))
      return *at;
  }
  // Also the answer for an empty `offered`, so a caller has to check the list before indexing with
  // it, as the cookies page does.
  return 0;
}

OptionsState new_state(const settings::Settings& settings, const std::filesystem::path& downloads_dir,
                       std::vector<RecentHost> recent_hosts) {
  OptionsState state;
  state.working = settings::settings_clone(settings);
  state.snapshot = settings::settings_clone(state.working);
  const settings::Settings& w = state.working;
  state.folder_text = folder_text(
      model::category_folder(model::Category{model::CategoryKind::general}, downloads_dir, w.category_dirs));
  // Only this text is brought into its range at opening; the others show the stored number as it
  // is. A stored `limits_mb` of 0 is shown as "0" and read back as 1.
  state.connections_text = connections_text(w.max_connections, w.many_connections);
  state.limits_mb_text = std::to_string(w.limits_mb);
  state.capture_min_kb_text = std::to_string(w.capture_min_kb);
  state.limits_hours_text = std::to_string(w.limits_hours);
  state.remote_port_text = std::to_string(w.remote_port);
  state.recent_hosts = std::move(recent_hosts);
  return state;
}

settings::Settings edited_settings(const OptionsState& state) {
  settings::Settings edited = settings::settings_clone(state.working);
  // The limit follows the working copy's choice, not the one at opening: "100" gives 100 with many
  // connections on and 32 with it off.
  edited.max_connections = connections_from_text(state.connections_text, edited.many_connections);
  edited.limits_mb = limits_mb_from_text(state.limits_mb_text);
  edited.capture_min_kb = capture_min_kb_from_text(state.capture_min_kb_text);
  edited.limits_hours = limits_hours_from_text(state.limits_hours_text);
  edited.remote_port = remote_port_value(state.remote_port_text, state.snapshot.remote_port);
  return edited;
}

// Windows over the options window are kept in three places, and one is enough. A new alternative
// of `sub_window` is counted without a change here; a window kept in a field of its own has to be
// added.
bool sub_window_open(const OptionsState& state) {
  return !std::holds_alternative<std::monostate>(state.sub_window) || state.category_editor.has_value() ||
         state.question.has_value();
}

} // namespace tov::options
