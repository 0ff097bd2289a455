/*
 * Checks and reads what clients send: JSON bodies into typed records, and query strings into
 * options. Each reader returns either its value or a finished plain-text refusal that can be sent
 * as it is. The readers look at neither the content type nor the size of a body, so those checks,
 * and the refusals built here for them, are left to the caller.
 */
#include "remote/bodies.hpp"

#include <nlohmann/json.hpp>

#include "base/form_urlencoded.hpp"
#include "base/json_depth.hpp"
#include "base/text_case.hpp"
#include "base/white_space.hpp"

namespace tov::remote {
namespace {

// The parser itself has no limit of nesting.
constexpr std::size_t k_max_depth = 128;

Response query_refusal(std::string_view why) {
  return text_answer(http::status::bad_request, "Failed to deserialize query string: " + std::string(why));
}

} // namespace

bool is_json_type(std::string_view content_type) {
  // Parameters are cut off before trimming, so "Application/JSON ; charset=utf-8" becomes
  // "application/json". Without a semicolon, find gives npos and substr keeps the whole value.
  auto media = text::ascii_lower(text::trim_ascii(content_type.substr(0, content_type.find(';'))));
  if (media == "application/json")
    return true;
  return media.starts_with("application/") && media.find('+') != std::string::npos &&
         media.ends_with("+json");
}

Response not_json_type() {
  return text_answer(http::status::unsupported_media_type,
                     "Expected request with `Content-Type: application/json`");
}

Response body_too_large() {
  return text_answer(http::status::payload_too_large,
                     "Failed to buffer the request body: length limit exceeded");
}

template <class T> std::expected<T, Response> read_json_body(std::string_view body) {
  // Has to come before accept and read, which would otherwise follow nesting of any depth.
  if (!json::nesting_within(body, k_max_depth))
    return std::unexpected(
        text_answer(http::status::bad_request,
                    "Failed to parse the request body as JSON: nesting deeper than 128 levels"));
  // Separates text that is not JSON (400) from valid JSON that does not fit the record (422,
  // below).
  if (!nlohmann::json::accept(body.begin(), body.end()))
    return std::unexpected(text_answer(http::status::bad_request,
                                       "Failed to parse the request body as JSON: not a single JSON value"));
  auto record = json::read<T>(body);
  if (!record)
    return std::unexpected(
        text_answer(http::status::unprocessable_entity,
                    "Failed to deserialize the JSON body into the target type: " + record.error().message()));
  return std::move(*record);
}

// The template's definition is visible only here, so a further record type needs its own line, or
// its callers fail to link.
template std::expected<ActBody, Response> read_json_body<ActBody>(std::string_view);
template std::expected<AddBody, Response> read_json_body<AddBody>(std::string_view);
template std::expected<PairBody, Response> read_json_body<PairBody>(std::string_view);
template std::expected<QueueBody, Response> read_json_body<QueueBody>(std::string_view);

std::string_view query_of(std::string_view target) {
  auto mark = target.find('?');
  return mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
}

std::expected<TorrentQuery, Response> read_torrent_query(std::string_view query) {
  TorrentQuery out;
  // out.start is false both when the field is absent and when it is given as false, so this flag
  // is what catches "start=false&start=true".
  bool seen_start = false;
  for (auto& [name, value] : url::form_urlencoded::parse(query)) {
    if (name == "category" || name == "queue") {
      auto& slot = name == "category" ? out.category : out.queue;
      // An empty value fills the slot too, so "queue=&queue=a" is refused. Unknown field names are
      // skipped without an error.
      if (slot)
        return std::unexpected(query_refusal("duplicate field `" + name + "`"));
      slot = value;
    } else if (name == "start") {
      if (seen_start)
        return std::unexpected(query_refusal("duplicate field `start`"));
      if (value != "true" && value != "false")
        return std::unexpected(query_refusal("start: provided string was not `true` or `false`"));
      seen_start = true;
      out.start = value == "true";
    }
  }
  return out;
}

std::expected<std::string, Response> read_lang_query(std::string_view query) {
  std::optional<std::string> lang;
  for (auto& [name, value] : url::form_urlencoded::parse(query)) {
    if (name != "lang")
      continue;
    if (lang)
      return std::unexpected(query_refusal("duplicate field `lang`"));
    lang = value;
  }
  // A missing field and an empty "lang=" give the same result.
  return lang.value_or("");
}

} // namespace tov::remote
