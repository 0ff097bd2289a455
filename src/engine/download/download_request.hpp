#pragma once
// Private to engine/download: only its own files include this header.
// The requests of a download job: how one is built from the job's address,
// body, headers and user agent; which headers go along to the next address;
// and the readers of answer headers that the job and its site resolution use.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/url.hpp"
#include "engine/core/drive_rules.hpp"
#include "engine/http/headers.hpp"
#include "engine/http/http.hpp"
#include "engine/net/server_client.hpp"

namespace tov::download {

// Sent to Drive hosts instead of the default, which they refuse.
inline constexpr std::string_view k_desktop_user_agent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/140.0.0.0 "
    "Safari/537.36";

// A POST carrying `body` when there is one, else a GET, with the job's
// headers replacing the client's defaults of the same names. With the default
// user agent, a Drive address and no User-Agent among the headers, the
// request carries the desktop-browser user agent.
http::Request build_request(const url::Url& address, std::shared_ptr<const http::Bytes> body,
                            const http::HeaderMap& headers, std::string_view user_agent,
                            const DriveRules& drive = {});

// The headers for a request to `next` that follows one to `previous`: all of
// them when the two are the same origin (host and effective port) or the same
// Drive site and the move is not from https to another scheme; otherwise all
// but Cookie, Authorization and Proxy-Authorization.
http::HeaderMap carry_headers(const http::HeaderMap& headers, const url::Url& previous, const url::Url& next,
                              const DriveRules& drive = {});

// The first value of `name` when every byte is visible ASCII or a tab.
std::optional<std::string> header_text(const http::HeaderMap& headers, std::string_view name);

// The first value of `name`: its bytes when they are UTF-8, else each byte
// read as ISO-8859-1.
std::optional<std::string> header_string(const http::HeaderMap& headers, std::string_view name);

// The name=value pairs of every Set-Cookie field, in order (attributes,
// fields with bytes outside visible ASCII and bare words left out).
std::vector<std::string> set_cookie_pairs(const http::HeaderMap& headers);

// Puts `cookies` (each "name=value") into the Cookie field: earlier cookies of
// the same names go, the new ones follow the rest. Nothing changes when the
// list is empty or the new value would not be a valid field value.
void merge_cookies(http::HeaderMap& headers, const std::vector<std::string>& cookies);

// Whether the job's form post reached `address` through a redirect that
// turned it into a GET.
bool host_in_set(const server::RedirectSet& set, std::string_view address);

} // namespace tov::download
