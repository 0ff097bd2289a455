/*
 * Collects what is known of the server behind a download and reports it. identify_server writes an
 * answer's address, scheme and recognised provider into the shared cell under its mutex;
 * server_info works on a copy of the fields. The provider is guessed from response headers alone.
 */
#include "engine/net/server.hpp"

#include <string>

#include "base/ascii.hpp"
#include "base/text_case.hpp"

namespace tov::server {
namespace {

// Names match in any letter case, and a repeated header counts with its first value only. The
// pointer leads into the caller's headers and is valid as long as they are.
const std::string* first_value(std::span<const HeaderPair> headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (text::ascii_iequals(key, name))
      return &value;
  return nullptr;
}

bool present(std::span<const HeaderPair> headers, std::string_view name) {
  return first_value(headers, name) != nullptr;
}

// The order decides when several match: an answer with both "cf-ray" and a "via" naming google is
// Cloudflare.
std::optional<std::string_view> provider_of(std::span<const HeaderPair> h) {
  if (present(h, "cf-ray") || header_contains(h, "server", "cloudflare"))
    return "Cloudflare";
  if (present(h, "x-amz-cf-id") || header_contains(h, "via", "cloudfront"))
    return "Amazon CloudFront";
  if (header_contains(h, "x-served-by", "cache-") || present(h, "x-fastly-request-id"))
    return "Fastly";
  if (header_contains(h, "server", "akamai") || present(h, "x-akamai-transformed") ||
      present(h, "akamai-grn"))
    return "Akamai";
  if (present(h, "x-azure-ref") || present(h, "x-msedge-ref"))
    return "Azure Front Door";
  if (present(h, "x-goog-generation") || header_contains(h, "server", "gws") ||
      header_contains(h, "via", "google"))
    return "Google";
  if (present(h, "x-bunny-cache") || header_contains(h, "server", "bunnycdn") || present(h, "cdn-requestid"))
    return "Bunny CDN";
  return std::nullopt;
}

} // namespace

std::shared_ptr<ServerCell> new_server_cell() {
  return std::make_shared<ServerCell>();
}

// Only the value is folded to lower case, so the needle must be given in lower case: "cloudfront"
// is found in "CloudFront", but "CloudFront" never is.
bool header_contains(std::span<const HeaderPair> headers, std::string_view name, std::string_view needle) {
  const std::string* value = first_value(headers, name);
  if (!value)
    return false;
  std::string folded;
  folded.reserve(value->size());
  for (char c : *value) {
    auto byte = static_cast<unsigned char>(c);
    // One byte outside tab and printable ASCII makes the whole value count as no match, even if
    // the needle stands before it.
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E))
      return false;
    folded += ascii::lower(c);
  }
  return folded.find(needle) != std::string::npos;
}

void identify_server(ServerCell& cell, const Answer& answer) {
  std::lock_guard lock(cell.mutex_);
  if (answer.remote)
    cell.fields_.address = *answer.remote;
  // Overwritten by each answer, and false without a final address; address and provider keep their
  // earlier values when an answer brings none.
  cell.fields_.secure = answer.final_address && answer.final_address->scheme() == "https";
  if (auto provider = provider_of(answer.headers))
    cell.fields_.provider = provider;
}

std::optional<ServerReport> server_info(const ServerCell& cell) {
  ServerCell::Fields f = cell.copy();
  // Either fact is enough for a report; a provider alone is not.
  if (!f.connect_time && !f.address)
    return std::nullopt;
  ServerReport report;
  // Over https the connect time is halved: 80 ms is reported as 40 ms, over http as 80 ms. Without
  // a connect time rtt is left as it was made.
  if (f.connect_time)
    report.rtt = f.secure ? *f.connect_time / 2 : *f.connect_time;
  report.cdn = f.provider;
  report.proxied = f.proxied;
  report.ip = f.address;
  return report;
}

} // namespace tov::server
