#pragma once
// Private to engine/download: only its own files include this header.
// Tests and readers applied to every answer of a download: web pages instead
// of the file, bot checks, Retry-After, refresh instructions and
// Content-Range. All are pure; malformed input answers false or none, except
// the range readers, which say what the server sent.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/url.hpp"
#include "engine/http/headers.hpp"

namespace tov::download {

// The media type is text/html or application/xhtml+xml (parameters ignored).
bool is_html_media_type(std::optional<std::string_view> content_type);
// The answer's Content-Type (visible ASCII only) is an HTML type.
bool is_html_content_type(const http::HeaderMap& headers);
// The download itself is a web page: an HTML content type, or a name ending
// in .htm, .html, .xhtml or .shtml.
bool looks_like_web_page(std::string_view name, std::optional<std::string_view> content_type);
// A 403 whose first cf-mitigated field is "challenge" (any letter case).
bool is_bot_check(int status, const http::HeaderMap& headers);

// Retry-After as seconds (digits, "+" before them allowed) or as an HTTP date (the wait until
// then, zero when it has passed); none when absent or unreadable. `now` is
// the system time.
std::optional<std::chrono::nanoseconds>
retry_after(const http::HeaderMap& headers,
            std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// An HTTP date in any of its three forms (IMF-fixdate, RFC 850, asctime).
std::optional<std::chrono::system_clock::time_point> parse_http_date(std::string_view text);

struct RefreshTarget {
  std::chrono::nanoseconds delay; // at most 10 s
  url::Url address;               // http or https, never the page itself
};

// Decodes HTML character references (the HTML scanner's decoder).
using EntityDecoder = std::function<std::string(std::string_view)>;

// A refresh instruction ("5; url=/next") of the page at `page`.
std::optional<RefreshTarget> refresh_target(std::string_view text, const url::Url& page,
                                            const EntityDecoder& decode_entities);
// A refresh instruction that names an address no download can go on to (not
// http or https, or not an address at all); a reload of the page itself is not.
bool refresh_leads_nowhere(std::string_view text, const url::Url& page, const EntityDecoder& decode_entities);

struct ContentRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;              // inclusive, as written
  std::optional<std::uint64_t> total; // none for "*"
  friend bool operator==(const ContentRange&, const ContentRange&) = default;
};

// What the server sent instead of a readable range: the header text, or
// words saying there was none or it was empty.
struct BadRange {
  std::string text;
  friend bool operator==(const BadRange&, const BadRange&) = default;
};

// The number read from a part of the header, or BadRange with the
// whole header text.
std::expected<std::uint64_t, BadRange> range_number(std::optional<std::uint64_t> parsed,
                                                    std::string_view header);

// Content-Range of the form "bytes START-END/TOTAL" (TOTAL may be "*"), each
// number digits with an optional "+" and blanks around it, START <= END <
// TOTAL.
std::expected<ContentRange, BadRange> content_range(const http::HeaderMap& headers);

} // namespace tov::download
