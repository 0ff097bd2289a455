#pragma once
// What the sub-windows' OK does to the working copy of the settings, on
// values: a login or exception replaces the row it edits or is added at
// the end, the panels' sites and the addresses are tidied.
//
// Threads: any (pure functions on values).

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/options/state.hpp"
#include "app/settings/settings.hpp"

namespace tov::options {

// OK of a row's window: replaces the row at `index` while it is still the
// row the window opened with (`was`), else adds the row at the end.
template <class Row>
void put_row(std::vector<Row>& rows, std::optional<std::size_t> index, const std::optional<Row>& was,
             Row row) {
  if (index && *index < rows.size() && (!was || rows[*index] == *was)) {
    rows[*index] = std::move(row);
    return;
  }
  // The rows moved or changed while the window was open: the edited row is
  // replaced where it is now; gone, the edit is added, so no other row is
  // ever written over.
  if (index && was)
    if (auto at = std::ranges::find(rows, *was); at != rows.end()) {
      *at = std::move(row);
      return;
    }
  rows.push_back(std::move(row));
}

// What a password shows: a fixed row of stars whatever its length (none
// for no password), so its length is not told either.
std::string password_mask(std::string_view password);

// The site trimmed; user and password as typed.
void apply_login(settings::Settings& working, const LoginWindow& window);
// The site trimmed; the connections read (1 when they do not read) and
// brought into 1 to the limit.
void apply_exception(settings::Settings& working, const ExceptionWindow& window);
// The exception window's OK is enabled: a site, and connections 1 to the limit.
bool exception_ok_enabled(const ExceptionWindow& window, bool many_connections);
// The sites split at white space and joined with single spaces.
std::string tidy_sites(std::string_view text);
void apply_panels(settings::Settings& working, const PanelsWindow& window);
// One address a line, trimmed, blank lines dropped.
std::vector<std::string> address_lines(std::string_view text);
void apply_addresses(settings::Settings& working, const AddressesWindow& window);

} // namespace tov::options
