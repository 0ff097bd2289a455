/*
 * Turns the status and headers of a download's first answer into the facts the job goes on with,
 * and words the log line for it. read_first_answer is the centre: it settles the size by status,
 * then gathers range support, validators, file time, content type and checksum through the smaller
 * readers. Any status but 200 or 206, or a 206 whose range is unreadable or starts past byte 0,
 * ends it with an error before the other headers are looked at.
 */
#include "engine/download/first_answer.hpp"

#include <fmt/format.h>

#include "base/text_case.hpp"
#include "engine/core/disk.hpp"
#include "engine/download/download_answer.hpp"
#include "engine/download/download_request.hpp"

namespace tov::download {

namespace {

// A missing field, or one with bytes header_text refuses, gives no date.
std::optional<std::chrono::system_clock::time_point> header_date(const http::HeaderMap& headers,
                                                                 std::string_view name) {
  auto text = header_text(headers, name);
  if (!text)
    return std::nullopt;
  return parse_http_date(*text);
}

} // namespace

// Repeated fields stay separate pairs, in the order the headers hold them.
std::vector<verify::HeaderPair> header_pairs(const http::HeaderMap& headers) {
  std::vector<verify::HeaderPair> pairs;
  pairs.reserve(headers.size());
  for (const auto& field : headers)
    pairs.emplace_back(field.name, field.value);
  return pairs;
}

bool accepts_byte_ranges(const http::HeaderMap& headers) {
  auto value = header_text(headers, "Accept-Ranges");
  if (!value)
    return false;
  std::string_view rest = *value;
  // Whole tokens are compared, not substrings. For "none, Bytes" the first pass rejects "none" and
  // drops five characters; the second trims " Bytes" and matches it regardless of case.
  for (;;) {
    const auto comma = rest.find(',');
    std::string_view token = http::trim_ows(rest.substr(0, comma));
    if (text::ascii_iequals(token, "bytes"))
      return true;
    if (comma == std::string_view::npos)
      return false;
    rest.remove_prefix(comma + 1);
  }
}

// The empty return for a tag that is not strong also skips Last-Modified. With no ETag at all,
// Last-Modified can still be the only validator.
state::Validators answer_validators(const http::HeaderMap& headers, const url::Url& final_address) {
  state::Validators validators;
  if (auto etag = header_text(headers, "ETag")) {
    std::string_view trimmed = http::trim_ows(*etag);
    if (!state::is_strong_etag(trimmed))
      return {}; // a weak tag says the file may differ byte for byte: trust nothing
    validators.etag = std::string(trimmed);
    if (auto host = final_address.host_str())
      validators.etag_host = std::string(*host);
  }
  auto modified = header_date(headers, "Last-Modified");
  auto date = header_date(headers, "Date");
  // Both dates must parse. Last-Modified 10:00:00 with Date 10:00:00 is left out; with Date
  // 10:00:01 it is kept. The field's own text is stored, not the parsed time.
  if (modified && date && *date - *modified >= std::chrono::seconds(1))
    validators.last_modified = header_text(headers, "Last-Modified");
  return validators;
}

std::expected<FirstAnswerFacts, EngineError> read_first_answer(int status, const http::HeaderMap& headers,
                                                               http::SizeHint body_size,
                                                               const url::Url& final_address,
                                                               const EngineSettings& settings) {
  FirstAnswerFacts facts;
  if (status == 206) {
    auto range = content_range(headers);
    if (!range)
      return std::unexpected(EngineError::BadRange{range.error().text});
    if (range->start != 0)
      return std::unexpected(EngineError::BadRange{fmt::format("probe started at {}", range->start)});
    // The size comes from Content-Range, not from `body_size`, because the body of a 206 may be
    // just a part of the file.
    facts.size = range->total;
    facts.answered_partial = true;
  } else if (status == 200) {
    facts.size = body_size.exact();
  } else {
    return std::unexpected(EngineError::Status{static_cast<std::uint16_t>(status)});
  }
  facts.ranges = facts.answered_partial || accepts_byte_ranges(headers);
  facts.validators = answer_validators(headers, final_address);
  // Read apart from the validators, so the file can take this time even when the one-second rule
  // kept Last-Modified out of them.
  if (settings.set_creation_date)
    facts.file_time = header_date(headers, "Last-Modified");
  facts.content_type = header_text(headers, "Content-Type");
  // A checksum in the settings wins over whatever the server sends. Header digests are read from a
  // 200 only, since on a 206 a digest may cover just the part sent.
  if (settings.checksum) {
    facts.checksum = settings.checksum;
  } else if (status == 200) {
    auto pairs = header_pairs(headers);
    facts.checksum = verify::digest_from_headers(pairs);
  }
  return facts;
}

// Full addresses are compared, so a move to another path on the same host also reads as
// redirected, for example "Connected to example.org (redirected): 200, size unknown".
std::string connected_text(const url::Url& final_address, const url::Url& job_address, int status,
                           std::optional<std::uint64_t> size) {
  auto host = final_address.host_str();
  return fmt::format("Connected to {}{}: {}, size {}", host ? std::string(*host) : std::string("?"),
                     final_address.serialize() != job_address.serialize() ? " (redirected)" : "", status,
                     size ? disk::human_size(*size) : std::string("unknown"));
}

} // namespace tov::download
