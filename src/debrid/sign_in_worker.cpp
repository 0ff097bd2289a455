#include "debrid/sign_in_worker.hpp"

#include <thread>

#include "engine/download/engine_context.hpp"

namespace tov::debrid {
namespace {

using SignInOutcome = std::expected<SignedIn, std::string>;

// Parameters by value: the coroutine owns them while it waits to run.
Task<std::expected<std::shared_ptr<const DebridClient>, std::string>>
client_on(MakeClient make, download::EngineContextRef context) {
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
  SignInOutcome outcome = std::unexpected(std::string());
  {
    auto context = download::EngineContext::create(**runtime);
    if (!context) {
      (*runtime)->stop();
      return fail(context.error().message());
    }
    auto client = (*runtime)->block_on(client_on(job.make_client, *context));
    if (!client || !*client) {
      (*runtime)->stop();
      return fail(client ? client->error() : client.error().message());
    }
    auto ended = (*runtime)->block_on(flow(**client));
    outcome = ended ? std::move(*ended) : std::unexpected(ended.error().message());
  }
  (*runtime)->stop();
  if (outcome)
    publish_flow_state(*job.shared, std::move(*outcome), job.repaint);
  else if (outcome.error().empty())
    publish_flow_state(*job.shared, Idle{}, job.repaint);
  else
    fail(std::move(outcome.error()));
}

} // namespace

MakeClient client_maker(download::EngineSettings settings, ApiBases bases) {
  return [settings = std::move(settings), bases = std::move(bases)](download::EngineContextRef context) {
    download::EngineSettings own = settings;
    own.context = std::move(context);
    return http_client(own, bases);
  };
}

void run_browser_sign_in(SignInJob job, std::shared_ptr<std::atomic<bool>> cancelled, OpenPage open_page) {
  run_flow(job, [&](std::shared_ptr<const DebridClient> client) {
    return browser_sign_in(job.service, std::move(client), job.shared, cancelled, job.repaint, open_page);
  });
}

void run_token_sign_in(SignInJob job, std::string pasted) {
  run_flow(job, [&](std::shared_ptr<const DebridClient> client) {
    return token_sign_in(pasted, job.service, std::move(client), job.shared, job.repaint);
  });
}

void start_browser_sign_in(SignInJob job, std::shared_ptr<std::atomic<bool>> cancelled, OpenPage open_page) {
  std::thread(run_browser_sign_in, std::move(job), std::move(cancelled), std::move(open_page)).detach();
}

void start_token_sign_in(SignInJob job, std::string pasted) {
  std::thread(run_token_sign_in, std::move(job), std::move(pasted)).detach();
}

} // namespace tov::debrid
