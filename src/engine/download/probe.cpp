#include "engine/download/probe.hpp"

#include <memory>
#include <string>
#include <vector>

#include "base/co_try.hpp"
#include "engine/download/content_disposition.hpp"
#include "engine/download/download_answer.hpp"
#include "engine/download/download_request.hpp"
#include "engine/download/first_request.hpp"
#include "engine/download/first_steps.hpp"
#include "engine/download/ftp_probe.hpp"
#include "engine/download/job_shared.hpp"
#include "engine/ftp/ftp_url.hpp"

namespace tov::download {

namespace {

// The size an answer announces: a 206's total, else the body's exact length.
struct Announced {
  std::optional<std::uint64_t> size;
  bool starts_the_file = false; // a 200, or a 206 from byte 0
};

std::expected<Announced, EngineError> announced(const http::Response& answer) {
  if (answer.status() != 206)
    return Announced{answer.size_hint().exact(), answer.status() == 200};
  auto range = content_range(answer.headers());
  if (!range)
    return std::unexpected(EngineError::BadRange{range.error().text});
  return Announced{range->total, range->start == 0};
}

Task<std::expected<ProbeResult, EngineError>> probe_ftp_address(url::Url address, HeaderMap headers,
                                                                EngineSettings settings, CancelToken cancel) {
  CO_TRY_ASSIGN(auto probed,
                co_await ftp::probe_ftp(address, std::move(headers), std::move(settings), std::move(cancel)));
  co_return ProbeResult{probed.size, std::move(probed.name), std::move(address), std::nullopt, std::nullopt};
}

Task<std::expected<ProbeResult, EngineError>>
probe_http_address(url::Url address, HeaderMap headers, EngineSettings settings, CancelToken cancel) {
  auto cell = server::new_server_cell();
  // The probe has no log of its own: what the unlocker reports goes with the
  // open answer to the job that reads on from it.
  auto notes = std::make_shared<std::vector<std::string>>();
  UnlockLog keep = [notes](std::string text) { notes->push_back(std::move(text)); };
  // One request per user agent, no retries.
  SendFirst send = [cancel](const http::Client& client, const RequestTemplate& asked,
                            const EngineSettings& with) { return ask_once(client, asked, with, cancel); };
  FirstSteps steps{cell, std::move(keep), std::move(send), RetryUnlock{}};
  RequestTemplate asked{address, request_headers(headers), request_body(settings)};
  CO_TRY_ASSIGN(auto first, co_await ask_first(std::move(asked), settings, std::move(steps), cancel));

  http::Response& answer = first.first.site.answer;
  identify_answer(*cell, answer);
  auto facts = announced(answer);
  if (!facts)
    co_return std::unexpected(std::move(facts).error());
  std::optional<std::uint64_t> size = facts->size;
  std::optional<std::string> link_name;
  if (first.link) {
    if (!size)
      size = first.link->size;
    link_name = first.link->name;
  }
  ProbeResult result{
      size,
      naming::file_name_for(header_string(answer.headers(), "Content-Disposition"), answer.url(), link_name),
      answer.url(),
      server::server_info(*cell),
      std::nullopt,
  };
  if (facts->starts_the_file)
    result.open_answer =
        KeptAnswer{std::move(first.first.site), first.first.latency,   std::move(first.client),
                   std::move(first.redirected), std::move(cell),       std::move(address),
                   clock::steady().now(),       std::move(first.link), std::move(*notes)};
  // Otherwise the answer closes with `first`, its body unread.
  co_return result;
}

} // namespace

Task<std::expected<ProbeResult, EngineError>> probe_address(url::Url address, HeaderMap headers,
                                                            EngineSettings settings, CancelToken cancel) {
  if (ftp::is_ftp_scheme(address))
    co_return co_await probe_ftp_address(std::move(address), std::move(headers), std::move(settings),
                                         std::move(cancel));
  co_return co_await probe_http_address(std::move(address), std::move(headers), std::move(settings),
                                        std::move(cancel));
}

Task<std::expected<ProbeResult, EngineError>> probe(url::Url address, HeaderMap headers,
                                                    EngineSettings settings, CancelToken cancel) {
  co_return co_await probe_address(std::move(address), std::move(headers), std::move(settings),
                                   std::move(cancel));
}

} // namespace tov::download
