/*
 * Carries an http or https address from the optional account unlock to its first answer. ask_first
 * drives the steps: unlock_address may swap in another address, job_client builds a client for it,
 * and steps.send makes the request. A 403 can lead to one more round with a different user agent.
 * The settings are taken by reference, so a changed user agent stays with the caller afterwards.
 */
#include "engine/download/first_steps.hpp"

#include <vector>

#include <fmt/format.h>

#include "base/co_try.hpp"
#include "engine/core/disk.hpp"
#include "engine/download/first_answer.hpp"
#include "engine/download/job_client.hpp"

namespace tov::download {

namespace {

// A refusal of the browser's user agent, whether site resolution reported it
// or handed the 403 answer back.
bool refused_as_browser(const std::expected<FirstAnswer, EngineError>& answer) {
  if (answer)
    return answer->site.answer.status() == 403;
  // Errors of other kinds, such as a failed connection, have no status and so never cause a change
  // of user agent.
  const auto* status = answer.error().get_if<EngineError::Status>();
  return status && status->code == 403;
}

} // namespace

std::string unlocked_text(std::string_view service, const UnlockedLink& link) {
  auto host = link.address.host_str();
  return fmt::format("Unlocked through {}: {} ({}), from {}", service, link.name ? *link.name : "?",
                     link.size ? disk::human_size(*link.size) : std::string("size unknown"),
                     host ? std::string(*host) : std::string("?"));
}

std::string not_taken_text(std::string_view service) {
  return fmt::format("{} doesn't take this file host: downloading the address itself", service);
}

Task<std::expected<std::optional<UnlockedLink>, EngineError>>
unlock_address(const EngineSettings& settings, const url::Url& address, UnlockLog log, CancelToken cancel) {
  const std::string_view scheme = address.scheme();
  if (!settings.unlocker || settings.body || (scheme != "http" && scheme != "https"))
    co_return std::optional<UnlockedLink>{};
  // This copy keeps the unlocker alive across the co_await, and its service name is still needed
  // afterwards.
  std::shared_ptr<AccountUnlocker> unlocker = settings.unlocker;
  UnlockLog for_unlocker = log;
  auto unlocked = co_await unlocker->unlock(address, std::move(for_unlocker), cancel);
  // Two levels of result: an error means the account refused, while an empty optional is a success
  // that leaves the address as it is.
  if (!unlocked)
    co_return std::unexpected(EngineError::Refused{
        Refusal{Refusal::Kind::service, {}, unlocker->service_name(), unlocked.error()}});
  // Either way the log says whether the download went through the account.
  log(*unlocked ? unlocked_text(unlocker->service_name(), **unlocked)
                : not_taken_text(unlocker->service_name()));
  co_return std::move(*unlocked);
}

Task<std::expected<AskedFirst, EngineError>> ask_first(RequestTemplate asked, EngineSettings& settings,
                                                       FirstSteps steps, CancelToken cancel) {
  std::optional<UnlockedLink> unlocked;
  // The loop has no limit of its own: retry_unlock ends it. After refusal 1, true leads to attempt
  // 2, false returns that refusal, and an error such as Cancelled is returned in its place.
  for (std::uint32_t attempt = 1;; ++attempt) {
    auto tried = co_await unlock_address(settings, asked.address, steps.log, cancel);
    if (tried) {
      unlocked = std::move(*tried);
      break;
    }
    EngineError refusal = std::move(tried).error();
    if (!steps.retry_unlock)
      co_return std::unexpected(std::move(refusal));
    auto again = co_await steps.retry_unlock(settings, attempt, refusal);
    if (!again)
      co_return std::unexpected(std::move(again).error());
    if (!*again)
      co_return std::unexpected(std::move(refusal));
  }
  // Must come before job_client and send, which both work from asked.address.
  if (unlocked) {
    asked.address = (unlocked)->address;
    asked.headers = {}; // the caller's headers belong to the link's host, not to the service's
  }

  auto redirected = std::make_shared<server::RedirectSet>();
  auto client = job_client(settings, asked.address, redirected, steps.cell);
  if (!client)
    co_return std::unexpected(std::move(client).error());
  auto first = co_await steps.send(*client, asked, settings);
  bool as_own = false;
  if (refused_as_browser(first) && settings.own_user_agent) {
    // Emptying own_user_agent rules out a second switch. The new agent has to be in the settings
    // before the client is made again from them.
    settings.user_agent = *std::exchange(settings.own_user_agent, std::nullopt);
    as_own = true;
    steps.log(std::string(k_own_agent_text));
    client = job_client(settings, asked.address, redirected, steps.cell);
    if (!client)
      co_return std::unexpected(std::move(client).error());
    first = co_await steps.send(*client, asked, settings);
  }
  if (!first)
    co_return std::unexpected(std::move(first).error());
  co_return AskedFirst{std::move(*first), std::move(*client), std::move(redirected), std::move(unlocked),
                       as_own};
}

void identify_answer(server::ServerCell& cell, const http::Response& answer) {
  const std::vector<verify::HeaderPair> pairs = header_pairs(answer.headers());
  // Stays empty when the answer carries no peer address; the identification then gets just the
  // final address and the headers.
  std::optional<net::IpAddress> remote;
  if (answer.remote_address())
    remote = answer.remote_address()->address();
  const url::Url& final_address = answer.url();
  server::identify_server(cell, server::Answer{remote, &final_address, pairs});
}

} // namespace tov::download
