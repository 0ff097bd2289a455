#pragma once
// Texts of connection failures: an operating-system error text cleaned for
// display, a connection failure's text turned into an engine error, and an
// FTP address fit to show (without its password).

#include <string>
#include <string_view>

#include "base/url.hpp"
#include "engine/core/engine_error.hpp"

namespace tov::download {

// The text without a trailing " (os error N)" suffix, trimmed of white space,
// without trailing full stops: "Connection refused (os error 111)" gives
// "Connection refused".
std::string io_error_text(std::string_view text);

} // namespace tov::download

namespace tov::ftp {

// NoCertificates when the text carries that sentence (a TLS library's
// failure wraps it among other words), else Net with the cause kind and the
// cleaned text.
download::EngineError net_error_from_text(download::NetCause cause, std::string_view text);

} // namespace tov::ftp
