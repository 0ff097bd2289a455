/*
 * Signs a user in to a debrid service and returns the account's name, its status and the
 * credential as JSON text. browser_sign_in gets a code from start_sign_in, shows it, opens the
 * service's page and calls poll_sign_in until the user has approved, the code expires or a cancel
 * is seen; token_sign_in starts from a pasted key instead. Both end in checked, which asks the
 * service for the account before anything counts as signed in. The flow reports its progress
 * through SignInShared, written under its lock by publish_flow_state.
 */
#include "debrid/sign_in.hpp"

#include <cstdlib>
#include <string_view>

#include <spawn.h>
#include <sys/wait.h>

#include <spdlog/spdlog.h>

#include "base/co_try.hpp"
#include "base/thread.hpp"
#include "base/url.hpp"
#include "base/wait.hpp"
#include "base/white_space.hpp"
#include "debrid/access_key.hpp"
#include "debrid/request.hpp"
#include "i18n/i18n.hpp"

// POSIX leaves this declaration to the program. It is passed on so that xdg-open sees the same
// session as this process.
extern char** environ;

namespace tov::debrid {
namespace {

// Goes with both device/code and device/credentials: the second must name the client for which the
// first got its code.
constexpr std::string_view k_rd_client_id = "QN7P2KDW8RT3M";

// user_code is for the user to type; device_code is kept back and goes to the service with each
// poll. Both times are used as seconds.
struct DeviceCode {
  std::string device_code;
  std::string user_code;
  std::uint64_t interval = 0;
  std::uint64_t expires_in = 0;
  std::string verification_url;
};
// Read once the user has approved. The pair is needed to get a token and is kept with the refresh
// token in the credential.
struct DeviceCredentials {
  std::string client_id;
  std::string client_secret;
};
// pin is shown to the user, check is kept back; poll_sign_in has to send both.
struct Pin {
  std::string pin;
  std::string check;
  std::uint64_t expires_in = 0;
  std::string user_url;
};
// The key counts only together with activated, see poll_sign_in.
struct PinCheck {
  bool activated = false;
  std::optional<std::string> apikey;
};
// How an ApiToken is written, with the kind "token".
struct TokenForm {
  std::string kind;
  std::string token;
};
// How a DeviceSignIn is written, with the kind "oauth". It holds the client's pair and the refresh
// token, but no access token.
struct OauthForm {
  std::string kind;
  std::string client_id;
  std::string client_secret;
  std::string refresh_token;
};

} // namespace
} // namespace tov::debrid

template <> struct tov::json::Describe<tov::debrid::DeviceCode> {
  using R = tov::debrid::DeviceCode;
  static constexpr std::string_view name = "DeviceCode";
  static constexpr auto fields = std::tuple{
      json::field("device_code", &R::device_code),
      json::field("user_code", &R::user_code),
      json::field("interval", &R::interval),
      json::field("expires_in", &R::expires_in),
      json::field("verification_url", &R::verification_url),
  };
};
template <> struct tov::json::Describe<tov::debrid::DeviceCredentials> {
  using R = tov::debrid::DeviceCredentials;
  static constexpr std::string_view name = "DeviceCredentials";
  static constexpr auto fields = std::tuple{
      json::field("client_id", &R::client_id),
      json::field("client_secret", &R::client_secret),
  };
};
template <> struct tov::json::Describe<tov::debrid::Pin> {
  using R = tov::debrid::Pin;
  static constexpr std::string_view name = "Pin";
  static constexpr auto fields = std::tuple{
      json::field("pin", &R::pin),
      json::field("check", &R::check),
      json::field("expires_in", &R::expires_in),
      json::field("user_url", &R::user_url),
  };
};
template <> struct tov::json::Describe<tov::debrid::PinCheck> {
  using R = tov::debrid::PinCheck;
  static constexpr std::string_view name = "PinCheck";
  static constexpr auto fields = std::tuple{
      json::field("activated", &R::activated).or_default(),
      json::field("apikey", &R::apikey),
  };
};
// Shares its record name with OauthForm; the kind field is what tells the two written texts apart.
template <> struct tov::json::Describe<tov::debrid::TokenForm> {
  using R = tov::debrid::TokenForm;
  static constexpr std::string_view name = "Credential";
  static constexpr auto fields = std::tuple{
      json::field("kind", &R::kind),
      json::field("token", &R::token),
  };
};
template <> struct tov::json::Describe<tov::debrid::OauthForm> {
  using R = tov::debrid::OauthForm;
  static constexpr std::string_view name = "Credential";
  static constexpr auto fields = std::tuple{
      json::field("kind", &R::kind),
      json::field("client_id", &R::client_id),
      json::field("client_secret", &R::client_secret),
      json::field("refresh_token", &R::refresh_token),
  };
};

namespace tov::debrid {
namespace {

using Kind = download::ServiceFault::Kind;

// Tries the credential by asking for the account with it, so a key the service refuses ends as an
// error text and is never returned for keeping. sign_in is not moved into the request, as
// credential_text still needs it afterwards.
Task<std::expected<SignedIn, std::string>> checked(Service service, SignIn sign_in,
                                                   std::shared_ptr<const DebridClient> client) {
  auto info = co_await account_info(service, sign_in, std::move(client), CancelToken{});
  if (!info)
    co_return std::unexpected(account_error_text(service, info.error()));
  auto text = credential_text(sign_in);
  if (!text)
    co_return std::unexpected(std::move(text.error()));
  co_return SignedIn{info->user, account_status_text(*info), std::move(*text)};
}

} // namespace

// The lock is given up before repaint runs: a repaint that reads the state under the same lock
// would otherwise wait for itself.
void publish_flow_state(SignInShared& shared, SignInState state, const Repaint& repaint) {
  {
    std::lock_guard hold(shared.lock);
    shared.state = std::move(state);
  }
  if (repaint)
    repaint();
}

// None for a text that doesn't parse, has another scheme than http or https, or has no host. What
// comes back is the parsed address written out again, not the input, so the text that is opened is
// the one that was tested.
std::optional<std::string> page_to_open(std::string_view page) {
  auto address = url::Url::parse(text::trim_ascii(page));
  if (!address || (address->scheme() != "http" && address->scheme() != "https") || !address->host_str())
    return std::nullopt;
  return address->serialize();
}

bool open_sign_in_page(std::string_view page) {
  // NOTE: the page comes from the service's answer. Only a web address goes
  // on to xdg-open: "--help" would be read as its option, and "file:" or a
  // desktop file's scheme would open something on this computer instead.
  auto address = page_to_open(page);
  if (!address) {
    spdlog::warn("debrid sign-in: not opening a page that is no web address");
    return false;
  }
  // argv needs writable text, hence a string and not a literal. The address goes over as one
  // argument without a shell in between, so a "&" in its query doesn't split it.
  std::string program = "xdg-open";
  char* argv[] = {program.data(), address->data(), nullptr};
  pid_t pid = 0;
  // posix_spawnp searches PATH and returns the error number itself, so anything but 0 means that
  // no opener was started.
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0)
    return false;
  // xdg-open hands the page over and ends; reap it off the caller's path,
  // on a worker.
  auto reaper = tov::start_thread({}, [pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  });
  if (reaper)
    reaper->detach();
  else // the page is on its way; only the finished opener is left unreaped
    spdlog::warn("debrid sign-in: no thread to wait for xdg-open ({})", reaper.error().message());
  // True says that xdg-open was started, not that a page appeared: its exit status isn't looked
  // at.
  return true;
}

OpenPage default_page_opener() {
  return [](const std::string& page) {
    const char* offscreen = std::getenv("TOV_OFFSCREEN");
    // TOV_OFFSCREEN decides alone when it is set: "1" keeps the page closed, and "0" opens it even
    // with TOV_DEBRID_LAB set. Only without it does TOV_DEBRID_LAB count, and then any value keeps
    // the page closed.
    if (offscreen ? std::string_view(offscreen) == "1" : std::getenv("TOV_DEBRID_LAB") != nullptr)
      return;
    open_sign_in_page(page);
  };
}

std::expected<std::string, std::string> credential_text(const SignIn& sign_in) {
  // Starts as an error, so a sign-in that is neither of the two kinds below ends as "no
  // credential" and not as an empty text.
  json::Result<std::string> text = std::unexpected(json::Error("no credential"));
  if (const auto* token = std::get_if<ApiToken>(&sign_in))
    text = json::write(TokenForm{"token", token->token}, json::Style::compact);
  else if (const auto* device = std::get_if<DeviceSignIn>(&sign_in))
    text = json::write(OauthForm{"oauth", device->client_id, device->client_secret, device->refresh_token},
                       json::Style::compact);
  if (!text)
    return std::unexpected(text.error().message());
  return std::move(*text);
}

// Gets the code the user has to enter and the secret that poll_sign_in sends back. Nothing is
// remembered here: the PendingSignIn returned is all that ties the two calls together.
Task<std::expected<PendingSignIn, DebridError>> start_sign_in(const DebridClient& client, Service service,
                                                              CancelToken cancel) {
  switch (service) {
  case Service::real_debrid: {
    http::Request request = get(beneath(client.bases.real_debrid_oauth, "device/code"),
                                {{"client_id", std::string(k_rd_client_id)}, {"new_credentials", "yes"}});
    CO_TRY_ASSIGN(Answer answer, co_await send(client, Service::real_debrid, std::move(request), cancel));
    auto code = realdebrid_check<DeviceCode>(answer);
    if (!code) {
      note_slow_down(client, Service::real_debrid, code.error());
      co_return std::unexpected(code.error());
    }
    // At least one second, since an interval of 0 would let browser_sign_in poll without a pause.
    co_return PendingSignIn{code->user_code, code->verification_url, code->device_code,
                            std::max<std::uint64_t>(code->interval, 1), code->expires_in};
  }
  case Service::all_debrid: {
    http::Request request = get(beneath(client.bases.all_debrid, "v4.1/pin/get"));
    CO_TRY_ASSIGN(Answer answer, co_await send(client, Service::all_debrid, std::move(request), cancel));
    auto pin = alldebrid::check_answer<Pin>(answer);
    if (!pin)
      co_return std::unexpected(pin.error());
    // The pin record has no interval, so it is set to 5 seconds: a pin that lives 600 s is polled
    // at most 120 times.
    co_return PendingSignIn{pin->pin, pin->user_url, pin->check, 5, pin->expires_in};
  }
  case Service::premiumize:
    break;
  }
  // Premiumize has no code to wait for; its users go through token_sign_in.
  co_return std::unexpected(fault(Kind::other, "Premiumize signs in with its API key"));
}

// One question to the service, without a pause of its own. StillWaiting means ask again later; an
// error ends the sign-in in browser_sign_in.
Task<std::expected<std::variant<StillWaiting, SignIn>, DebridError>>
poll_sign_in(const DebridClient& client, Service service, const PendingSignIn& pending, CancelToken cancel) {
  using Polled = std::variant<StillWaiting, SignIn>;
  if (service == Service::all_debrid) {
    http::Request request = post_form(beneath(client.bases.all_debrid, "v4/pin/check"),
                                      {{"check", pending.secret}, {"pin", pending.code}});
    CO_TRY_ASSIGN(Answer answer, co_await send(client, Service::all_debrid, std::move(request), cancel));
    auto checked = alldebrid::check_answer<PinCheck>(answer);
    if (!checked)
      co_return std::unexpected(checked.error());
    // Activated without a key, or with an empty one, still counts as waiting, so no empty
    // credential gets out.
    if (checked->activated && checked->apikey && !checked->apikey->empty())
      co_return Polled(SignIn(ApiToken{*checked->apikey}));
    co_return Polled(StillWaiting{});
  }
  // Real-Debrid takes two steps: this request gives the client's pair once the user has approved,
  // and device_token then uses it with the same secret to get the refresh token.
  http::Request request = get(beneath(client.bases.real_debrid_oauth, "device/credentials"),
                              {{"client_id", std::string(k_rd_client_id)}, {"code", pending.secret}});
  CO_TRY_ASSIGN(Answer answer, co_await send(client, Service::real_debrid, std::move(request), cancel));
  auto credentials = realdebrid_check<DeviceCredentials>(answer);
  if (!credentials) {
    // This has to come first: the fault returned below is a plain service_down, which no longer
    // carries the delay.
    note_slow_down(client, Service::real_debrid, credentials.error());
    if (is_fault(credentials.error(), Kind::too_many_requests) ||
        is_fault(credentials.error(), Kind::service_down))
      co_return std::unexpected(fault(Kind::service_down));
    if (std::holds_alternative<HostUnsupported>(credentials.error()))
      co_return std::unexpected(credentials.error());
    // Refusals while the code is not approved yet.
    co_return Polled(StillWaiting{});
  }
  CO_TRY_ASSIGN(Token token, co_await device_token(client, credentials->client_id, credentials->client_secret,
                                                   pending.secret, cancel));
  co_return Polled(
      SignIn(DeviceSignIn{credentials->client_id, credentials->client_secret, token.refresh_token}));
}

// The shared pointers are taken by value, so the coroutine keeps the client, the state and the
// flag alive across its waits even if the window that started it is gone.
Task<std::expected<SignedIn, std::string>> browser_sign_in(Service service,
                                                           std::shared_ptr<const DebridClient> client,
                                                           std::shared_ptr<SignInShared> shared,
                                                           std::shared_ptr<std::atomic<bool>> cancelled,
                                                           Repaint repaint, OpenPage open_page) {
  auto pending = co_await start_sign_in(*client, service, CancelToken{});
  if (!pending)
    co_return std::unexpected(account_error_text(service, pending.error()));
  // Counted on the steady clock, so a change of the computer's time neither shortens nor stretches
  // the code's life.
  auto expires_at = SteadyClock::now() + std::chrono::seconds(pending->lifetime);
  // Published before the page opens, so the code is already there when the browser comes to the
  // front.
  publish_flow_state(*shared, ShowCode{pending->code, pending->page, expires_at}, repaint);
  if (open_page)
    open_page(pending->page);
  SignIn sign_in;
  for (;;) {
    // The empty text sets a cancel apart from a failure, which comes with a sentence. The flag is
    // read once per round, before the pause.
    if (cancelled->load())
      co_return std::unexpected(std::string());
    if (SteadyClock::now() >= expires_at)
      co_return std::unexpected(std::string(i18n::tr("the code expired: sign in again")));
    // The pause comes before the first poll too, as the user has hardly had time to approve and
    // the service's interval applies from the start.
    auto slept = co_await sleep(std::chrono::seconds(pending->interval), CancelToken{});
    (void)slept;
    auto polled = co_await poll_sign_in(*client, service, *pending, CancelToken{});
    if (!polled)
      co_return std::unexpected(account_error_text(service, polled.error()));
    // StillWaiting falls through to the next round, where the flag and the expiry are tested
    // again.
    if (auto* got = std::get_if<SignIn>(&*polled)) {
      sign_in = std::move(*got);
      break;
    }
  }
  publish_flow_state(*shared, Asking{}, repaint);
  co_return co_await checked(service, std::move(sign_in), std::move(client));
}

Task<std::expected<SignedIn, std::string>> token_sign_in(std::string pasted, Service service,
                                                         std::shared_ptr<const DebridClient> client,
                                                         std::shared_ptr<SignInShared> shared,
                                                         Repaint repaint) {
  // Blanks and line ends picked up while copying must not become part of the key: " abc\n" is
  // tried and kept as "abc".
  SignIn sign_in = ApiToken{std::string(text::trim(pasted))};
  // With the key at hand there is no code to show and nothing to poll, so the flow starts at
  // Asking.
  publish_flow_state(*shared, Asking{}, repaint);
  co_return co_await checked(service, std::move(sign_in), std::move(client));
}

} // namespace tov::debrid
