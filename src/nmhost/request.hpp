#pragma once
// The channel request made from a download the rules take: the browser's
// data copied, empty or redundant values dropped, a proxy and a proxy script
// passed on only in the expected form.
//
// The proxy script is never run here: the main program runs it in its
// sandboxed script runner, like every other auto-config script.
//
// Threads: pure functions; any thread.

#include <optional>
#include <string>
#include <string_view>

#include "ipc/envelope.hpp"
#include "nmhost/message.hpp"

namespace tov::nmhost {

inline constexpr std::size_t k_max_proxy_script = 262'144;

ipc::Envelope to_channel_request(Message message);

// "scheme://host:port" with the scheme one of http, https, socks4, socks5,
// socks5h and the port in 1..65535 (written without sign or leading zeros).
std::optional<std::string> normalize_proxy(std::string_view text);

} // namespace tov::nmhost
