#pragma once
// What the sub-windows' OK does to the working copy of the settings, on
// values: a login or exception replaces the row it edits or is added at
// the end, the panels' sites and the addresses are tidied.
//
// Threads: any (pure functions on values).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/options/state.hpp"
#include "app/settings/settings.hpp"

namespace tov::options {

// Replaces the row at `index` when it still exists, else adds the row at
// the end: a row removed on the page while its window was open does not
// take another row's place out of range.
template <class Row> void put_row(std::vector<Row>& rows, std::optional<std::size_t> index, Row row) {
  if (index && *index < rows.size())
    rows[*index] = std::move(row);
  else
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
