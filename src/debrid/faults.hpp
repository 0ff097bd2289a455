#pragma once
// How each debrid service says "no", turned into the engine's fault
// vocabulary: Real-Debrid's HTTP status and numeric code, AllDebrid's answer
// envelope with its upper-case code, Premiumize's status answer with its
// lower-case code. The tables are fixed.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/json_record.hpp"
#include "engine/core/engine_error.hpp"

namespace tov::debrid {

// The service does not handle this file host.
struct HostUnsupported {
  friend bool operator==(const HostUnsupported&, const HostUnsupported&) = default;
};

// The failure of every debrid operation.
using DebridError = std::variant<download::ServiceFault, HostUnsupported>;

// A service's whole answer.
struct Answer {
  std::string body;
  std::uint16_t status = 0;
  std::optional<std::uint64_t> retry_after; // seconds, at most an hour
};

inline constexpr std::string_view k_unreadable = "an answer TOV can't read";

download::ServiceFault fault(download::ServiceFault::Kind kind, std::string text = {});
download::ServiceFault too_many_requests(std::optional<std::uint64_t> seconds);
// "an answer TOV can't read" below status 500, it isn't responding from 500 up.
DebridError unreadable(std::uint16_t status);

// HostUnsupported becomes Other "this file host isn't supported".
download::ServiceFault into_fault(const DebridError& error);
bool is_fault(const DebridError& error, download::ServiceFault::Kind kind);

namespace realdebrid {
// For an answer whose status is outside 200-299.
DebridError fault_for_answer(const Answer& answer);
} // namespace realdebrid

namespace alldebrid {
DebridError fault_for_code(std::string_view code, std::string_view message);
} // namespace alldebrid

namespace premiumize {
DebridError fault_for_code(std::string_view code, std::string_view message);
} // namespace premiumize

// AllDebrid: {"status", "data", "error"}.
struct AdErrorBody {
  std::string code;
  std::string message;
};
template <class T> struct Envelope {
  std::string status;
  std::optional<T> data;
  std::optional<AdErrorBody> error;
};

// Premiumize: {"status", "message", "code"}.
struct PmStatus {
  std::string status;
  std::string message;
  std::string code;
};

namespace alldebrid {
// The data record of an AllDebrid answer, or its fault.
template <class T> std::expected<T, DebridError> check_answer(const Answer& answer) {
  if (answer.status == 503 || answer.status == 429)
    return std::unexpected(too_many_requests(answer.retry_after));
  auto envelope = json::read<Envelope<T>>(answer.body);
  if (!envelope)
    return std::unexpected(unreadable(answer.status));
  if (envelope->status == "success" && envelope->data)
    return std::move(*envelope->data);
  if (envelope->error)
    return std::unexpected(fault_for_code(envelope->error->code, envelope->error->message));
  return std::unexpected(fault(download::ServiceFault::Kind::service_down));
}

} // namespace alldebrid

namespace premiumize {
// The data record read from a Premiumize answer whose status says success.
template <class T> std::expected<T, DebridError> decode_answer(const Answer& answer) {
  if (answer.status == 429)
    return std::unexpected(too_many_requests(answer.retry_after));
  auto status = json::read<PmStatus>(answer.body);
  if (!status)
    return std::unexpected(unreadable(answer.status));
  if (status->status != "success")
    return std::unexpected(fault_for_code(status->code, status->message));
  auto data = json::read<T>(answer.body);
  if (!data)
    return std::unexpected(fault(download::ServiceFault::Kind::other, std::string(k_unreadable)));
  return std::move(*data);
}

} // namespace premiumize

// A Real-Debrid answer of 200-299 read as T; other statuses mapped.
template <class T> std::expected<T, DebridError> realdebrid_check(const Answer& answer) {
  if (answer.status < 200 || answer.status > 299)
    return std::unexpected(realdebrid::fault_for_answer(answer));
  auto data = json::read<T>(answer.body);
  if (!data)
    return std::unexpected(fault(download::ServiceFault::Kind::other, std::string(k_unreadable)));
  return std::move(*data);
}

} // namespace tov::debrid

template <> struct tov::json::Describe<tov::debrid::AdErrorBody> {
  static constexpr std::string_view name = "ErrorBody";
  static constexpr auto fields = std::tuple{
      json::field("code", &tov::debrid::AdErrorBody::code).or_default(),
      json::field("message", &tov::debrid::AdErrorBody::message).or_default(),
  };
};
template <class T> struct tov::json::Describe<tov::debrid::Envelope<T>> {
  static constexpr std::string_view name = "Envelope";
  static constexpr auto fields = std::tuple{
      json::field("status", &tov::debrid::Envelope<T>::status),
      json::field("data", &tov::debrid::Envelope<T>::data),
      json::field("error", &tov::debrid::Envelope<T>::error),
  };
};
template <> struct tov::json::Describe<tov::debrid::PmStatus> {
  static constexpr std::string_view name = "Status";
  static constexpr auto fields = std::tuple{
      json::field("status", &tov::debrid::PmStatus::status),
      json::field("message", &tov::debrid::PmStatus::message).or_default(),
      json::field("code", &tov::debrid::PmStatus::code).or_default(),
  };
};
