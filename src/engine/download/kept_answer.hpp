#pragma once
// Private to engine/download: only its own files include this header.
// An answer the file-information window already received for an address,
// handed to a new job so that the download reads on from it instead of
// asking the server again. The answer's body is still unread; the client,
// its redirect set and its server cell come along because the answer's
// connection belongs to them.
//
// Threads: moved into the job's task, which owns it from then on.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/url.hpp"
#include "engine/core/clock.hpp"
#include "engine/download/site.hpp"
#include "engine/download/unlock.hpp"
#include "engine/http/http.hpp"
#include "engine/net/server.hpp"
#include "engine/net/server_client.hpp"

namespace tov::download {

// The oldest kept answer a job still reads on from.
inline constexpr std::chrono::seconds k_kept_answer_age{900};

struct KeptAnswer {
  // The answer (body unread) with the request headers carried to it.
  SiteAnswer answer;
  // From sending the request to the answer's head.
  std::chrono::nanoseconds latency{0};
  http::Client client;
  std::shared_ptr<server::RedirectSet> redirected;
  std::shared_ptr<server::ServerCell> server_cell;
  // The address as it was asked.
  url::Url asked;
  // When the answer arrived.
  clock::Instant received;
  // The debrid link the answer came through, when there was one.
  std::optional<UnlockedLink> link;
  // What the debrid service said while the answer was asked for (such as a
  // link it is still preparing): the job's log takes these lines.
  std::vector<std::string> notes;
};

// Whether a job for `address` reads on from a kept answer to `asked` that
// arrived at `received`: the same address text byte for byte, and fewer than
// 900 whole seconds since.
bool kept_answer_fits(const url::Url& asked, clock::Instant received, const url::Url& address,
                      clock::Instant now);

} // namespace tov::download
