#pragma once
// Private to engine/download: only its own files include this header.
// The first steps of asking an http or https address, shared by a job's HTTP
// download path and the address probe of the file-information window: the
// debrid account unlocks the address when it can, the client is made, the
// first request goes out (with the job's retries, or once for the probe), and
// a server that refuses the browser's user agent is asked once more with the
// product's own.
//
// Threads: runs in the caller's task; the log callable is called from it.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "base/url.hpp"
#include "engine/core/engine_error.hpp"
#include "engine/download/engine_settings.hpp"
#include "engine/download/first_request.hpp"
#include "engine/download/unlock.hpp"
#include "engine/http/http.hpp"
#include "engine/net/server.hpp"
#include "engine/net/server_client.hpp"

namespace tov::download {

inline constexpr std::string_view k_own_agent_text =
    "The server refused the browser's User-Agent; asking as Tolvane";

// The answer the first steps ended on, with what came with it.
struct AskedFirst {
  FirstAnswer first;
  http::Client client;
  std::shared_ptr<server::RedirectSet> redirected;
  std::optional<UnlockedLink> link;
  bool asked_as_own = false;
};

// Sends the first request on a made client: the job retries transient
// failures, the probe asks once.
using SendFirst = std::function<Task<std::expected<FirstAnswer, EngineError>>(
    const http::Client&, const RequestTemplate&, const EngineSettings&)>;

// Whether to ask the account again after its `attempt`-th refusal (from 1),
// having waited as the engine waits between tries (before_retry); Cancelled
// when the wait was stopped.
using RetryUnlock =
    std::function<Task<std::expected<bool, EngineError>>(const EngineSettings&, std::uint32_t, EngineError)>;

struct FirstSteps {
  // Where identification writes what it learns of the server.
  std::shared_ptr<server::ServerCell> cell;
  // Lines for the job's log (the unlocker's, the unlock and the user-agent
  // lines); the probe has no log and drops them.
  UnlockLog log;
  SendFirst send;
  // The job's: a passing refusal of the account is asked again. Empty for
  // the probe, which asks once.
  RetryUnlock retry_unlock;
};

// Unlocks (again after a passing refusal, when `retry_unlock` says so), makes the client (a new redirect set,
// the given cell) and sends the first request for `asked`. On a 403 with `own_user_agent` set, that agent
// replaces the settings' user agent (and leaves `own_user_agent` empty), the client is made again and the
// request sent once more; whatever that gives is final.
Task<std::expected<AskedFirst, EngineError>> ask_first(RequestTemplate asked, EngineSettings& settings,
                                                       FirstSteps steps, CancelToken cancel);

// "Unlocked through {service}: {name} ({size}), from {host}", with "?" for a
// missing name or host and "size unknown" for a missing size.
std::string unlocked_text(std::string_view service, const UnlockedLink& link);

// "{service} doesn't take this file host: downloading the address itself":
// the account's host list named the host, the service then refused it.
std::string not_taken_text(std::string_view service);

// Asks the settings' debrid account to unlock the address (only for http and
// https without a request body). None: the address is asked as it is. A
// refusal of the account ends the download with Refused naming the service.
Task<std::expected<std::optional<UnlockedLink>, EngineError>>
unlock_address(const EngineSettings& settings, const url::Url& address, UnlockLog log, CancelToken cancel);

// Records in `cell` who served `answer`: its peer, its final address and the
// provider its headers name.
void identify_answer(server::ServerCell& cell, const http::Response& answer);

} // namespace tov::download
