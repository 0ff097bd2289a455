#pragma once
// Signing in to a service: Real-Debrid's device code, AllDebrid's PIN (both
// shown to the user, approved in the browser, then polled), or a pasted API
// key; each ends with an account check and the sign-in's stored form.
//
// The account window and the thread running a flow meet in SignInShared,
// whose lock is held only to copy or replace the state.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "debrid/account_status.hpp"

namespace tov::debrid {

struct Idle {};
struct Starting {};
struct ShowCode {
  std::string code;
  std::string page;
  std::chrono::steady_clock::time_point expires_at;
};
struct Asking {};
struct SignedIn {
  std::string user;
  std::string state;
  // The sign-in's stored form ({"kind":"token",...}); it belongs in the
  // sign-in store, never in a settings file in the clear.
  std::string credential;
};
struct Failed {
  std::string message;
};
using SignInState = std::variant<Idle, Starting, ShowCode, Asking, SignedIn, Failed>;

struct SignInShared {
  std::mutex lock;
  SignInState state;
  SignInState copy() {
    std::lock_guard hold(lock);
    return state;
  }
};

// Asks the window for another frame.
using Repaint = std::function<void()>;
// Opens a sign-in page in the user's browser.
using OpenPage = std::function<void(const std::string& page)>;

void publish_flow_state(SignInShared& shared, SignInState state, const Repaint& repaint);

// `xdg-open PAGE` (an argument list, no shell), not waited for; nothing when
// TOV_OFFSCREEN is "1" or TOV_DEBRID_LAB is set.
OpenPage default_page_opener();

// The page as it is handed to the browser: only an http or https address
// with a host; none for anything else.
std::optional<std::string> page_to_open(std::string_view page);
// Starts `xdg-open` with the page when page_to_open takes it; whether it was
// started.
bool open_sign_in_page(std::string_view page);

// The first call of a browser sign-in.
struct PendingSignIn {
  std::string code;
  std::string page;
  std::string secret;     // Real-Debrid: the device code; AllDebrid: the PIN's check
  std::uint64_t interval; // seconds between polls
  std::uint64_t lifetime; // seconds the code stays valid
};
struct StillWaiting {};

Task<std::expected<PendingSignIn, DebridError>> start_sign_in(const DebridClient& client, Service service,
                                                              CancelToken cancel);
Task<std::expected<std::variant<StillWaiting, SignIn>, DebridError>>
poll_sign_in(const DebridClient& client, Service service, const PendingSignIn& pending, CancelToken cancel);

// The browser sign-in to its SignedIn, or a failure sentence (empty when
// `cancelled` was raised). Publishes ShowCode and Asking on the way.
Task<std::expected<SignedIn, std::string>> browser_sign_in(Service service,
                                                           std::shared_ptr<const DebridClient> client,
                                                           std::shared_ptr<SignInShared> shared,
                                                           std::shared_ptr<std::atomic<bool>> cancelled,
                                                           Repaint repaint, OpenPage open_page);

// A pasted key or token (white space around it dropped), checked.
Task<std::expected<SignedIn, std::string>> token_sign_in(std::string pasted, Service service,
                                                         std::shared_ptr<const DebridClient> client,
                                                         std::shared_ptr<SignInShared> shared,
                                                         Repaint repaint);

// The stored form of a sign-in.
std::expected<std::string, std::string> credential_text(const SignIn& sign_in);

} // namespace tov::debrid
