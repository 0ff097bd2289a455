/*
 * Prepares network failures for display and logs. One function copies a text piece by piece,
 * replacing each address with its scheme and server, and the other prints a cause's origin, code
 * and optional detail on one line.
 */
#include "engine/core/net_cause.hpp"

#include <fmt/format.h>

namespace tov::net {
namespace {

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

// Where an address ends in running text.
bool ends_address(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"' || c == '\'' || c == '<' || c == '>' ||
         c == ')' || c == '\0';
}

} // namespace

std::string with_addresses_cut(std::string_view text) {
  constexpr std::string_view k_mark = "://";
  std::string out;
  std::size_t copied = 0;
  for (std::size_t mark = text.find(k_mark); mark != std::string_view::npos; mark = text.find(k_mark, mark)) {
    std::size_t scheme = mark;
    // Going back no further than copied keeps text already written out from being taken again as a
    // scheme.
    while (scheme > copied && is_scheme_char(text[scheme - 1]))
      --scheme;
    std::size_t end = mark + k_mark.size();
    while (end < text.size() && !ends_address(text[end]))
      ++end;
    // Punctuation that closes the sentence is not the address's.
    while (end > mark + k_mark.size() &&
           std::string_view(".,;:!?").find(text[end - 1]) != std::string_view::npos)
      --end;
    std::string_view rest = text.substr(mark + k_mark.size(), end - mark - k_mark.size());
    // The authority is cut out before the search for '@', so that an '@' in a path or query isn't
    // taken for the end of a sign-in.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
      authority.remove_prefix(at + 1);
    out.append(text.substr(copied, mark + k_mark.size() - copied));
    out.append(authority);
    // Resuming at end drops the path and query but keeps the closing punctuation and the text
    // after it.
    copied = end;
    mark = end;
  }
  out.append(text.substr(copied));
  return out;
}

std::string net_cause_debug(const NetCause& cause) {
  // In the order of NetCause::Origin.
  static constexpr std::string_view k_origins[] = {
      "none", "system", "curl", "tls", "tls-verify", "dns-rcode", "lookup", "ftp-reply", "no-roots"};
  // The enum value is the index, so a new origin needs its name at the same position in the array.
  const std::string_view origin = k_origins[static_cast<std::size_t>(cause.origin)];
  if (cause.detail.empty())
    return fmt::format("{} {}", origin, cause.code);
  return fmt::format("{} {} ({})", origin, cause.code, cause.detail);
}

} // namespace tov::net
