/*
 * Turns a probe's result into a kind the UI can show. link_check_task awaits the probe, maps its
 * result through link_check_outcome, stores that in the slot and then wakes the reader. HTTP
 * statuses have their own mapping; other failures become busy or a sentence.
 */
#include "app/core/actions/link_check.hpp"

#include "app/core/app/errors.hpp"

namespace tov::app {
namespace {

LinkCheck of_status(std::uint16_t code, const download::EngineError& error) {
  switch (code) {
  case 401:
  case 403:
    return {.kind = LinkCheck::Kind::needs_login};
  // The code is kept so that 404 and 410 can be told apart.
  case 404:
  case 410:
    return {.kind = LinkCheck::Kind::gone, .status = code};
  case 429:
  case 503:
    return {.kind = LinkCheck::Kind::busy};
  default:
    return {.kind = LinkCheck::Kind::error, .sentence = errors::user_message(error)};
  }
}

} // namespace

LinkCheck link_check_outcome(const std::expected<download::ProbeResult, download::EngineError>& probe) {
  if (probe)
    return {.kind = LinkCheck::Kind::answer, .size = probe->size, .name = probe->name};
  const auto& error = probe.error();
  if (const auto* status = error.get_if<download::EngineError::Status>())
    return of_status(status->code, error);
  if (error.is<download::EngineError::Throttled>())
    return {.kind = LinkCheck::Kind::busy};
  return {.kind = LinkCheck::Kind::error, .sentence = errors::user_message(error)};
}

// Arguments are taken by value, so they live in the coroutine across the wait.
Task<void> link_check_task(url::Url address, download::HeaderMap headers, download::EngineSettings settings,
                           std::shared_ptr<LinkCheckSlot> slot, std::function<void()> wake) {
  CancelToken cancel;
  auto probe =
      co_await download::probe_address(std::move(address), std::move(headers), std::move(settings), cancel);
  LinkCheck outcome = link_check_outcome(probe);
  {
    std::lock_guard lock(slot->mutex);
    slot->value = std::move(outcome);
  }
  // Comes after the store and the unlock, so the woken reader finds the value and needn't wait for
  // the lock.
  if (wake)
    wake();
}

} // namespace tov::app
