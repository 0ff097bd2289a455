#pragma once
// The Connection page's rules on values: the exceptions list's rows with
// the servers' learned numbers after them, what turning "many connections"
// off does, and the DNS choice.
//
// Threads: any (pure functions on values).

#include <cstddef>
#include <string>
#include <vector>

#include "app/options/row_list.hpp"
#include "app/options/state.hpp"
#include "app/settings/settings.hpp"

namespace tov::options {

// The exceptions, then each learned number whose server no exception names
// (letter case ignored), as "{n} (auto)".
std::vector<Row> exception_rows(const std::vector<settings::ConnException>& exceptions,
                                const std::vector<RecentHost>& recent);

// Many connections turned off: a default above 32 becomes 32, and so does
// every exception of 32 or more.
void many_connections_off(std::string& connections_text, std::vector<settings::ConnException>& exceptions);

// The DNS box's item: 0 the system's DNS, 1..5 the providers, 6 another DNS.
std::size_t dns_item(const settings::Settings& settings);
// An item chosen; true when the DNS settings window opens with it.
bool choose_dns_item(settings::Settings& settings, std::size_t item);

} // namespace tov::options
