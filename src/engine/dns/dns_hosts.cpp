/*
 * Parses the text of a hosts file into a map from name to addresses and answers lookups from that
 * map. Names go through the same normalization when stored and when looked up, so the two sides
 * must keep sharing it.
 */
#include "engine/dns/dns_hosts.hpp"

#include <fstream>

namespace tov::dns {

namespace {

// A hosts file larger than this is not a hosts file.
constexpr std::size_t k_max_hosts_file = 4 * 1024 * 1024;

// The carriage return counts as blank, or in a file with CRLF line ends it would stick to the last
// name of each line.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i]))
      ++i;
    std::size_t start = i;
    while (i < line.size() && !is_blank(line[i]))
      ++i;
    if (i > start)
      out.push_back(line.substr(start, i - start));
  }
  return out;
}

} // namespace

std::string normalized_name(std::string_view host) {
  while (!host.empty() && host.back() == '.')
    host.remove_suffix(1);
  std::string out(host);
  // Done by hand rather than with tolower, so the locale has no say and bytes outside A to Z stay
  // as they are.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return out;
}

HostsTable HostsTable::parse(std::string_view text) {
  HostsTable table;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = text.substr(start, end - start);
    // After a last line without a newline this is one past the end of the text, which ends the
    // loop.
    start = end + 1;
    if (std::size_t hash = line.find('#'); hash != std::string_view::npos)
      line = line.substr(0, hash);
    auto fields = words(line);
    if (fields.size() < 2)
      continue;
    auto ip = parse_ip(fields[0]);
    if (!ip)
      continue;
    for (std::size_t i = 1; i < fields.size(); ++i) {
      // A name on several lines collects the addresses of all of them, duplicates included.
      auto& list = table.names_[normalized_name(fields[i])];
      list.push_back(*ip);
    }
  }
  return table;
}

HostsTable HostsTable::read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return {};
  std::string text;
  // One byte more than the limit is requested, so a file of exactly 4 MiB is accepted while a
  // larger one is noticed and dropped whole, not cut.
  text.resize(k_max_hosts_file + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > k_max_hosts_file)
    return {};
  return parse(text);
}

std::vector<IpAddress> HostsTable::find(std::string_view host) const {
  auto it = names_.find(normalized_name(host));
  if (it == names_.end())
    return {};
  std::vector<IpAddress> out;
  for (const auto& ip : it->second)
    if (ip.is_v4())
      out.push_back(ip);
  for (const auto& ip : it->second)
    if (ip.is_v6())
      out.push_back(ip);
  return out;
}

} // namespace tov::dns
