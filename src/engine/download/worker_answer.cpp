// How a connection worker judges an answer to a ranged request: the ranges
// verdict and the checks of an answer.

#include <fmt/format.h>

#include "engine/download/answer_body.hpp"
#include "engine/download/download_answer.hpp"
#include "engine/download/download_request.hpp"
#include "engine/download/http_failure.hpp"
#include "engine/download/worker.hpp"
#include "engine/http/headers.hpp"

namespace tov::download {

std::uint8_t set_range_verdict(TransferContext& context, bool ranges_work) {
  if (context.ranges_verdict != 0)
    return context.ranges_verdict;
  context.ranges_verdict = ranges_work ? 1 : 2;
  set_resumable(*context.shared, ranges_work ? k_resumable : k_not_resumable);
  return 0;
}

bool same_file_answer(TransferContext& context, const http::Response& answer) {
  const bool same_size = answer.size_hint().exact() == context.size;
  const state::Validators& stored = context.validators;
  const std::optional<std::string> validator = stored.validator_for(answer.url().host_str());
  if (!validator)
    return same_size;
  const char* header = stored.etag && *validator == *stored.etag ? "ETag" : "Last-Modified";
  const std::optional<std::string> got = header_text(answer.headers(), header);
  return same_size && got && *got == *validator;
}

bool same_version_answer(const TransferContext& context, const http::Response& answer) {
  const state::Validators& stored = context.validators;
  const http::HeaderMap& headers = answer.headers();
  auto differs = [&headers](const char* header, const std::string& held) {
    const std::optional<std::string> got = header_text(headers, header);
    return got && http::trim_ows(*got) != held;
  };
  // An entity tag is only the same file's on the host that gave it.
  if (stored.etag && stored.validator_for(answer.url().host_str()) == stored.etag &&
      differs("ETag", *stored.etag))
    return false;
  return !(stored.last_modified && differs("Last-Modified", *stored.last_modified));
}

namespace {

// A whole file (200) where a range was asked for.
EngineError whole_file_answer(TransferContext& context, const http::Response& answer,
                              const std::optional<std::string>& if_range) {
  const http::HeaderMap& headers = answer.headers();
  {
    state::Validators& stored = context.validators;
    // An entity tag (not a date) was sent: a server that does not keep its
    // tags stable across its machines answers the whole file for it.
    const bool strong = if_range && !if_range->empty() && if_range->front() == '"';
    const std::optional<std::string> etag = header_text(headers, "ETag");
    const bool suspect = context.ranges_advertised ? strong : strong && etag && *etag != *if_range;
    if (suspect && answer.size_hint().exact() == context.size && stored.last_modified &&
        header_text(headers, "Last-Modified") == stored.last_modified) {
      // Ask with the date from now on.
      stored.etag.reset();
      stored.etag_host.reset();
      return EngineError::RangesUnavailable{};
    }
  }
  if (context.ranges_verdict == 1)
    return same_file_answer(context, answer) ? EngineError(EngineError::RangesUnavailable{})
                                             : EngineError(EngineError::FileChanged{});
  set_range_verdict(context, false);
  return EngineError::NoRanges{};
}

} // namespace

std::expected<void, EngineError> check_range_answer(TransferContext& context, const http::Response& answer,
                                                    std::uint64_t first, std::uint64_t end,
                                                    const std::optional<std::string>& if_range) {
  const int status = answer.status();
  const auto code = static_cast<std::uint16_t>(status);
  const http::HeaderMap& headers = answer.headers();
  if (status >= 200 && status <= 299 && !context.target_is_web_page && is_html_content_type(headers))
    return std::unexpected(EngineError::GotWebPage{});
  if (status == 429 || status == 503)
    return std::unexpected(EngineError::Throttled{code, retry_after(headers)});
  if (status >= 430)
    return std::unexpected(EngineError::Status{code});
  if (status == 206) {
    set_range_verdict(context, true);
    context.notify_ranges_verdict();
    // A server that honours Range but not If-Range sends a range of another
    // version as readily as one of the version on disk.
    if (!same_version_answer(context, answer))
      return std::unexpected(EngineError::FileChanged{});
    auto range = content_range(headers);
    if (!range)
      return std::unexpected(EngineError::BadRange{range.error().text});
    // Another total is another file, not a server that misread the range:
    // asking again cannot mend it, and none of its bytes may join those on
    // the disk.
    if (range->total && *range->total != context.size)
      return std::unexpected(EngineError::FileChanged{});
    if (range->start != first)
      return std::unexpected(
          EngineError::BadRange{fmt::format("asked {}-{}, got {}..", first, end - 1, range->start)});
    return {};
  }
  if (status == 200)
    return std::unexpected(whole_file_answer(context, answer, if_range));
  return std::unexpected(EngineError::Status{code});
}

} // namespace tov::download
