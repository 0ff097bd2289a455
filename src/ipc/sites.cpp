/*
 * Tests hosts against site patterns and adds hosts to a list of such patterns. Adding normalises
 * the host, refuses unusable ones, then runs the same matcher over each word of the list, so a
 * host already covered by a wildcard leaves the list as it was.
 */
#include "ipc/sites.hpp"

#include <unicode/uchar.h>

#include "base/text_case.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "ipc/words.hpp"

namespace tov::ipc {
namespace {

bool usable_host(std::string_view host) {
  for (std::size_t at = 0; at < host.size();) {
    auto decoded = utf8::decode(host, at);
    at += decoded.length;
    char32_t c = decoded.code_point;
    if (!decoded.well_formed)
      return false;
    if (c == '-' || c == '.' || c == ':' || c == '[' || c == ']' || c == '_')
      continue;
    // Letters and digits of any script pass, not just ASCII ones.
    if (!u_isalnum(static_cast<UChar32>(c)))
      return false;
  }
  return !host.empty();
}

} // namespace

bool host_matches(std::string_view host, std::string_view pattern) {
  std::string site = text::ascii_lower(text::trim(pattern));
  std::string_view rest = site;
  if (auto scheme = rest.find("://"); scheme != std::string_view::npos)
    rest.remove_prefix(scheme + 3);
  // Without a slash, find gives npos and substr keeps everything.
  rest = rest.substr(0, rest.find('/'));
  if (rest.size() >= 2 && rest.starts_with("*.")) {
    std::string_view domain = rest.substr(2);
    // The byte before the suffix must be a dot: "*.example.org" takes "a.example.org" but not
    // "badexample.org".
    return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                              host[host.size() - domain.size() - 1] == '.');
  }
  return !rest.empty() && rest == host;
}

std::string add_host_to_list(std::string_view list, std::string_view host) {
  std::string wanted = text::ascii_lower(text::trim(host));
  if (!usable_host(wanted))
    return std::string(list);
  for (auto word : split_words(list))
    if (host_matches(wanted, word))
      return std::string(list);
  std::string out(text::trim(list));
  if (!out.empty())
    out += ' ';
  return out + wanted;
}

} // namespace tov::ipc
