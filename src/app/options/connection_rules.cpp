/*
 * Computes what the Connection page shows and stores, without drawing: the exception rows, the cap
 * of 32 connections and the DNS choice. dns_item and choose_dns_item turn settings into a combo
 * box index and back, so both must keep the same numbering.
 */
#include "app/options/connection_rules.hpp"

#include <algorithm>
#include <limits>

#include "app/model/file_types.hpp"
#include "app/options/model.hpp"
#include "engine/dns/dns.hpp"

namespace tov::options {

std::vector<Row> exception_rows(const std::vector<settings::ConnException>& exceptions,
                                const std::vector<RecentHost>& recent) {
  // The same table as the file types' counts: the listed sites, then those
  // seen that no exception names.
  std::vector<model::TypeCount> listed, seen;
  for (const settings::ConnException& e : exceptions)
    listed.emplace_back(e.site, e.connections);
  for (const RecentHost& host : recent)
    seen.emplace_back(host.host, host.connections);
  std::vector<Row> rows;
  for (auto& [site, count] : model::file_type_rows(listed, seen))
    rows.push_back({std::move(site), std::move(count)});
  return rows;
}

void many_connections_off(std::string& connections_text, std::vector<settings::ConnException>& exceptions) {
  // A larger number is lowered, so "100" turns into "32"; "8" and a text that does not read as a
  // number stay as typed.
  if (const auto value = read_decimal(connections_text, std::numeric_limits<std::uint32_t>::max());
      value && *value > 32)
    connections_text = "32";
  for (settings::ConnException& e : exceptions)
    e.connections = std::min<std::uint32_t>(e.connections, 32);
}

std::size_t dns_item(const settings::Settings& settings) {
  if (settings.dns_mode == 0)
    return 0;
  const auto& providers = dns::providers();
  for (std::size_t i = 0; i < providers.size(); ++i)
    if (providers[i].id == settings.dns_provider)
      return i + 1;
  // The custom entry after the providers; the 6 fits a table of five.
  return 6;
}

bool choose_dns_item(settings::Settings& settings, std::size_t item) {
  if (item == 0) {
    settings.dns_mode = 0;
    return false;
  }
  const auto& providers = dns::providers();
  settings.dns_provider = item <= providers.size() ? std::string(providers[item - 1].id) : "custom";
  // Leaving the system's DNS starts in mode 3, and nextdns is not kept in mode 1; otherwise the
  // mode stays as it was when the provider changes.
  if (settings.dns_mode == 0 || (settings.dns_mode == 1 && settings.dns_provider == "nextdns"))
    settings.dns_mode = 3;
  return true;
}

} // namespace tov::options
