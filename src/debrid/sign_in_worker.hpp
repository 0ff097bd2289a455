#pragma once
// The account window's sign-ins run on threads of their own, each with a
// private single-threaded runtime, so that a flow polling for minutes holds
// nothing of the program's shared runtime. The flow state is the only answer.

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "debrid/sign_in.hpp"
#include "engine/download/engine_context.hpp"
#include "engine/download/engine_settings.hpp"

namespace tov::debrid {

// Makes the client a sign-in asks the services through, for requests on the
// thread's own engine context; or the reason it cannot be made.
using MakeClient = std::function<std::expected<std::shared_ptr<const DebridClient>, std::string>(
    download::EngineContextRef context)>;

// http_client over `settings` and `bases`.
MakeClient client_maker(download::EngineSettings settings, ApiBases bases);

// What a sign-in needs: where to publish, how to reach the services, how to
// ask for a frame.
struct SignInJob {
  std::shared_ptr<SignInShared> shared;
  Service service = Service::real_debrid;
  MakeClient make_client;
  Repaint repaint;
};

// The bodies of the two threads: run the flow to its end, then publish its
// outcome (SignedIn; Idle for an empty sentence; Failed otherwise).
void run_browser_sign_in(SignInJob job, std::shared_ptr<std::atomic<bool>> cancelled, OpenPage open_page);
void run_token_sign_in(SignInJob job, std::string pasted);

// Start those bodies on detached threads.
void start_browser_sign_in(SignInJob job, std::shared_ptr<std::atomic<bool>> cancelled, OpenPage open_page);
void start_token_sign_in(SignInJob job, std::string pasted);

} // namespace tov::debrid
