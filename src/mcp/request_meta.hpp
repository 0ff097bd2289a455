#pragma once
// A request's own protocol metadata ("_meta" in its params): the revision it
// speaks and the client's capabilities, which the newest revision carries in
// every request instead of negotiating them once.
//
// Threads: pure functions; any thread.

#include <string>
#include <string_view>
#include <vector>

#include "mcp/rpc.hpp"

namespace tov::mcp {

inline constexpr std::string_view k_meta_revision = "io.modelcontextprotocol/protocolVersion";
inline constexpr std::string_view k_meta_capabilities = "io.modelcontextprotocol/clientCapabilities";

// The revision an initialize request asks for ("protocolVersion"); null
// when it names none.
const Json* asked_revision(const Json& params);
// The revision named in a request's metadata; null when there is none.
const Json* meta_revision(const Json& params);

// The keys missing or malformed in the metadata, in the order above: the
// revision must be a text, the capabilities an object.
std::vector<std::string_view> missing_meta(const Json& params);

// -32602 "request _meta is missing or has malformed required fields: …".
RpcError meta_error(const std::vector<std::string_view>& missing);
// -32022 "Unsupported protocol version", with what was asked and what is known.
RpcError unsupported_revision(std::string_view requested);

} // namespace tov::mcp
