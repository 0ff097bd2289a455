/*
 * Builds the requests to the services, sends them and reads their answers. Before anything goes
 * out, send asks the client's shared Pacing, sleeping while the budget is used up and giving up
 * while the service is blocked. A slow-down in an answer goes back into the same Pacing through
 * note_slow_down, so it also holds for later calls with that client.
 */
#include "debrid/request.hpp"

#include <algorithm>
#include <charconv>

#include "base/wait.hpp"
#include "base/white_space.hpp"

namespace tov::debrid {
namespace {

// Requests per sliding minute. It must stay above zero: with zero, Pacing::ask would look for the
// oldest request in an empty queue.
std::size_t budget(Service service) {
  switch (service) {
  case Service::real_debrid:
    return 120;
  case Service::all_debrid:
    return 300;
  case Service::premiumize:
    return 60;
  }
  return 60;
}

http::Request with_agent(http::Request request) {
  request.headers.set("User-Agent", std::string(k_user_agent));
  return request;
}

// Rounds up so that nobody is told to come back before the block ends: 1.2 s left gives 2.
std::uint64_t whole_seconds_up(Pacing::Clock::duration left) {
  auto seconds = std::chrono::ceil<std::chrono::seconds>(left).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

} // namespace

// Joining replaces whatever follows the base's last "/": a base ending in "rest/1.0" would lose
// its "1.0".
url::Url beneath(const url::Url& base, std::string_view path) {
  auto joined = base.join(path);
  // The paths are fixed relative texts: joining them cannot fail.
  return joined ? std::move(*joined) : base;
}

http::Request get(url::Url address) {
  return with_agent(http::Request(std::move(address)));
}

http::Request get(url::Url address, const url::form_urlencoded::Pairs& query) {
  address.set_query(url::form_urlencoded::serialize(query));
  return get(std::move(address));
}

http::Request post_form(url::Url address, const url::form_urlencoded::Pairs& fields) {
  http::Request request(std::move(address), "POST");
  request.headers.set("Content-Type", "application/x-www-form-urlencoded");
  std::string body = url::form_urlencoded::serialize(fields);
  auto bytes = std::make_shared<http::Bytes>(body.size());
  std::transform(body.begin(), body.end(), bytes->begin(), [](char c) { return static_cast<std::uint8_t>(c); });
  request.body = std::move(bytes);
  return with_agent(std::move(request));
}

void add_bearer(http::Request& request, std::string_view key) {
  request.headers.set("Authorization", "Bearer " + std::string(key));
}

std::optional<std::uint64_t> read_retry_after(std::string_view value) {
  // One character outside tab and printable ASCII rejects the whole value, even where trimming
  // would have removed it.
  for (char c : value)
    if (c != '\t' && (c < 0x20 || c > 0x7e))
      return std::nullopt;
  std::string_view digits = text::trim_ascii(value);
  // from_chars takes no plus sign, so it is removed first: "+30" gives 30, and "+" alone gives
  // none.
  if (digits.starts_with('+'))
    digits.remove_prefix(1);
  if (digits.empty())
    return std::nullopt;
  std::uint64_t seconds = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
  // This comes before the overflow test because from_chars moves past all the digits even when the
  // number is too large. So a count of 25 nines gets through and becomes 3600, while "12 s" stops
  // at the blank and gives none.
  if (end != digits.data() + digits.size() || digits.front() == '-')
    return std::nullopt;
  if (error == std::errc::result_out_of_range)
    return k_longest_retry_after;
  if (error != std::errc{})
    return std::nullopt;
  return std::min(seconds, k_longest_retry_after);
}

Task<std::expected<Answer, DebridError>> send(const DebridClient& client, Service service,
                                              http::Request request, CancelToken cancel,
                                              std::uint64_t limit) {
  // Only Go counts the request and leaves the loop. After a wait it has to ask again, as another
  // task may have taken the freed place or a block may have begun meanwhile.
  for (;;) {
    auto verdict = client.pacing->ask(static_cast<int>(service), budget(service), Pacing::Clock::now());
    if (const auto* blocked = std::get_if<Pacing::Blocked>(&verdict))
      co_return std::unexpected(too_many_requests(whole_seconds_up(blocked->left)));
    const auto* wait = std::get_if<Pacing::WaitFor>(&verdict);
    if (!wait)
      break;
    auto slept = co_await sleep(wait->wait, cancel);
    if (!slept)
      co_return std::unexpected(fault(download::ServiceFault::Kind::other, "cancelled"));
  }
  auto sent = co_await client.http.send(std::move(request), cancel);
  if (!sent)
    co_return std::unexpected(fault(download::ServiceFault::Kind::service_down));
  Answer answer;
  answer.status = static_cast<std::uint16_t>(sent->status());
  if (auto header = sent->headers().get("Retry-After"))
    answer.retry_after = read_retry_after(*header);
  auto body = co_await sent->bytes(cancel, limit);
  if (!body)
    co_return std::unexpected(fault(download::ServiceFault::Kind::service_down));
  answer.body.assign(reinterpret_cast<const char*>(body->data()), body->size());
  // Noted here for all services, before the caller has mapped the answer. The answer is still
  // returned, so the caller's check makes its own fault of the 429.
  if (answer.status == 429)
    note_slow_down(client, service, too_many_requests(answer.retry_after));
  co_return answer;
}

void note_slow_down(const DebridClient& client, Service service, const DebridError& error) {
  // Takes any error, so callers needn't sort them first; other kinds and HostUnsupported leave the
  // pacing as it is.
  const auto* kept = std::get_if<download::ServiceFault>(&error);
  if (!kept || kept->kind != download::ServiceFault::Kind::too_many_requests)
    return;
  auto delay = kept->delay ? std::chrono::duration_cast<Pacing::Clock::duration>(*kept->delay)
                           : Pacing::Clock::duration(std::chrono::seconds(60));
  client.pacing->block(static_cast<int>(service), Pacing::Clock::now() + delay);
}

} // namespace tov::debrid
