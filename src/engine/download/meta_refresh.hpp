#pragma once
// Private to engine/download: only its own files include this header.
// The refresh instruction of a landing page's "meta" tags: where a page
// that says "you will be taken to the file in a few seconds" leads.
//
// Pure; any thread. The page is untrusted and read in one forward pass.

#include <optional>
#include <string_view>

#include "base/url.hpp"
#include "engine/download/download_answer.hpp"

namespace tov::html {

// The first <meta http-equiv="refresh" content="..."> whose content gives a
// usable target for the page at `page_address` (http or https, not the page
// itself; the delay at most 10 s); none when no tag gives one. The page is
// read as UTF-8, invalid sequences replaced.
std::optional<download::RefreshTarget> meta_refresh_url(std::string_view page, const url::Url& page_address);

// Whether a refresh tag of the page names an address no download can go on
// to (see `download::refresh_leads_nowhere`).
bool meta_refresh_leads_nowhere(std::string_view page, const url::Url& page_address);

} // namespace tov::html
