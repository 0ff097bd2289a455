#pragma once
// Private to engine/dns: only its own files include this header.
// The system's hosts file ("/etc/hosts"), which the program's own resolver
// consults before asking any server: names listed there are answered from it.
//
// Threads: a HostsTable is only read once made; any thread.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/dns/dns.hpp"

namespace tov::dns {

class HostsTable {
public:
  // Lines of an address and its names; "#" starts a comment; lines that do
  // not start with an address are skipped.
  static HostsTable parse(std::string_view text);
  // The table of the file at `path`; empty when it cannot be read. Blocking.
  static HostsTable read(const std::string& path);

  // The addresses listed for `host` (ASCII case and a final dot ignored):
  // IPv4 first, each family in file order.
  std::vector<IpAddress> find(std::string_view host) const;
  bool empty() const { return names_.empty(); }

private:
  std::unordered_map<std::string, std::vector<IpAddress>> names_;
};

// A host name as the resolver keys it: ASCII lower case, without final dots.
std::string normalized_name(std::string_view host);

} // namespace tov::dns
