/*
 * Turns the text of command-line options into typed values or a message that says why the text is
 * refused. The readers at the top share one signature, so that the check functions at the end can
 * hand them out as plain function pointers; several just wrap the public parse functions, which
 * can also be called directly for their own result types. Whole numbers go through two steps,
 * first the sign and then the digits against a limit. Nothing is kept between calls.
 */
#include "cli/values.hpp"

#include <cstddef>
#include <utility>

#include <fmt/format.h>

#include "base/text_case.hpp"
#include "base/url.hpp"
#include "base/white_space.hpp"
#include "ipc/add_rules.hpp"

namespace tov::cli {

namespace {

constexpr std::string_view k_empty_integer = "cannot parse integer from empty string";
constexpr std::string_view k_invalid_digit = "invalid digit found in string";
constexpr std::string_view k_too_large = "number too large to fit in target type";
constexpr std::string_view k_too_small = "number too small to fit in target type";
constexpr std::string_view k_not_checksum = "not a checksum (hex MD5, SHA-1, SHA-256, SHA-512 or CRC32)";

// Decimal digits read one by one; the first fault met is the one reported,
// as the digits come (so "99...9x" past the range is too large).
struct Digits {
  // Set only where the caller allows a minus; otherwise the minus stays in `digits`.
  bool negative = false;
  std::string_view digits;
};

std::expected<Digits, std::string> split_sign(std::string_view text, bool minus_allowed) {
  if (text.empty())
    return std::unexpected(std::string(k_empty_integer));
  // A lone sign counts as a bad digit, not as an empty number.
  if ((text[0] == '+' || text[0] == '-') && text.size() == 1)
    return std::unexpected(std::string(k_invalid_digit));
  if (text[0] == '+')
    return Digits{false, text.substr(1)};
  // "-5" becomes negative with digits "5" where a minus is allowed. Elsewhere it passes through
  // whole, and `magnitude` then refuses the '-' as an invalid digit.
  if (text[0] == '-' && minus_allowed)
    return Digits{true, text.substr(1)};
  return Digits{false, text};
}

// The magnitude, or the fault; `limit` is the largest magnitude allowed.
std::expected<std::uint64_t, std::string> magnitude(std::string_view digits, std::uint64_t limit,
                                                    std::string_view overflow) {
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9')
      return std::unexpected(std::string(k_invalid_digit));
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying, so the arithmetic cannot wrap. With the limit
    // 18446744073709551615 and 1844674407370955161 read so far, a next digit 5 still fits, while 6
    // lowers the bound to 1844674407370955160 and is refused. The limit must be at least 9, or the
    // subtraction would wrap.
    if (value > (limit - digit) / 10)
      return std::unexpected(std::string(overflow));
    value = value * 10 + digit;
  }
  return value;
}

std::expected<Value, std::string> text_value(std::string_view raw) {
  return std::string(raw);
}

std::expected<Value, std::string> path_value(std::string_view raw) {
  return std::filesystem::path(std::string(raw));
}

// A path the download writes to: the rule every door applies to an add's
// folder and name (a NUL or another control character is refused).
std::expected<Value, std::string> output_value(std::string_view raw) {
  if (ipc::has_control(raw))
    return std::unexpected(
        std::string("the path holds a control character (a NUL, a line break or another)"));
  return std::filesystem::path(std::string(raw));
}

std::expected<Value, std::string> address_value(std::string_view raw) {
  // The shared rules for an added address come first, with their own messages; the URL parser sees
  // only text that passed them.
  if (auto checked = ipc::check_address_text(raw); !checked)
    return std::unexpected(ipc::add_fault_text(checked.error()));
  auto address = url::Url::parse(raw);
  if (!address)
    return std::unexpected(address.error().message());
  return std::move(*address);
}

std::expected<Value, std::string> connections_value(std::string_view raw) {
  // TRY passes the message on if parsing failed; on success the typed result is converted to the
  // common Value.
  return TRY(parse_connections(raw));
}

std::expected<Value, std::string> count_value(std::string_view raw) {
  return TRY(parse_count(raw));
}

std::expected<Value, std::string> checksum_value(std::string_view raw) {
  return TRY(parse_checksum_arg(raw));
}

std::expected<Value, std::string> dns_value(std::string_view raw) {
  return TRY(parse_dns_arg(raw));
}

} // namespace

// The forms are tried from the most specific to the most general; text that fits none of the first
// three is read as a server list, whose error is then the one reported.
std::expected<dns::DnsChoice, std::string> parse_dns_arg(std::string_view text) {
  std::string_view trimmed = text::trim(text);
  if (trimmed.empty() || (trimmed.size() == 6 && text::ascii_lower(trimmed) == "system"))
    return dns::DnsChoice{};
  // Tested before the split at a dash, since a host name may hold dashes itself. The prefix must
  // be in lower case.
  if (trimmed.size() >= 8 && trimmed.starts_with("https://"))
    return dns::DnsChoice{dns::DnsChoice::Https{std::string(trimmed), {}}, std::string(trimmed), false};
  // Split at the last dash: "quad9-tls" gives the id "quad9" and the protocol "tls". An unknown id
  // falls through to the server list, but once the id is known, a wrong protocol is an error of
  // its own.
  if (auto dash = trimmed.rfind('-'); dash != std::string_view::npos) {
    std::string_view typed_protocol = trimmed.substr(dash + 1);
    if (auto provider = dns::provider_by_id(text::ascii_lower(trimmed.substr(0, dash)))) {
      std::string protocol_name = text::ascii_lower(typed_protocol);
      dns::DnsProtocol protocol;
      if (protocol_name == "plain")
        protocol = dns::DnsProtocol::Plain;
      else if (protocol_name == "tls")
        protocol = dns::DnsProtocol::Tls;
      else if (protocol_name == "https")
        protocol = dns::DnsProtocol::Https;
      else
        return std::unexpected(fmt::format("`{}`: plain, tls or https", typed_protocol));
      if (provider->id == "nextdns" && protocol == dns::DnsProtocol::Plain)
        return std::unexpected(fmt::format("{} isn't offered as {}", provider->name, typed_protocol));
      return dns::provider_config(*provider, protocol, "", false,
                                  fmt::format("{} ({})", provider->name, typed_protocol));
    }
  }
  // Servers given without a port get 53. The message quotes only the piece that failed, not the
  // whole list.
  auto servers = dns::parse_server_list(trimmed, 53);
  if (!servers)
    return std::unexpected(fmt::format("`{}`: not a DNS server's address, a service or an https:// address",
                                       servers.error().piece));
  return dns::DnsChoice{dns::DnsChoice::Plain{std::move(*servers)}, std::string(trimmed), false};
}

std::expected<verify::Hash, std::string> parse_checksum_arg(std::string_view text) {
  auto hash = verify::parse_checksum(text);
  // The parser's own error is replaced by one fixed text that names the accepted kinds.
  if (!hash)
    return std::unexpected(std::string(k_not_checksum));
  return std::move(*hash);
}

std::expected<std::uint32_t, std::string> parse_connections(std::string_view text) {
  // A minus is accepted here so that "-5" is answered with the range and not with a complaint
  // about a digit.
  Digits digits = TRY(split_sign(text, true));
  // The magnitude of the smallest i64 is one past the largest.
  constexpr std::uint64_t k_max = 9'223'372'036'854'775'807ULL;
  std::uint64_t value = TRY(magnitude(digits.digits, digits.negative ? k_max + 1 : k_max,
                                      digits.negative ? k_too_small : k_too_large));
  // "0", "129" and "-5" all end here, and "-0" is shown as "0". What passes lies in 1 to 128, so
  // the cast to 32 bits loses nothing.
  if (digits.negative || value < 1 || value > 128) {
    std::string number = digits.negative ? fmt::format("-{}", value) : fmt::format("{}", value);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    // GCC 12 sees an overlapping copy in assigning a one-character literal
    // where there is none (GCC bug 105329).
    if (digits.negative && value == 0)
      number = "0";
#pragma GCC diagnostic pop
    return std::unexpected(fmt::format("{} is not in 1..=128", number));
  }
  return static_cast<std::uint32_t>(value);
}

std::expected<std::uint64_t, std::string> parse_count(std::string_view text) {
  // "+7" gives 7, while "-1" is refused as an invalid digit.
  Digits digits = TRY(split_sign(text, false));
  return magnitude(digits.digits, UINT64_MAX, k_too_large);
}

// In this group the first part is the reader, the second is true just for the two path checks, and
// the third lists fixed words.
ValueCheck text_check() {
  return {text_value, false, {}};
}
ValueCheck path_check() {
  return {path_value, true, {}};
}
ValueCheck output_check() {
  return {output_value, true, {}};
}
ValueCheck address_check() {
  return {address_value, false, {}};
}
ValueCheck connections_check() {
  return {connections_value, false, {}};
}
ValueCheck count_check() {
  return {count_value, false, {}};
}
// The reader accepts any text here, so the restriction to the two words rests on the list alone.
// The value stays a string.
ValueCheck on_off_check() {
  return {text_value, false, {"on", "off"}};
}
ValueCheck checksum_check() {
  return {checksum_value, false, {}};
}
ValueCheck dns_check() {
  return {dns_value, false, {}};
}

} // namespace tov::cli
