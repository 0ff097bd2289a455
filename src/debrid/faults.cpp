/*
 * Sorts the refusals of three services into the engine's fault kinds. Real-Debrid's answers go by
 * a numeric code first and by the HTTP status when there is none; the codes of AllDebrid and
 * Premiumize are looked up in a table each, through from_table. An unsupported file host becomes
 * HostUnsupported, and what no rule knows becomes other with the best text at hand, so each path
 * ends in some DebridError. No state is kept.
 */
#include "debrid/faults.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include <fmt/format.h>

namespace tov::debrid {
namespace {

using Kind = download::ServiceFault::Kind;

// What is read of a Real-Debrid error body. When error_code is none, fault_for_answer goes by the
// HTTP status.
struct RdError {
  std::string error;
  std::optional<std::int64_t> error_code;
};

// None means only that the number has no kind here: fault_for_answer still tests it for 16 and
// then falls back on the error text.
std::optional<Kind> kind_for_rd_code(std::int64_t code) {
  switch (code) {
  case -1:
  case 25:
    return Kind::service_down;
  case 5:
  case 34:
    return Kind::too_many_requests;
  case 8:
    return Kind::sign_in;
  case 9:
  case 14:
  case 15:
    return Kind::account_blocked;
  case 17:
  case 19:
    return Kind::host_down;
  case 18:
  case 23:
  case 36:
    return Kind::limit_reached;
  case 20:
    return Kind::not_premium;
  case 21:
    return Kind::too_many_active;
  case 22:
    return Kind::ip_refused;
  case 24:
    return Kind::file_unavailable;
  case 28:
  case 35:
    return Kind::file_refused;
  default:
    return std::nullopt;
  }
}

// A code row: the service's code and what it means; none: unsupported host.
struct CodeRow {
  std::string_view code;
  std::optional<Kind> kind;
};

// The match is exact, upper and lower case included. A known code drops the message, as its kind
// has a sentence of its own. An unknown one keeps it, or the code itself when the message is
// empty: "NEW_CODE" with "" gives other with the text "NEW_CODE".
DebridError from_table(std::span<const CodeRow> table, std::string_view code, std::string_view message) {
  auto row = std::find_if(table.begin(), table.end(), [&](const CodeRow& r) { return r.code == code; });
  if (row == table.end())
    return fault(Kind::other, std::string(message.empty() ? code : message));
  if (!row->kind)
    return HostUnsupported{};
  return fault(*row->kind);
}

// Rows may stand in any order, but a code listed twice would count only by its first row. The rows
// with nullopt become HostUnsupported.
constexpr std::array k_alldebrid_codes{
    CodeRow{"AUTH_BAD_AGENT", Kind::sign_in},
    CodeRow{"AUTH_BAD_APIKEY", Kind::sign_in},
    CodeRow{"AUTH_MISSING_AGENT", Kind::sign_in},
    CodeRow{"AUTH_MISSING_APIKEY", Kind::sign_in},
    CodeRow{"AUTH_BLOCKED", Kind::needs_approval},
    CodeRow{"ACCOUNT_INVALID", Kind::account_blocked},
    CodeRow{"AUTH_USER_BANNED", Kind::account_blocked},
    CodeRow{"MUST_BE_PREMIUM", Kind::not_premium},
    CodeRow{"MAGNET_MUST_BE_PREMIUM", Kind::not_premium},
    CodeRow{"FREE_TRIAL_LIMIT_REACHED", Kind::not_premium},
    CodeRow{"LINK_HOST_FULL", Kind::host_down},
    CodeRow{"LINK_HOST_UNAVAILABLE", Kind::host_down},
    CodeRow{"LINK_TEMPORARY_UNAVAILABLE", Kind::host_down},
    CodeRow{"LINK_HOST_LIMIT_REACHED", Kind::limit_reached},
    CodeRow{"MAGNET_TOO_MANY", Kind::limit_reached},
    CodeRow{"LINK_TOO_MANY_DOWNLOADS", Kind::too_many_active},
    CodeRow{"MAGNET_TOO_MANY_ACTIVE", Kind::too_many_active},
    CodeRow{"NO_SERVER", Kind::ip_refused},
    CodeRow{"MAGNET_NO_SERVER", Kind::ip_refused},
    CodeRow{"LINK_DOWN", Kind::file_unavailable},
    CodeRow{"MAGNET_INVALID_ID", Kind::file_unavailable},
    CodeRow{"LINK_PASS_PROTECTED", Kind::password_needed},
    CodeRow{"GENERIC", Kind::service_down},
    CodeRow{"LINK_ERROR", Kind::service_down},
    CodeRow{"MAINTENANCE", Kind::service_down},
    CodeRow{"DELAYED_INVALID_ID", Kind::service_down},
    CodeRow{"LINK_NOT_SUPPORTED", std::nullopt},
    CodeRow{"LINK_HOST_NOT_SUPPORTED", std::nullopt},
};

// The code "service_down" becomes host_down, so the user reads about the file host and not about
// the debrid service; Kind::service_down comes from other codes further down.
constexpr std::array k_premiumize_codes{
    CodeRow{"authentication_failed", Kind::sign_in},
    CodeRow{"permission_denied", Kind::account_blocked},
    CodeRow{"service_down", Kind::host_down},
    CodeRow{"service_limit_reached", Kind::limit_reached},
    CodeRow{"account_limit_reached", Kind::limit_reached},
    CodeRow{"not_found", Kind::file_unavailable},
    CodeRow{"rate_limit_reached", Kind::too_many_requests},
    CodeRow{"unknown_error", Kind::service_down},
    CodeRow{"transient_error", Kind::service_down},
    CodeRow{"link_generation_failed", Kind::service_down},
    CodeRow{"service_unsupported", std::nullopt},
};

} // namespace
} // namespace tov::debrid

// This must stand before json::read<RdError> is first used, and outside tov::debrid, since a
// specialization has to be declared in a namespace enclosing its template. That is why the
// namespace is closed and opened again around it.
template <> struct tov::json::Describe<tov::debrid::RdError> {
  static constexpr std::string_view name = "ErrorBody";
  static constexpr auto fields = std::tuple{
      json::field("error", &tov::debrid::RdError::error).or_default(),
      json::field("error_code", &tov::debrid::RdError::error_code),
  };
};

namespace tov::debrid {

// The delay stays none; too_many_requests fills it in afterwards.
download::ServiceFault fault(download::ServiceFault::Kind kind, std::string text) {
  return download::ServiceFault{kind, std::nullopt, std::move(text)};
}

// Without a count the delay stays none, which note_slow_down takes as a minute.
download::ServiceFault too_many_requests(std::optional<std::uint64_t> seconds) {
  download::ServiceFault made = fault(Kind::too_many_requests);
  if (seconds)
    made.delay = std::chrono::seconds(*seconds);
  return made;
}

// The same broken body reads differently by status: with 502 it is service_down, with 200 it is
// other with k_unreadable.
DebridError unreadable(std::uint16_t status) {
  if (status >= 500)
    return fault(Kind::service_down);
  return fault(Kind::other, std::string(k_unreadable));
}

download::ServiceFault into_fault(const DebridError& error) {
  if (const auto* kept = std::get_if<download::ServiceFault>(&error))
    return *kept;
  return fault(Kind::other, "this file host isn't supported");
}

// False for HostUnsupported, whatever the kind asked for.
bool is_fault(const DebridError& error, download::ServiceFault::Kind kind) {
  const auto* kept = std::get_if<download::ServiceFault>(&error);
  return kept && kept->kind == kind;
}

namespace realdebrid {

DebridError fault_for_answer(const Answer& answer) {
  auto body = json::read<RdError>(answer.body);
  // A numeric code outranks the HTTP status: status 503 with code 21 is too_many_active, not
  // file_unavailable. The status decides only when the body can't be read or has no code.
  if (body && body->error_code) {
    if (auto kind = kind_for_rd_code(*body->error_code)) {
      // The one kind here that carries a delay, so it takes the answer's Retry-After along.
      if (*kind == Kind::too_many_requests)
        return too_many_requests(answer.retry_after);
      return fault(*kind);
    }
    // 16 has no Kind, as it means HostUnsupported, so it is tested apart. Other unknown codes go
    // on to the text below without a look at the status: status 401 with code 99 and error "x"
    // gives other "x".
    if (*body->error_code == 16)
      return HostUnsupported{};
  } else {
    switch (answer.status) {
    case 401:
      return fault(Kind::sign_in);
    case 403:
      return fault(Kind::account_blocked);
    case 429:
      return too_many_requests(answer.retry_after);
    case 503:
      return fault(Kind::file_unavailable);
    default:
      // 503 is taken above, so 500 or 502 ends here, while 404 leaves the switch for the text
      // below.
      if (answer.status >= 500)
        return fault(Kind::service_down);
    }
  }
  if (body && !body->error.empty())
    return fault(Kind::other, body->error);
  // The last resort: status 404 with an unreadable body gives "HTTP 404".
  return fault(Kind::other, fmt::format("HTTP {}", answer.status));
}

} // namespace realdebrid

namespace alldebrid {
DebridError fault_for_code(std::string_view code, std::string_view message) {
  return from_table(k_alldebrid_codes, code, message);
}
} // namespace alldebrid

namespace premiumize {
DebridError fault_for_code(std::string_view code, std::string_view message) {
  return from_table(k_premiumize_codes, code, message);
}
} // namespace premiumize

} // namespace tov::debrid
