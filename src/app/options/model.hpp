#pragma once
// The options window's rules that need no window: building the state at
// opening, reading the number fields' texts back at OK, and the limits
// they are brought into.
//
// Threads: any (pure functions on values).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/options/state.hpp"
#include "app/settings/settings.hpp"

namespace tov::options {

// A decimal number with an optional leading "+": none for an empty text, a
// lone sign, any other character, or a value past `max`.
std::optional<std::uint64_t> read_decimal(std::string_view text, std::uint64_t max);

// 32 connections at most, or 128 with many connections on.
std::uint32_t connections_limit(bool many_connections);
// The connections field's value: 8 when the text does not read, 0 taken as
// 1, then at most the limit.
std::uint32_t connections_from_text(std::string_view text, bool many_connections);
// The field's text at opening: 0 shown as 1, a value past the limit as the
// limit.
std::string connections_text(std::uint32_t value, bool many_connections);
// At least 1 MB; 200 when the text does not read.
std::uint32_t limits_mb_from_text(std::string_view text);
// At least 1 hour; 5 when the text does not read.
std::uint32_t limits_hours_from_text(std::string_view text);
// 0 (any size) when the text does not read.
std::uint64_t capture_min_kb_from_text(std::string_view text);

// The Save to page's text of a folder: the path with one trailing slash.
std::string folder_text(const std::filesystem::path& folder);

// The state at opening: both copies of the settings, the texts of the
// number fields, the General category's folder, the General page.
OptionsState new_state(const settings::Settings& settings, const std::filesystem::path& downloads_dir,
                       std::vector<RecentHost> recent_hosts);

// The browser the cookies page shows at opening, as a place in `offered`
// (cookie-browser ids: "firefox", "chrome", ...): the one `chosen` names
// when offered; else the first browser the extension reported (display
// names in the order reported: "Google Chrome") that is offered; else 0.
std::size_t first_cookie_browser(std::span<const std::string> offered, std::string_view chosen,
                                 std::span<const std::string> reported);

// The working copy with the number fields' texts read into it: what OK
// merges.
settings::Settings edited_settings(const OptionsState& state);

} // namespace tov::options
