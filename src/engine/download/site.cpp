#include "engine/download/site.hpp"

#include <optional>
#include <string>
#include <vector>

#include "base/wait.hpp"
#include "engine/download/download_answer.hpp"
#include "engine/download/download_request.hpp"
#include "engine/download/gdrive.hpp"
#include "engine/download/gdrive_rules.hpp"
#include "engine/download/html.hpp"
#include "engine/download/http_failure.hpp"
#include "engine/download/meta_refresh.hpp"
#include "engine/download/site_page.hpp"

namespace tov::download {
namespace {

// Redirects followed here, besides those the client follows itself.
constexpr int k_redirect_limit = 20;
// Steps taken from an answer's content (refreshes, Drive pages, reloads).
constexpr int k_page_steps = 5;
constexpr std::chrono::seconds k_longest_refresh{10};

using SiteResult = std::expected<SiteAnswer, EngineError>;

// A Drive refusal met on an error page, held while the file's open page is
// tried; `address` is the text of the address that gave it.
struct PendingRefusal {
  Refusal refusal;
  std::string address;
};

// One call's working state; nothing outlives the call.
struct Walk {
  url::Url address;
  http::HeaderMap headers;
  int redirects = 0;
  int pages = 0;
  std::optional<PendingRefusal> pending;
  bool open_tried = false;
  bool reloaded = false;
};

bool steps_down(const url::Url& from, const url::Url& to) {
  return from.scheme() == "https" && to.scheme() != "https";
}

bool same_host_text(const url::Url& a, const url::Url& b) {
  return a.host_str() == b.host_str();
}

// A redirect between two hosts of the same Drive site, which the client
// hands back so that the sign-in cookies go along: where it leads.
std::optional<url::Url> drive_hop(const http::Response& answer, bool has_body, int redirects) {
  const int status = answer.status();
  if (has_body || status < 300 || status > 399 || redirects >= k_redirect_limit)
    return std::nullopt;
  auto location = header_text(answer.headers(), "Location");
  if (!location)
    return std::nullopt;
  auto resolved = answer.url().join(*location);
  if (!resolved || !gdrive::same_drive_site(answer.url(), *resolved))
    return std::nullopt;
  return std::move(*resolved);
}

// The refusal or status error that ends the walk at this answer, if any.
std::optional<EngineError> answer_error(Walk& walk, const http::Response& answer) {
  const url::Url& answered = answer.url();
  const int status = answer.status();
  if (walk.pending) {
    PendingRefusal pending = std::move(*walk.pending);
    walk.pending.reset();
    auto direct =
        status == 200 && is_html_content_type(answer.headers()) ? gdrive::direct_url(answered) : std::nullopt;
    if (!direct || direct->serialize() == pending.address)
      return EngineError::Refused{std::move(pending.refusal)};
  }
  if (auto refusal = gdrive::refusal_for(walk.address, answered, static_cast<std::uint16_t>(status)))
    return EngineError::Refused{std::move(*refusal)};
  if (status == 200 || status == 206)
    return std::nullopt;
  if (status == 429 || status == 503)
    return EngineError::Throttled{static_cast<std::uint16_t>(status), retry_after(answer.headers())};
  if (is_bot_check(status, answer.headers()))
    return EngineError::BotCheck{};
  return EngineError::Status{static_cast<std::uint16_t>(status)};
}

// Makes `target` the next address after the page at `answered`, carrying the
// headers and, to the same host or Drive site, the cookies the page set.
void step_to(Walk& walk, const url::Url& answered, url::Url target, const std::vector<std::string>& cookies,
             const DriveRules& drive) {
  walk.headers = carry_headers(walk.headers, answered, target, drive);
  if ((same_host_text(answered, target) || gdrive::same_drive_site(answered, target)) &&
      !steps_down(answered, target))
    merge_cookies(walk.headers, cookies);
  walk.address = std::move(target);
  ++walk.pages;
}

// A page met where no further step is taken that still is a landing page:
// one reached after every step the walk takes (an HTML answer there is the
// page of the last step, not the file), or the answer of the one reload that
// asks to be refreshed again.
bool stuck_on_page(const Walk& walk, const http::HeaderMap& headers, bool html) {
  return html && (!walk.reloaded || headers.contains("Refresh"));
}

SiteResult finish(bool web_page, http::Response answer, http::HeaderMap headers,
                  std::chrono::nanoseconds elapsed) {
  if (web_page)
    return std::unexpected(EngineError::GotWebPage{});
  return SiteAnswer{std::move(answer), std::move(headers), elapsed};
}

} // namespace

Task<std::expected<SiteAnswer, EngineError>>
resolve_site(const http::Client& client, url::Url address, http::HeaderMap headers,
             std::string_view user_agent, std::shared_ptr<const http::Bytes> body, CancelToken cancel) {
  const DriveRules drive = gdrive::drive_rules();
  const bool has_body = body != nullptr;
  Walk walk{std::move(address), std::move(headers), 0, 0, std::nullopt, false, false};

  if (!has_body) {
    if (auto folder = gdrive::folder_check(walk.address))
      co_return std::unexpected(EngineError::Refused{std::move(*folder)});
    if (auto direct = gdrive::direct_url(walk.address)) {
      walk.headers = carry_headers(walk.headers, walk.address, *direct, drive);
      walk.address = std::move(*direct);
    }
  }

  for (;;) {
    http::Request request = build_request(walk.address, body, walk.headers, user_agent, drive);
    const auto sent = std::chrono::steady_clock::now();
    auto sent_answer = co_await client.send(std::move(request), cancel);
    if (cancel.stopped())
      co_return std::unexpected(EngineError::Cancelled{});
    if (!sent_answer)
      co_return std::unexpected(classify_http_error(sent_answer.error()));
    const auto elapsed = std::chrono::steady_clock::now() - sent;
    http::Response answer = std::move(*sent_answer);
    const url::Url final_address = answer.url();

    if (auto hop = drive_hop(answer, has_body, walk.redirects)) {
      walk.headers = carry_headers(carry_headers(walk.headers, walk.address, final_address, drive),
                                   final_address, *hop, drive);
      if (!steps_down(final_address, *hop))
        merge_cookies(walk.headers, set_cookie_pairs(answer.headers()));
      walk.address = std::move(*hop);
      ++walk.redirects;
      continue;
    }

    if (auto error = answer_error(walk, answer))
      co_return std::unexpected(std::move(*error));

    const int status = answer.status();
    const bool html = is_html_content_type(answer.headers());
    walk.headers = carry_headers(walk.headers, walk.address, final_address, drive);
    // A Drive file link that still answers with a page did not give the file.
    const bool web_page = !has_body && status == 200 && html &&
                          !answer.headers().contains("Content-Disposition") &&
                          gdrive::is_drive_link(final_address);
    if (has_body || status != 200)
      co_return finish(web_page, std::move(answer), std::move(walk.headers), elapsed);
    if (walk.pages >= k_page_steps) {
      const bool stuck = web_page || stuck_on_page(walk, answer.headers(), html);
      co_return finish(stuck, std::move(answer), std::move(walk.headers), elapsed);
    }

    const std::vector<std::string> cookies = set_cookie_pairs(answer.headers());
    std::optional<RefreshTarget> next;
    const auto refresh_text = header_string(answer.headers(), "Refresh");
    if (refresh_text)
      next = refresh_target(*refresh_text, final_address, html::decode_entities);
    if (!next && html)
      if (auto candidate = gdrive::direct_url(final_address))
        next = RefreshTarget{std::chrono::nanoseconds{0}, std::move(*candidate)};

    if (!next) {
      if (!html || page_too_long(answer))
        co_return finish(web_page, std::move(answer), std::move(walk.headers), elapsed);
      auto page = co_await read_page(answer, cancel);
      if (!page)
        co_return std::unexpected(std::move(page.error()));
      auto outcome = gdrive::resolve_confirm_page(final_address, *page);
      if (auto* found = std::get_if<gdrive::ConfirmOutcome::Address>(&outcome.value)) {
        next = RefreshTarget{std::chrono::nanoseconds{0}, std::move(found->address)};
      } else if (auto* refused = std::get_if<gdrive::ConfirmOutcome::Refused>(&outcome.value)) {
        auto open = walk.open_tried ? std::nullopt : gdrive::open_url(final_address);
        if (!open)
          co_return std::unexpected(EngineError::Refused{std::move(refused->refusal)});
        walk.open_tried = true;
        walk.pending = PendingRefusal{std::move(refused->refusal), final_address.serialize()};
        next = RefreshTarget{std::chrono::nanoseconds{0}, std::move(*open)};
      } else if (auto refresh = html::meta_refresh_url(*page, final_address)) {
        next = std::move(refresh);
      } else if (web_page || html::meta_refresh_leads_nowhere(*page, final_address) ||
                 (refresh_text &&
                  refresh_leads_nowhere(*refresh_text, final_address, html::decode_entities))) {
        co_return std::unexpected(EngineError::GotWebPage{});
      } else {
        // A page that only sets cookies: asked once more with them; the
        // answer to that is returned as it comes.
        merge_cookies(walk.headers, cookies);
        walk.address = final_address;
        walk.pages = k_page_steps;
        walk.reloaded = true;
        continue;
      }
    }

    // The answer is dropped before any wait: its connection is not held.
    { http::Response done = std::move(answer); }
    if (next->delay > std::chrono::nanoseconds::zero()) {
      auto slept = co_await sleep(std::min<std::chrono::nanoseconds>(next->delay, k_longest_refresh), cancel);
      if (!slept)
        co_return std::unexpected(EngineError::Cancelled{});
    }
    step_to(walk, final_address, std::move(next->address), cookies, drive);
  }
}

} // namespace tov::download
