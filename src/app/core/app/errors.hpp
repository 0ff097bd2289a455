#pragma once
// The one place where the errors of the other components become the sentence
// a user sees: in a notice, a download's row and details, the progress
// window. The components keep their own short technical texts; these are
// longer, translated at run time and filled by name. Outside values (paths,
// addresses, codes, a service's own words) are inserted as left-to-right
// isolates; sizes and the program's own words plainly.
//
// Threads: any (pure functions of the argument and the current language).

#include <string>
#include <string_view>

#include "engine/core/adapter_error.hpp"
#include "engine/core/engine_error.hpp"
#include "torrent/errors.hpp"

namespace tov::http {
class HttpError;
} // namespace tov::http

namespace tov::errors {

std::string user_message(const download::EngineError& error);
std::string http_message(const download::HttpFailure& failure);
// The HTTP client's own error, by the same rule.
std::string http_message(const http::HttpError& error);
std::string adapter_message(const net::AdapterError& error);
std::string service_message(std::string_view service, const download::ServiceFault& fault);
// A torrent-layer error as the user reads it: a file name that isn't safe
// is named (the path as an isolate) without the rule it broke; any other
// error the torrent layer words itself.
std::string torrent_message(const torrent::TorrentError& error);

// The text of an operating-system error without its trailing " (os error N)"
// part, surrounding white space and trailing full stops.
std::string clean_os_text(std::string_view text);

} // namespace tov::errors
