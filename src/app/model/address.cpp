#include "app/model/address.hpp"

#include <string>

#include "base/utf8.hpp"
#include "base/white_space.hpp"

namespace tov::model {
namespace {

bool has_white_space(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    auto d = utf8::decode(text, pos);
    if (d.well_formed && text::is_white_space(d.code_point))
      return true;
    pos += d.length;
  }
  return false;
}

} // namespace

std::expected<url::Url, url::ParseError> parse_user_url(std::string_view text) {
  std::string_view trimmed = text::trim(text);
  auto parsed = url::Url::parse(trimmed);
  if (parsed || parsed.error().kind() != url::ParseErrorKind::relative_url_without_base)
    return parsed;
  // No scheme. Only something that looks like a site name gets one: a single
  // word without a dot is more likely a typo than a machine on the network.
  if (has_white_space(trimmed))
    return parsed;
  std::string_view site = trimmed.substr(0, trimmed.find('/'));
  if (site.find('.') == std::string_view::npos)
    return parsed;
  return url::Url::parse(std::string("https://").append(trimmed));
}

} // namespace tov::model
