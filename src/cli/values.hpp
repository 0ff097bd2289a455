#pragma once
// The typed values of the command line: how each option's text is read and
// the message each refuses a text with.
//
// Threads: pure functions; any thread.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "cli/parser.hpp"
#include "engine/core/verify.hpp"
#include "engine/dns/dns.hpp"

namespace tov::cli {

// `--dns`: "system" (any case) or empty; an https:// address; a built-in
// provider and a protocol ("quad9-tls"); or a list of servers.
std::expected<dns::DnsChoice, std::string> parse_dns_arg(std::string_view text);

// `--checksum`: a hex digest, optionally named ("sha256:...").
std::expected<verify::Hash, std::string> parse_checksum_arg(std::string_view text);

// `--connections`: a signed decimal number from 1 to 128.
std::expected<std::uint32_t, std::string> parse_connections(std::string_view text);

// Counts, ids and file numbers: decimal digits with an optional "+".
std::expected<std::uint64_t, std::string> parse_count(std::string_view text);

// The checks the command tree attaches to its arguments.
ValueCheck text_check();
ValueCheck path_check();
// A path a download writes to: no control character.
ValueCheck output_check();
ValueCheck address_check();
ValueCheck connections_check();
ValueCheck count_check();
ValueCheck on_off_check();
ValueCheck checksum_check();
ValueCheck dns_check();

} // namespace tov::cli
