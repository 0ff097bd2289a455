#include "engine/download/meta_refresh.hpp"

#include <string>

#include "base/text_case.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "engine/download/html.hpp"

namespace tov::html {

std::optional<download::RefreshTarget> meta_refresh_url(std::string_view page, const url::Url& page_address) {
  const std::string text = utf8::sanitized(page);
  TagScanner metas(text, "meta");
  while (auto tag = metas.next()) {
    auto equiv = parse_tag(*tag, "http-equiv");
    if (!equiv || !text::ascii_iequals(text::trim(*equiv), "refresh"))
      continue;
    auto content = parse_tag(*tag, "content");
    if (!content)
      continue;
    if (auto target = download::refresh_target(*content, page_address, decode_entities))
      return target;
  }
  return std::nullopt;
}

} // namespace tov::html
