#pragma once
// The record of the server a download came from, as the list keeps it.

#include "app/model/parts.hpp"
#include "engine/net/server.hpp"

namespace tov::model {

// The round trip in whole milliseconds (saturated at 2^32 - 1), the CDN's
// name, whether it was proxied, and its address.
Seen to_seen(const server::ServerReport& report);

} // namespace tov::model
