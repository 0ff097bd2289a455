/*
 * Builds the server's self-description as JSON and picks the revision an initialize request is
 * answered with. Both descriptions put their own revision member first and then append the same
 * shared members.
 */
#include "mcp/identity.hpp"

#include <algorithm>

namespace tov::mcp {
namespace {

nlohmann::ordered_json identity_members() {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["capabilities"] = {{"tools", nlohmann::ordered_json::object()}};
  out["serverInfo"] = {{"name", SERVER_NAME}, {"version", SERVER_VERSION}};
  out["instructions"] = SERVER_INSTRUCTIONS;
  return out;
}

} // namespace

bool known_revision(std::string_view revision) {
  return std::ranges::find(k_revisions, revision) != k_revisions.end();
}

// Null, a non-string, an unknown text and the newest revision itself all fall through to the
// fallback, which with the present table is "2025-11-25".
std::string_view negotiate_revision(const nlohmann::ordered_json* requested) {
  if (requested && requested->is_string()) {
    const auto& text = requested->get_ref<const std::string&>();
    // The result is a view into k_revisions, not into the request, so it outlives the request's
    // JSON.
    if (known_revision(text) && text != k_newest_revision)
      return *std::ranges::find(k_revisions, text);
  }
  if (k_described_revision < k_newest_revision)
    return k_described_revision;
  // The newest revision older than the newest one.
  return k_revisions[k_revisions.size() - 2];
}

nlohmann::ordered_json describe(std::string_view revision) {
  nlohmann::ordered_json out = {{"protocolVersion", revision}};
  out.update(identity_members());
  return out;
}

nlohmann::ordered_json discover() {
  nlohmann::ordered_json out = {{"supportedVersions", k_revisions}};
  out.update(identity_members());
  return out;
}

} // namespace tov::mcp
