/*
 * Asks the release feed once and reduces the answer to a single outcome. The detached task awaits
 * the request, and the body of a successful answer goes through a parser that needs no network: it
 * reads the tag, compares versions and fills in the release's details only when the tag is newer.
 * Failures on the way become an outcome with a text, so the slot is filled on those paths as well.
 * The slot is stored before the wake call, so a woken reader finds the outcome there.
 */
#include "app/core/help/update_check.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/core/actions/pick_lists.hpp"
#include "base/json_value.hpp"
#include "base/url.hpp"
#include "base/utf8.hpp"
#include "base/version.hpp"
#include "base/white_space.hpp"
#include "engine/download/download.hpp"
#include "i18n/i18n.hpp"
#include "tools/fetch.hpp"
#include "tools/release_sources.hpp"

namespace tov::help {
namespace {

constexpr auto k_check_timeout = std::chrono::seconds(20);
// 4 << 20 is 4,194,304 bytes (4 MiB), the limit handed to the body read.
constexpr std::uint64_t k_feed_limit = 4 << 20;

std::uint64_t number_of(std::string_view piece) {
  piece = text::trim_ascii(piece);
  if (piece.starts_with('+'))
    piece.remove_prefix(1);
  // from_chars succeeds on "3x" and stops at the "x", so the end pointer is compared too and the
  // piece reads as 0. Only one "+" was removed above, so "++5" is 0 as well.
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (piece.empty() || ec != std::errc{} || end != piece.data() + piece.size())
    return 0;
  return value;
}

// A member of the wanted type, or the empty text.
std::string text_member(const nlohmann::ordered_json& root, const char* name) {
  if (!root.is_object())
    return {};
  const auto at = root.find(name);
  return at != root.end() && at->is_string() ? at->get<std::string>() : std::string{};
}

// At most the first `count` characters (not bytes) of a UTF-8 text.
std::string first_characters(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t seen = 0; at < text.size() && seen < count; ++seen) {
    // Steps over one lead byte, then over its continuation bytes (10xxxxxx), so the cut never
    // falls inside a well-formed character: a two-byte "é" counts once.
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
      ++at;
  }
  return std::string(text.substr(0, at));
}

Task<CheckOutcome> ask_feed(download::EngineSettings settings) {
  const std::string address = update_feed_address();
  auto client = tools::make_client(settings, address);
  if (!client)
    co_return CheckFailed{client.error().message()};
  auto parsed = url::Url::parse(address);
  if (!parsed)
    co_return CheckFailed{parsed.error().message()};
  http::Request request(std::move(*parsed));
  request.headers.set("Accept", "application/vnd.github+json");
  request.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(k_check_timeout);
  CancelToken token;
  auto sent = co_await client->send(std::move(request), token);
  if (!sent)
    co_return CheckFailed{sent.error().message()};
  http::Response response = std::move(*sent);
  // Tested before the range check below, which would turn a 404 into a failure: a feed with no
  // release to show counts as being up to date.
  if (response.status() == 404)
    co_return CheckLatest{};
  if (response.status() < 200 || response.status() > 299)
    co_return CheckFailed{fmt::format("the server answered {}",
                                      download::status_text(static_cast<std::uint16_t>(response.status())))};
  auto body = co_await response.bytes(token, k_feed_limit);
  if (!body)
    co_return CheckFailed{body.error().message()};
  const std::string bytes(reinterpret_cast<const char*>(body->data()), body->size());
  co_return outcome_of_feed(bytes, version::k_number);
}

} // namespace

ParsedVersion parse_version(std::string_view text) {
  ParsedVersion parsed;
  // The cut at the first "-" comes before the split at dots, so "1.2.3-rc.1" gives 1, 2, 3 and the
  // "1" after "rc." is not taken for a fourth number.
  const std::size_t dash = text.find('-');
  parsed.stable = dash == std::string_view::npos;
  const std::string_view core = text.substr(0, dash);
  for (std::size_t start = 0;;) {
    // With no further dot, find gives npos and min turns it into the end of the text, which marks
    // the last piece. `start` never passes the end: "1." gives 1 and then an empty piece, 0, and
    // an empty text gives a single 0.
    const std::size_t dot = std::min(core.find('.', start), core.size());
    parsed.numbers.push_back(number_of(core.substr(start, dot - start)));
    if (dot >= core.size())
      break;
    start = dot + 1;
  }
  return parsed;
}

bool is_newer(std::string_view offered, std::string_view running) {
  ParsedVersion a = parse_version(offered);
  ParsedVersion b = parse_version(running);
  const std::size_t length = std::max(a.numbers.size(), b.numbers.size());
  // Vectors of unequal length would compare 1.2.0 as greater than 1.2; padded, the two are equal.
  a.numbers.resize(length, 0);
  b.numbers.resize(length, 0);
  if (a.numbers != b.numbers)
    return a.numbers > b.numbers;
  // Text after the "-" is not compared: 0.6.0-rc2 is not newer than 0.6.0-rc1, while 0.6.0 is
  // newer than both.
  return a.stable && !b.stable;
}

CheckOutcome outcome_of_feed(std::string_view bytes, std::string_view running) {
  auto parsed = json::read<nlohmann::ordered_json>(utf8::sanitized(bytes));
  if (!parsed)
    return CheckFailed{parsed.error().message()};
  const nlohmann::ordered_json& root = *parsed;
  const std::string tag = text_member(root, "tag_name");
  // A view into `tag`, which has to stay alive and unchanged until the version is copied into the
  // result.
  std::string_view version = text::trim_ascii(tag);
  while (!version.empty() && (version.front() == 'v' || version.front() == 'V'))
    version.remove_prefix(1);
  // A root that is not an object also ends here, because its tag reads as empty.
  if (version.empty())
    return CheckFailed{std::string(i18n::tr("the release has no version"))};
  if (!is_newer(version, running))
    return CheckLatest{};
  UpdateInfo info{.version = std::string(version),
                  .date = first_characters(text_member(root, "published_at"), 10),
                  .notes = text_member(root, "body"),
                  .url = text_member(root, "html_url"),
                  .assets = {}};
  if (const auto assets = root.find("assets"); assets != root.end())
    for (tools::Asset& asset : app::release_assets(*assets))
      info.assets.emplace_back(std::move(asset.name), std::move(asset.browser_download_url));
  return info;
}

std::string update_feed_address() {
  return tools::app_release_source().feed;
}

// The parameters are taken by value so that they live in the coroutine's own frame: the caller has
// returned long before the feed answers.
Task<void> check_for_update(download::EngineSettings settings, CheckSlot slot, std::function<void()> wake) {
  auto asked = ask_feed(std::move(settings));
  CheckOutcome outcome = co_await std::move(asked);
  slot.store(std::move(outcome));
  if (wake)
    wake();
}

CheckSlot start_update_check(Runtime& runtime, download::EngineSettings settings,
                             std::function<void()> wake) {
  CheckSlot slot;
  // The task gets a copy of the slot and the caller keeps the other, so this relies on copies
  // sharing one result.
  runtime.detach(check_for_update(std::move(settings), slot, std::move(wake)));
  return slot;
}

} // namespace tov::help
