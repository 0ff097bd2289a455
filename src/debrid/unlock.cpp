/*
 * Asks a debrid service to turn a file link into a direct download address. unlock_link writes the
 * address out as text, by_service picks the coroutine for the account's service, and that
 * coroutine posts a form, decodes the JSON answer and passes its address, size and name to
 * link_of. The result travels up as an Outcome: a link, an empty optional where the service
 * answered HostUnsupported, or a DebridError, which unlock_link turns into a download fault as the
 * last step.
 */
#include "debrid/unlock.hpp"

#include <fmt/format.h>

#include "base/co_try.hpp"
#include "base/wait.hpp"
#include "base/white_space.hpp"
#include "debrid/access_key.hpp"
#include "debrid/request.hpp"
#include "engine/download/naming.hpp"

namespace tov::debrid {
namespace {

using Kind = download::ServiceFault::Kind;
using Outcome = std::expected<std::optional<download::UnlockedLink>, DebridError>;

struct Unrestricted {
  std::optional<std::string> filename;
  std::int64_t filesize = 0;
  std::int64_t chunks = 0;
  std::optional<std::string> download;
};
// When `delayed` is set, it is the id all_debrid_unlock polls with, and `link` is replaced by the
// one from the last poll. The name and size still come from this first answer.
struct AdUnlock {
  std::string link;
  std::optional<std::string> filename;
  std::int64_t filesize = 0;
  std::optional<std::int64_t> delayed;
};
struct AdDelayed {
  std::int64_t status = 0;
  std::int64_t time_left = 0;
  std::optional<std::string> link;
};
struct PmEntry {
  std::string path;
  std::int64_t size = 0;
  std::string link;
};
struct DirectDl {
  std::vector<PmEntry> content;
};

} // namespace
} // namespace tov::debrid

template <> struct tov::json::Describe<tov::debrid::Unrestricted> {
  using R = tov::debrid::Unrestricted;
  static constexpr std::string_view name = "Unrestricted";
  static constexpr auto fields = std::tuple{
      json::field("filename", &R::filename),
      json::field("filesize", &R::filesize).or_default(),
      json::field("chunks", &R::chunks).or_default(),
      json::field("download", &R::download),
  };
};
template <> struct tov::json::Describe<tov::debrid::AdUnlock> {
  using R = tov::debrid::AdUnlock;
  static constexpr std::string_view name = "Unlock";
  static constexpr auto fields = std::tuple{
      json::field("link", &R::link).or_default(),
      json::field("filename", &R::filename),
      json::field("filesize", &R::filesize).or_default(),
      json::field("delayed", &R::delayed),
  };
};
template <> struct tov::json::Describe<tov::debrid::AdDelayed> {
  using R = tov::debrid::AdDelayed;
  static constexpr std::string_view name = "Delayed";
  static constexpr auto fields = std::tuple{
      json::field("status", &R::status),
      json::field("time_left", &R::time_left).or_default(),
      json::field("link", &R::link),
  };
};
template <> struct tov::json::Describe<tov::debrid::PmEntry> {
  using R = tov::debrid::PmEntry;
  static constexpr std::string_view name = "Entry";
  static constexpr auto fields = std::tuple{
      json::field("path", &R::path).or_default(),
      json::field("size", &R::size).or_default(),
      json::field("link", &R::link).or_default(),
  };
};
template <> struct tov::json::Describe<tov::debrid::DirectDl> {
  using R = tov::debrid::DirectDl;
  static constexpr std::string_view name = "DirectDl";
  static constexpr auto fields = std::tuple{
      json::field("content", &R::content).or_default(),
  };
};

namespace tov::debrid {
namespace {

DebridError no_file() {
  return fault(Kind::other, "the service gave no file for this link");
}

// Only http and https addresses are downloaded from what a service says.
std::expected<url::Url, DebridError> direct_address(std::string_view text) {
  auto parsed = url::Url::parse(text);
  if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https"))
    return std::unexpected(no_file());
  return std::move(*parsed);
}

std::expected<download::UnlockedLink, DebridError> link_of(std::string_view address, std::int64_t size,
                                                           const std::optional<std::string>& name) {
  auto url = direct_address(address);
  if (!url)
    return std::unexpected(url.error());
  download::UnlockedLink link{std::nullopt, std::move(*url), std::nullopt, std::nullopt};
  // Zero and negative sizes leave the size unset. Without the test, -1 would be cast to
  // 18446744073709551615 bytes.
  if (size > 0)
    link.size = static_cast<std::uint64_t>(size);
  if (name)
    link.name = service_file_name(*name);
  return link;
}

DebridError cancelled() {
  return fault(Kind::other, "cancelled");
}

// Sends the request with `force` off and, if the answer is a sign-in fault on a DeviceSignIn
// account, once more with it on. A second sign-in fault ends the loop too and is returned.
Task<Outcome> real_debrid_unlock(const LiveAccount& account, std::string address, CancelToken cancel) {
  const DebridClient& client = *account.client;
  std::expected<Unrestricted, DebridError> answered = std::unexpected(cancelled());
  for (bool force : {false, true}) {
    // Built anew in each round because send_as takes the request by move; `address` itself is not
    // moved, so the second round still has it.
    http::Request request =
        post_form(beneath(client.bases.real_debrid, "unrestrict/link"), {{"link", address}, {"remote", "0"}});
    CO_TRY_ASSIGN(Answer answer, co_await send_as(account, std::move(request), force, cancel));
    answered = realdebrid_check<Unrestricted>(answer);
    if (!answered)
      note_slow_down(client, Service::real_debrid, answered.error());
    bool refresh = !answered && is_fault(answered.error(), Kind::sign_in) &&
                   std::holds_alternative<DeviceSignIn>(account.spec.sign_in);
    if (!refresh)
      break;
  }
  if (!answered) {
    if (std::holds_alternative<HostUnsupported>(answered.error()))
      co_return std::nullopt;
    co_return std::unexpected(answered.error());
  }
  if (!answered->download)
    co_return std::unexpected(no_file());
  auto link = link_of(*answered->download, answered->filesize, answered->filename);
  if (!link)
    co_return std::unexpected(link.error());
  // The cap of 65536 keeps the cast to 32 bits from cutting the number: 4294967296 would otherwise
  // become 0. A count of zero or less sets no limit.
  if (answered->chunks > 0)
    link->connection_limit = static_cast<std::uint32_t>(std::min<std::int64_t>(answered->chunks, 1 << 16));
  co_return std::move(*link);
}

Task<Outcome> all_debrid_unlock(const LiveAccount& account, std::string address, download::UnlockLog note,
                                CancelToken cancel) {
  const DebridClient& client = *account.client;
  // The key is fetched once and serves the polls as well, so a poll that is refused for its key
  // ends the unlock; no new key is asked for.
  CO_TRY_ASSIGN(std::string key, co_await access_key(account, false, cancel));
  http::Request request = post_form(beneath(client.bases.all_debrid, "v4/link/unlock"), {{"link", address}});
  add_bearer(request, key);
  CO_TRY_ASSIGN(Answer answer, co_await send(client, Service::all_debrid, std::move(request), cancel));
  auto unlocked = alldebrid::check_answer<AdUnlock>(answer);
  if (!unlocked) {
    if (std::holds_alternative<HostUnsupported>(unlocked.error()))
      co_return std::nullopt;
    co_return std::unexpected(unlocked.error());
  }
  if (unlocked->delayed) {
    // The ten minutes run from the first answer and are checked only between a poll and the sleep.
    // A wait begun before the deadline therefore runs its full length and is followed by one more
    // poll: with 400 s left at second 590, the next poll comes around second 690.
    auto deadline = SteadyClock::now() + std::chrono::seconds(600);
    for (;;) {
      http::Request poll = post_form(beneath(client.bases.all_debrid, "v4/link/delayed"),
                                     {{"id", std::to_string(*unlocked->delayed)}});
      add_bearer(poll, key);
      CO_TRY_ASSIGN(Answer polled, co_await send(client, Service::all_debrid, std::move(poll), cancel));
      auto delayed = alldebrid::check_answer<AdDelayed>(polled);
      if (!delayed)
        co_return std::unexpected(delayed.error());
      // Status 2 takes the link and leaves the loop, 3 ends the unlock, and other values lead to
      // another poll while the deadline allows.
      if (delayed->status == 2) {
        unlocked->link = delayed->link.value_or("");
        break;
      }
      if (delayed->status == 3)
        co_return std::unexpected(fault(Kind::file_unavailable));
      if (SteadyClock::now() >= deadline)
        co_return std::unexpected(fault(Kind::service_down));
      // Clamped here for the message, which would otherwise show a negative time; delayed_wait
      // clamps for itself.
      std::int64_t left = std::max<std::int64_t>(delayed->time_left, 0);
      note(fmt::format("AllDebrid is preparing the link (about {} s)", left));
      auto slept = co_await sleep(delayed_wait(left), cancel);
      if (!slept)
        co_return std::unexpected(cancelled());
    }
  }
  auto link = link_of(unlocked->link, unlocked->filesize, unlocked->filename);
  if (!link)
    co_return std::unexpected(link.error());
  co_return std::move(*link);
}

Task<Outcome> premiumize_unlock(const LiveAccount& account, std::string address, CancelToken cancel) {
  const DebridClient& client = *account.client;
  http::Request request =
      post_form(beneath(client.bases.premiumize, "transfer/directdl"), {{"src", address}});
  // Sent once with `force` off: unlike in real_debrid_unlock, a sign-in fault here is returned
  // without a second try.
  CO_TRY_ASSIGN(Answer answer, co_await send_as(account, std::move(request), false, cancel));
  auto listed = premiumize::decode_answer<DirectDl>(answer);
  if (!listed) {
    if (std::holds_alternative<HostUnsupported>(listed.error()))
      co_return std::nullopt;
    co_return std::unexpected(listed.error());
  }
  // An UnlockedLink carries one address, so an empty list and one of several files both count as
  // no file.
  if (listed->content.size() != 1)
    co_return std::unexpected(no_file());
  const PmEntry& entry = listed->content.front();
  std::string_view path = entry.path;
  // The part after the last slash: "show/part1.mkv" gives "part1.mkv", and a path without a slash
  // is taken whole. A path that ends in a slash gives an empty name, which service_file_name
  // drops.
  std::string_view name = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  auto link = link_of(entry.link, entry.size, std::string(name));
  if (!link)
    co_return std::unexpected(link.error());
  co_return std::move(*link);
}

Task<Outcome> by_service(const LiveAccount& account, std::string address, download::UnlockLog note,
                         CancelToken cancel) {
  switch (account.spec.service) {
  case Service::real_debrid:
    co_return co_await real_debrid_unlock(account, std::move(address), std::move(cancel));
  case Service::all_debrid:
    co_return co_await all_debrid_unlock(account, std::move(address), std::move(note), std::move(cancel));
  case Service::premiumize:
    co_return co_await premiumize_unlock(account, std::move(address), std::move(cancel));
  }
  // Reached only when `service` holds a value outside the cases above; the switch has no default,
  // so a compiler can warn about an unhandled enumerator.
  co_return std::unexpected(no_file());
}

} // namespace

// A quarter of the time left, in whole seconds but at least 5: 100 gives 25, 12 gives 3 and so 5,
// and a negative number gives 5.
std::chrono::seconds delayed_wait(std::int64_t time_left) {
  return std::chrono::seconds(std::max<std::int64_t>(5, std::max<std::int64_t>(time_left, 0) / 4));
}

std::optional<std::string> service_file_name(std::string_view name) {
  std::string_view trimmed = text::trim(name);
  if (trimmed.empty())
    return std::nullopt;
  return naming::safe_file_name(trimmed);
}

Task<download::UnlockResult> unlock_link(const LiveAccount& account, const url::Url& address,
                                         download::UnlockLog note, CancelToken cancel) {
  std::string text = address.serialize();
  // `cancel` is copied, not moved, because it is asked again below.
  auto outcome = co_await by_service(account, std::move(text), std::move(note), cancel);
  // Comes before the outcome is looked at, so a stop wins over both a link that still arrived and
  // an error the stop caused.
  if (cancel.stopped())
    co_return std::unexpected(into_fault(cancelled()));
  if (!outcome)
    co_return std::unexpected(into_fault(outcome.error()));
  co_return std::move(*outcome);
}

} // namespace tov::debrid
