/*
 * Walks the page's meta tags in order and hands the content of each refresh tag to a test,
 * stopping at the first one that gives a value. Both public functions share this walk and differ
 * only in the test: one yields a target, the other a yes or no.
 */
#include "engine/download/meta_refresh.hpp"

#include <string>

#include "base/text_case.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "engine/download/html.hpp"

namespace tov::html {

namespace {

// The first value `found` gives for the content of a refresh tag of the page.
template <typename Found>
auto first_refresh(std::string_view page, Found found) -> decltype(found(std::string_view{})) {
  const std::string text = utf8::sanitized(page);
  TagScanner metas(text, "meta");
  while (auto tag = metas.next()) {
    auto equiv = parse_tag(*tag, "http-equiv");
    if (!equiv || !text::ascii_iequals(text::trim(*equiv), "refresh"))
      continue;
    auto content = parse_tag(*tag, "content");
    if (!content)
      continue;
    // A refresh tag that gives no value does not end the search; a later one may still do.
    if (auto value = found(std::string_view(*content)))
      return value;
  }
  // An empty result: no target for the one caller, false for the other.
  return {};
}

} // namespace

std::optional<download::RefreshTarget> meta_refresh_url(std::string_view page, const url::Url& page_address) {
  return first_refresh(page, [&](std::string_view content) {
    return download::refresh_target(content, page_address, decode_entities);
  });
}

bool meta_refresh_leads_nowhere(std::string_view page, const url::Url& page_address) {
  return first_refresh(page, [&](std::string_view content) {
    return download::refresh_leads_nowhere(content, page_address, decode_entities);
  });
}

} // namespace tov::html
