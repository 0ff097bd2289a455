/*
 * Runs a whole sign-in on a detached thread, from building the client to publishing how it ended.
 * A start function copies the shared state and the repaint hook, then hands the job to
 * start_worker; on the new thread the matching run function wraps its flow in a lambda for
 * run_flow. There a private runtime, an engine context and a client are made in that order, and
 * block_on drives the flow to its end. Results and failures alike go out through
 * publish_flow_state on the job's SignInShared.
 */
#include "debrid/sign_in_worker.hpp"

#include <functional>

#include "base/thread.hpp"
#include "engine/download/engine_context.hpp"

namespace tov::debrid {
namespace {

using SignInOutcome = std::expected<SignedIn, std::string>;

// Parameters by value: the coroutine owns them while it waits to run.
Task<std::expected<std::shared_ptr<const DebridClient>, std::string>>
client_on(MakeClient make, download::EngineContextRef context) {
  // Calling an empty std::function throws, so that case becomes a failure sentence first.
  if (!make)
    co_return std::unexpected(std::string("no way to reach the services"));
  co_return make(std::move(context));
}

// Makes the runtime, the engine context and the client, runs `flow` with the
// client, and publishes the outcome.
template <class Flow> void run_flow(const SignInJob& job, Flow flow) {
  auto fail = [&](std::string text) {
    publish_flow_state(*job.shared, Failed{std::move(text)}, job.repaint);
  };
  auto runtime = Runtime::create({.task_threads = 1, .blocking_threads = 1});
  if (!runtime)
    return fail(runtime.error().message());
  // An empty sentence stands for a cancelled flow and ends in Idle. Failures while setting up go
  // into `failed` instead, so they can't be mistaken for one.
  SignInOutcome outcome = std::unexpected(std::string());
  std::optional<std::string> failed;
  {
    // The context goes before the runtime stops: its timers live there.
    auto context = download::EngineContext::create(**runtime);
    if (!context) {
      failed = context.error().message();
    } else if (auto client = (*runtime)->block_on(client_on(job.make_client, *context));
               !client || !*client) {
      failed = client ? client->error() : client.error().message();
    } else {
      auto ended = (*runtime)->block_on(flow(**client));
      outcome = ended ? std::move(*ended) : std::unexpected(ended.error().message());
    }
  }
  (*runtime)->stop();
  // Published only once the context is gone and the runtime has stopped, so the final state never
  // appears while the flow still runs.
  if (failed)
    fail(std::move(*failed));
  else if (outcome)
    publish_flow_state(*job.shared, std::move(*outcome), job.repaint);
  else if (outcome.error().empty())
    publish_flow_state(*job.shared, Idle{}, job.repaint);
  else
    fail(std::move(outcome.error()));
}

} // namespace

MakeClient client_maker(download::EngineSettings settings, ApiBases bases) {
  return [settings = std::move(settings), bases = std::move(bases)](download::EngineContextRef context) {
    // The lambda's captures are const and each client gets its own context, so every call works on
    // a copy.
    download::EngineSettings own = settings;
    own.context = std::move(context);
    return http_client(own, bases);
  };
}

void run_browser_sign_in(SignInJob job, std::shared_ptr<std::atomic<bool>> cancelled, OpenPage open_page) {
  // Capturing by reference holds because run_flow blocks until the flow has ended, while the
  // parameters are still alive.
  run_flow(job, [&](std::shared_ptr<const DebridClient> client) {
    return browser_sign_in(job.service, std::move(client), job.shared, cancelled, job.repaint, open_page);
  });
}

void run_token_sign_in(SignInJob job, std::string pasted) {
  run_flow(job, [&](std::shared_ptr<const DebridClient> client) {
    return token_sign_in(pasted, job.service, std::move(client), job.shared, job.repaint);
  });
}

namespace {

// An unnamed worker with the workers' stack, let go; a thread the system
// refuses ends the flow with the reason.
void start_worker(std::shared_ptr<SignInShared> shared, Repaint repaint,
                  std::move_only_function<void()> body) {
  auto started = tov::start_thread({}, std::move(body));
  if (!started)
    return publish_flow_state(*shared, Failed{started.error().message()}, repaint);
  started->detach();
}

} // namespace

void start_browser_sign_in(SignInJob job, std::shared_ptr<std::atomic<bool>> cancelled, OpenPage open_page) {
  // Copied before job is moved into the lambda, since start_worker still needs both to report a
  // thread that didn't start.
  auto shared = job.shared;
  Repaint repaint = job.repaint;
  start_worker(std::move(shared), std::move(repaint),
               [job = std::move(job), cancelled = std::move(cancelled), open_page = std::move(open_page)] {
                 run_browser_sign_in(job, cancelled, open_page);
               });
}

void start_token_sign_in(SignInJob job, std::string pasted) {
  auto shared = job.shared;
  Repaint repaint = job.repaint;
  start_worker(std::move(shared), std::move(repaint),
               [job = std::move(job), pasted = std::move(pasted)] { run_token_sign_in(job, pasted); });
}

} // namespace tov::debrid
