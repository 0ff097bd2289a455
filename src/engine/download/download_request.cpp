/*
 * Builds a job's requests, decides which headers follow it from one address to the next, and reads
 * and rewrites single header fields. The functions share no state: each works from its arguments,
 * and merge_cookies alone changes one of them in place. Cookies pass through two steps:
 * set_cookie_pairs cuts an answer's fields down to name=value pairs, and merge_cookies takes a
 * list in that form and folds it into a request's Cookie field.
 */
#include "engine/download/download_request.hpp"

#include "base/ascii.hpp"
#include "base/white_space.hpp"
#include "engine/download/engine_settings.hpp"

#include <algorithm>
#include <set>

#include <unicode/utf8.h>

namespace tov::download {
namespace {

// U8_NEXT moves `at` past each sequence itself and sets `c` negative when the bytes are ill-formed
// or cut off at `length`. Empty text never enters the loop and counts as UTF-8.
bool is_utf8(std::string_view text) {
  std::int32_t at = 0;
  auto length = static_cast<std::int32_t>(text.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  while (at < length) {
    UChar32 c;
    U8_NEXT(bytes, at, length, c);
    if (c < 0)
      return false;
  }
  return true;
}

// Each ISO-8859-1 byte is the code point of the same number, so a byte from 0x80 up becomes two:
// 0xE9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29). That makes twice the input the largest
// result.
std::string latin1_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    // Plain char may be signed; without the cast a byte such as 0xE9 could be negative and pass
    // the ASCII test below.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

// The scheme is not compared here; carry_headers tests it separately. A missing port counts as the
// scheme's default, so https with no port equals https with :443.
bool same_origin(const url::Url& a, const url::Url& b) {
  return a.host_str() == b.host_str() && a.port_or_known_default() == b.port_or_known_default();
}

} // namespace

http::Request build_request(const url::Url& address, std::shared_ptr<const http::Bytes> body,
                            const http::HeaderMap& headers, std::string_view user_agent,
                            const DriveRules& drive) {
  // The method is picked from `body` before the pointer is moved into the request further down;
  // after the move it would be null.
  http::Request request(address, body ? "POST" : "GET");
  request.headers = headers;
  // `user_agent` is only compared here; a value other than the default is not written into the
  // request by this function.
  if (user_agent == k_default_user_agent && drive.drive_host(address) && !headers.contains("User-Agent"))
    request.headers.append("User-Agent", std::string(k_desktop_user_agent));
  request.body = std::move(body);
  return request;
}

http::HeaderMap carry_headers(const http::HeaderMap& headers, const url::Url& previous, const url::Url& next,
                              const DriveRules& drive) {
  http::HeaderMap carried = headers;
  bool same_site = same_origin(previous, next) || drive.same_site(previous, next);
  // Needed besides same_origin: a move from https to http on the same host with the same explicit
  // port, say 8443, passes that test and must still lose its credentials.
  bool step_down = previous.scheme() == "https" && next.scheme() != "https";
  if (!same_site || step_down)
    http::remove_credentials(carried);
  return carried;
}

std::optional<std::string> header_text(const http::HeaderMap& headers, std::string_view name) {
  auto value = headers.get(name);
  if (!value || !ascii::is_visible_or_tab(*value))
    return std::nullopt;
  return std::string(*value);
}

std::optional<std::string> header_string(const http::HeaderMap& headers, std::string_view name) {
  auto value = headers.get(name);
  if (!value)
    return std::nullopt;
  if (is_utf8(*value))
    return std::string(*value);
  return latin1_to_utf8(*value);
}

std::vector<std::string> set_cookie_pairs(const http::HeaderMap& headers) {
  std::vector<std::string> pairs;
  for (std::string_view value : headers.get_all("Set-Cookie")) {
    if (!ascii::is_visible_or_tab(value))
      continue;
    // "sid=a1; Path=/" gives "sid=a1"; without a semicolon, find returns npos and the whole value
    // is taken. Cutting first keeps an attribute's "=" from making a bare word look like a pair.
    std::string_view pair = text::trim_ascii(value.substr(0, value.find(';')));
    if (pair.find('=') != std::string_view::npos)
      pairs.emplace_back(pair);
  }
  return pairs;
}

void merge_cookies(http::HeaderMap& headers, const std::vector<std::string>& cookies) {
  if (cookies.empty())
    return;
  // The transparent comparator lets the loop below look names up by string_view without building a
  // string for each piece.
  std::set<std::string, std::less<>> names;
  for (const auto& cookie : cookies)
    names.emplace(text::trim_ascii(std::string_view(cookie).substr(0, cookie.find('='))));
  std::string current = header_text(headers, "Cookie").value_or("");
  std::vector<std::string> kept;
  std::string_view rest = current;
  // Walks the existing field piece by piece, dropping empty pieces and names about to be replaced.
  // With "a=1; b=2" and the new cookie "b=3", only "a=1" is kept and the field becomes "a=1; b=3".
  // The last piece has no semicolon, so it is handled before the loop ends.
  for (;;) {
    auto semicolon = rest.find(';');
    std::string_view piece = text::trim_ascii(rest.substr(0, semicolon));
    if (!piece.empty() && !names.contains(text::trim_ascii(piece.substr(0, piece.find('=')))))
      kept.emplace_back(piece);
    if (semicolon == std::string_view::npos)
      break;
    rest.remove_prefix(semicolon + 1);
  }
  // New cookies are not compared with each other: two of the same name both go in, in list order.
  for (const auto& cookie : cookies)
    kept.push_back(cookie);
  std::string value;
  for (const auto& piece : kept) {
    if (!value.empty())
      value += "; ";
    value += piece;
  }
  if (!http::is_valid_header_value(value))
    return;
  headers.set("Cookie", std::move(value));
}

bool host_in_set(const server::RedirectSet& set, std::string_view address) {
  return set.contains(address);
}

} // namespace tov::download
