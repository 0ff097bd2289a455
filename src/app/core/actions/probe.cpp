/*
 * Prepares the engine's settings and headers on the caller's side, then detaches a coroutine that
 * asks the server and leaves one ProbeFacts in a result slot, a copy of which goes back in the
 * returned Probe. The application object is read only before the detach: the coroutine works on
 * its own values. Without an engine the failure is already in the facts and there is no slot to
 * wait on.
 */
#include "app/core/actions/probe.hpp"

#include "app/core/app/app.hpp"
#include "app/core/app/engine_settings.hpp"
#include "app/core/app/errors.hpp"
#include "engine/download/probe.hpp"
#include "i18n/i18n.hpp"

namespace tov::app {
namespace {

// Parameters by value: the coroutine owns them while it waits to run.
Task<void> probe_task(url::Url address, download::HeaderMap headers, download::EngineSettings settings,
                      ResultSlot<ProbeFacts> slot, std::function<void()> wake) {
  CancelToken cancel;
  auto probe = co_await download::probe(std::move(address), std::move(headers), std::move(settings), cancel);
  ProbeFacts facts;
  if (probe) {
    // An answer without a size is still a success: the tag is `known` and the size 0, so the size
    // says something only with `sized`.
    facts.tag = probe->size ? ProbeFacts::Tag::sized : ProbeFacts::Tag::known;
    facts.size = probe->size.value_or(0);
    facts.name = probe->name;
    if (probe->server)
      facts.server = model::to_seen(*probe->server);
    if (probe->open_answer)
      facts.open_answer = std::make_shared<download::KeptAnswer>(std::move(*probe->open_answer));
  } else {
    facts.tag = ProbeFacts::Tag::failed;
    facts.error = errors::user_message(probe.error());
  }
  // Stored before the wake, so that the woken owner finds the answer.
  slot.store(std::move(facts));
  if (wake)
    wake();
}

} // namespace

Probe start_probe(const App& app, const url::Url& address, const ipc::Envelope* request, bool direct) {
  if (!app.engine)
    return {{ProbeFacts::Tag::failed,
             0,
             {},
             std::string(i18n::tr("No connection can be made here")),
             std::nullopt,
             nullptr},
            std::nullopt};
  auto [settings, headers] = engine_settings_for_address(app, address, std::nullopt, request, direct);
  settings = download::with_context(std::move(settings), app.engine);
  ResultSlot<ProbeFacts> slot;
  app.engine->runtime().detach(probe_task(address, std::move(headers), std::move(settings), slot, app.wake));
  return {ProbeFacts{}, slot};
}

} // namespace tov::app
