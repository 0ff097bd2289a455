#pragma once
// The download engine's error value: one kind per way a download can fail,
// each with its payload and one English sentence fragment (lower case, no
// final full stop; callers put their own words in front). Copied freely: a
// job's status record keeps a copy of the error that ended it.
//
// Only the kinds the network layer makes, carries or tests are here so far;
// the engine adds its other kinds to `Value`.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/adapter_error.hpp"
#include "engine/refusal.hpp"

namespace tov::download {

// The sentence of NoCertificates; the HTTP and FTP clients' own failures
// carry it too, which is how such a failure is recognised in their texts.
inline constexpr std::string_view k_no_certificates_text =
    "this system has no trusted certificates to check the server with (install the ca-certificates package)";

// The kind of a network failure.
enum class NetCause { connect, timeout, lost, tls };

// "cannot connect to the server", "the server did not answer in time", ...
std::string_view net_cause_text(NetCause cause);

// "404 Not Found": the code and its standard reason phrase, or
// "<unknown status code>" for a code without one.
std::string status_text(std::uint16_t code);

class EngineError {
public:
  // The server answered with an error status.
  struct Status {
    std::uint16_t code = 0;
    friend bool operator==(const Status&, const Status&) = default;
  };
  // The server is throttling (429, 503); `retry_after` is its Retry-After.
  struct Throttled {
    std::uint16_t code = 0;
    std::optional<std::chrono::nanoseconds> retry_after;
    friend bool operator==(const Throttled&, const Throttled&) = default;
  };
  struct NoSpace {
    std::uint64_t needed = 0;
    std::uint64_t free = 0;
    friend bool operator==(const NoSpace&, const NoSpace&) = default;
  };
  struct TooBigForDrive {
    std::uint64_t size = 0;
    std::string file_system; // as the system reported it
    friend bool operator==(const TooBigForDrive&, const TooBigForDrive&) = default;
  };
  struct Adapter {
    net::AdapterError error;
    friend bool operator==(const Adapter&, const Adapter&) = default;
  };
  // A connection failed; `cause` is already cleaned (io_error_text), may be empty.
  struct Net {
    NetCause kind = NetCause::connect;
    std::string cause;
    friend bool operator==(const Net&, const Net&) = default;
  };
  // A site or service will not give the file.
  struct Refused {
    Refusal refusal;
    friend bool operator==(const Refused&, const Refused&) = default;
  };
  // The computer has no trusted root certificate to check a server with.
  struct NoCertificates {
    friend bool operator==(const NoCertificates&, const NoCertificates&) = default;
  };

  using Value =
      std::variant<Status, Throttled, NoSpace, TooBigForDrive, Adapter, Net, Refused, NoCertificates>;

  template <class Kind>
  requires std::is_constructible_v<Value, Kind&&> &&
      (!std::is_same_v<std::remove_cvref_t<Kind>, EngineError>)EngineError(Kind&& kind)
      : value_(std::forward<Kind>(kind)) {} // NOLINT: implicit by design

  const Value& value() const { return value_; }
  template <class Kind> const Kind* get_if() const { return std::get_if<Kind>(&value_); }
  template <class Kind> bool is() const { return std::holds_alternative<Kind>(value_); }

  // The sentence fragment of this error.
  std::string message() const;

  friend bool operator==(const EngineError&, const EngineError&) = default;

private:
  Value value_;
};

inline std::string error_text(const EngineError& error) {
  return error.message();
}

} // namespace tov::download
