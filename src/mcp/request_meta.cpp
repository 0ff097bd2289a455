/*
 * Looks up protocol members in a request's params and builds the errors for absent, malformed or
 * unsupported ones. Lookups return null instead of failing, so they can be chained through "_meta"
 * whatever the client sent.
 */
#include "mcp/request_meta.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "mcp/identity.hpp"

namespace tov::mcp {
namespace {

// A value that isn't an object, such as null params, counts as lacking the member. The pointer
// refers into the caller's JSON and is valid only as long as that is.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object())
    return nullptr;
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

} // namespace

const Json* asked_revision(const Json& params) {
  return member(params, "protocolVersion");
}

const Json* meta_revision(const Json& params) {
  if (const Json* meta = member(params, "_meta"))
    return member(*meta, k_meta_revision);
  return nullptr;
}

// Wrong types are reported like absent keys: capabilities sent as [] are listed, while {} passes.
std::vector<std::string_view> missing_meta(const Json& params) {
  const Json* meta = member(params, "_meta");
  const Json* revision = meta ? member(*meta, k_meta_revision) : nullptr;
  const Json* capabilities = meta ? member(*meta, k_meta_capabilities) : nullptr;
  std::vector<std::string_view> missing;
  if (!revision || !revision->is_string())
    missing.push_back(k_meta_revision);
  if (!capabilities || !capabilities->is_object())
    missing.push_back(k_meta_capabilities);
  return missing;
}

RpcError meta_error(const std::vector<std::string_view>& missing) {
  return RpcError{
      rpc_code::invalid_params,
      fmt::format("request _meta is missing or has malformed required fields: {}", fmt::join(missing, ", ")),
      std::nullopt};
}

RpcError unsupported_revision(std::string_view requested) {
  return RpcError{rpc_code::unsupported_revision, "Unsupported protocol version",
                  Json{{"requested", requested}, {"supported", k_revisions}}};
}

} // namespace tov::mcp
