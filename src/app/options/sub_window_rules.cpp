/*
 * Turns what was typed in a sub-window into values in the working settings. The apply functions
 * run on OK: rows go through put_row, which finds the edited row again, and the free texts are
 * split and cleaned first. The exception window's check is stricter than its apply function, which
 * still brings odd input into range.
 */
#include "app/options/sub_window_rules.hpp"

#include <algorithm>
#include <limits>

#include "app/model/typed_text.hpp"
#include "app/options/model.hpp"
#include "base/white_space.hpp"

namespace tov::options {

std::string password_mask(std::string_view password) {
  return password.empty() ? std::string() : std::string(8, '*');
}

void apply_login(settings::Settings& working, const LoginWindow& window) {
  put_row(working.site_logins, window.index, window.was,
          settings::SiteLogin{std::string(text::trim(window.site)), window.user, window.password});
}

void apply_exception(settings::Settings& working, const ExceptionWindow& window) {
  const auto read = read_decimal(text::trim(window.connections), std::numeric_limits<std::uint32_t>::max());
  // Text that does not read and "0" both end as 1, so the stored count is in range even without
  // the check on the OK button.
  const std::uint32_t connections = std::clamp(static_cast<std::uint32_t>(read.value_or(1)), 1U,
                                               connections_limit(working.many_connections));
  put_row(working.conn_exceptions, window.index, window.was,
          settings::ConnException{std::string(text::trim(window.site)), connections});
}

bool exception_ok_enabled(const ExceptionWindow& window, bool many_connections) {
  const auto read = read_decimal(text::trim(window.connections), std::numeric_limits<std::uint32_t>::max());
  return !text::trim(window.site).empty() && read && *read >= 1 &&
         *read <= connections_limit(many_connections);
}

// Walks the text once, skipping a run of white space and then taking a word: "  a.com \n b.com "
// gives "a.com b.com".
std::string tidy_sites(std::string_view text) {
  std::string joined;
  std::size_t at = 0;
  // Compared character by character, so the locale plays no part and bytes of multi-byte letters
  // are never taken for spaces.
  const auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
  };
  while (at < text.size()) {
    while (at < text.size() && space(text[at]))
      ++at;
    const std::size_t start = at;
    while (at < text.size() && !space(text[at]))
      ++at;
    // After trailing white space the word is empty and adds nothing, not even a space.
    if (at > start) {
      if (!joined.empty())
        joined += ' ';
      joined += text.substr(start, at - start);
    }
  }
  return joined;
}

void apply_panels(settings::Settings& working, const PanelsWindow& window) {
  working.video_panel = window.show_button;
  working.video_panel_sites = tidy_sites(window.sites);
}

std::vector<std::string> address_lines(std::string_view text) {
  return model::text_lines(text);
}

void apply_addresses(settings::Settings& working, const AddressesWindow& window) {
  working.excluded_addresses = address_lines(window.text);
}

} // namespace tov::options
