#pragma once
// Small tests on parts of an address that the site rules use to tell a
// video page or a gallery page from an ordinary download.
//
// Threads: any; pure functions.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/url.hpp"

namespace tov::tools {

// The query, read as form pairs, has `name` (exactly) with a value.
bool query_has_param(const url::Url& address, std::string_view name);
bool query_has_tags(const url::Url& address);
// One text is only ASCII digits (an empty text counts); false for none.
bool any_numeric_segment(std::span<const std::string_view> segments);
// Begins with a lower-case "v" and holds a "-".
bool is_v_dash_segment(std::optional<std::string_view> segment);

// An http or https address of a known video site's page of one video (or a
// playlist): yt-dlp's, not a file to download. Judged by the host (its
// "www." or "m." dropped), the path's segments and the query.
bool is_video_page(const url::Url& address);
// An http or https address of a known gallery site's page of many pictures:
// gallery-dl's. A single picture (its last segment an image file) is not.
bool is_gallery_page(const url::Url& address);

} // namespace tov::tools
