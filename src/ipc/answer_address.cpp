#include "ipc/answer_address.hpp"

#include <array>
#include <string_view>

#include "base/url.hpp"

namespace tov::ipc {
namespace {

bool is_lower_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A host the parser writes back as it is: dot-separated labels of lower-case
// letters, digits and inner single hyphens, none of them punycode, the last
// one starting with a letter (one ending in a number is read as IPv4).
bool is_plain_host(std::string_view host) {
  if (host.empty())
    return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = host.find('.', start);
    const std::string_view label = host.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (label.empty() || label.front() == '-' || label.back() == '-' ||
        label.find("--") != std::string_view::npos)
      return false;
    for (char c : label)
      if (!is_lower_alnum(c) && c != '-')
        return false;
    if (dot == std::string_view::npos)
      return label.front() >= 'a' && label.front() <= 'z';
    start = dot + 1;
  }
}

// The bytes a plain address's path, query and fragment hold, looked up by
// value: every download's address passes here.
constexpr auto k_path_bytes = [] {
  std::array<bool, 256> table{};
  for (unsigned c = 0; c < 256; ++c)
    table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  for (char c : std::string_view("-._~!$&()*+,;=:@/?#%"))
    table[static_cast<unsigned char>(c)] = true;
  return table;
}();

// Whether the address is already in the form the parser writes, without a
// user or password: then it is its own answer, without the cost of a parse
// (a list answer passes every download's address through here). Any doubt
// says no.
bool is_plain_address(std::string_view address) {
  std::size_t host_start = 0;
  for (std::string_view scheme : {"https://", "http://", "ftp://"})
    if (address.starts_with(scheme))
      host_start = scheme.size();
  if (host_start == 0)
    return false;
  const std::size_t path_start = address.find('/', host_start);
  if (path_start == std::string_view::npos || !is_plain_host(address.substr(host_start, path_start - host_start)))
    return false;
  const std::string_view rest = address.substr(path_start);
  for (char c : rest)
    if (!k_path_bytes[static_cast<unsigned char>(c)])
      return false;
  // No dot segment, plain or encoded, for the parser to resolve.
  const std::string_view path = rest.substr(0, rest.find_first_of("?#"));
  return path.find("/.") == std::string_view::npos && path.find("%2e") == std::string_view::npos &&
         path.find("%2E") == std::string_view::npos;
}

} // namespace

std::string address_for_answer(std::string_view address) {
  if (is_plain_address(address))
    return std::string(address);
  if (auto url = url::Url::parse(address))
    return url->without_password().serialize();
  auto scheme_end = address.find("://");
  if (scheme_end == std::string_view::npos)
    return std::string(address);
  std::size_t authority = scheme_end + 3;
  std::size_t authority_end = address.find_first_of("/?#", authority);
  std::string_view host_part = address.substr(authority, authority_end - authority);
  auto at = host_part.rfind('@');
  if (at == std::string_view::npos)
    return std::string(address);
  std::string out(address.substr(0, authority));
  out += address.substr(authority + at + 1);
  return out;
}

} // namespace tov::ipc
