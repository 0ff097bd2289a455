#pragma once
// The download engine's error value: one kind per way a download can fail,
// each with its payload and one English sentence fragment (lower case, no
// final full stop; callers put their own words in front). Copied freely: a
// job's status record keeps a copy of the error that ended it.
//
// Whether a failure is worth another attempt is decided here, from the kind
// alone (is_transient, is_permanent).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "engine/core/adapter_error.hpp"
#include "engine/core/net_cause.hpp"

namespace tov::download {

// The sentence of NoCertificates.
inline constexpr std::string_view k_no_certificates_text = net::k_no_roots_text;

// Which of Linux's limits a path breaks: the bytes of the whole path
// (PATH_MAX) or of one name in it (NAME_MAX).
enum class PathLimit { path, name };

// The kind of a network failure: what the engine was doing when it failed.
// `data_connect`: an FTP server's data connection could not be opened.
enum class NetKind { connect, timeout, lost, tls, data_connect };

// "cannot connect to the server", "the server did not answer in time", ...
std::string_view net_kind_text(NetKind kind);

// "404 Not Found": the code and its standard reason phrase, or
// "<unknown status code>" for a code without one.
std::string status_text(std::uint16_t code);

// What the HTTP client tells of one of its failures: the six answers the
// engine needs and the chain of causes, first to innermost. The client fills
// it; the engine only reads it.
// "cannot connect to the proxy http://host:port": the class text of a
// failure to reach the proxy a request goes through.
std::string unreachable_proxy_text(std::string_view place);

struct HttpFailure {
  // `redirect` is a redirect the client's rules refused; `too_many_redirects`
  // the hop limit.
  enum class Stage { build, send, read_body, decode_body, redirect, too_many_redirects, other };
  // What no new attempt mends, whatever the stage: the server's certificate
  // was refused, or its answer broke HTTP's rules.
  enum class Fault { none, certificate, protocol };
  bool timed_out = false;
  bool connect_failed = false;
  Stage stage = Stage::other;
  std::string text;                // the failure's own text
  std::vector<std::string> causes; // underlying causes' own texts, first to innermost
  Fault fault = Fault::none;
  net::NetCause cause{}; // the library's code (its text is the innermost of `causes`)
  // The proxy that could not be reached ("http://host:port"); none when the
  // failure is the server's.
  std::optional<std::string> proxy{};

  friend bool operator==(const HttpFailure&, const HttpFailure&) = default;
};

// Why a debrid service refused; `delay` only for too_many_requests, `text`
// only for unsafe_name (the file's name) and other (the service's message).
struct ServiceFault {
  enum class Kind {
    sign_in,
    needs_approval,
    account_blocked,
    not_premium,
    host_down,
    limit_reached,
    too_many_active,
    ip_refused,
    file_unavailable,
    file_refused,
    password_needed,
    too_many_requests,
    service_down,
    torrent_unavailable,
    unsafe_name,
    other,
  };
  Kind kind = Kind::other;
  std::optional<std::chrono::nanoseconds> delay;
  std::string text;

  friend bool operator==(const ServiceFault&, const ServiceFault&) = default;
};

// Why a site or service will not give the file. `message` only for drive;
// `service` and `fault` only for service.
struct Refusal {
  enum class Kind { drive, sign_in, no_access, folder, service };
  Kind kind = Kind::drive;
  std::string message;
  std::string service;
  ServiceFault fault;

  friend bool operator==(const Refusal&, const Refusal&) = default;
};

std::string service_fault_text(const ServiceFault& fault);
std::string refusal_text(const Refusal& refusal);

class EngineError {
public:
  struct Http {
    std::shared_ptr<const HttpFailure> failure; // never null
    friend bool operator==(const Http& a, const Http& b) {
      return a.failure == b.failure || (a.failure && b.failure && *a.failure == *b.failure);
    }
  };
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
  // The site answered with a bot check (a Cloudflare challenge).
  struct BotCheck {
    friend bool operator==(const BotCheck&, const BotCheck&) = default;
  };
  // A Content-Range other than the one asked for; `sent` is what came.
  struct BadRange {
    std::string sent;
    friend bool operator==(const BadRange&, const BadRange&) = default;
  };
  struct ShortBody {
    friend bool operator==(const ShortBody&, const ShortBody&) = default;
  };
  struct FileChanged {
    friend bool operator==(const FileChanged&, const FileChanged&) = default;
  };
  struct NoRanges {
    friend bool operator==(const NoRanges&, const NoRanges&) = default;
  };
  // A stored download cannot be resumed; `why` says what is wrong.
  struct BadState {
    std::string why;
    friend bool operator==(const BadState&, const BadState&) = default;
  };
  // A file-system failure that none of the disk kinds below describes.
  struct Io {
    std::shared_ptr<const Error> error; // never null
    friend bool operator==(const Io& a, const Io& b) {
      return a.error == b.error || (a.error && b.error && *a.error == *b.error);
    }
  };
  // `needed` is the file's size, `free` what the drive has beyond the room
  // that must stay free (0 when it has less than that).
  struct NoSpace {
    std::uint64_t needed = 0;
    std::uint64_t free = 0;   // the drive's free bytes
    std::uint64_t margin = 0; // what is kept free beyond the file
    friend bool operator==(const NoSpace&, const NoSpace&) = default;
  };
  struct DiskFull {
    friend bool operator==(const DiskFull&, const DiskFull&) = default;
  };
  struct TooBigForDrive {
    std::uint64_t size = 0;
    std::string file_system; // as the system reported it
    friend bool operator==(const TooBigForDrive&, const TooBigForDrive&) = default;
  };
  struct Cancelled {
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
  };
  struct Adapter {
    net::AdapterError error;
    friend bool operator==(const Adapter&, const Adapter&) = default;
  };
  // The target is already being written by another running download.
  struct InUse {
    std::filesystem::path path;
    friend bool operator==(const InUse&, const InUse&) = default;
  };
  // Another process works on the download of this target (it holds the
  // part file), or did while this one looked.
  struct InUseElsewhere {
    std::filesystem::path path;
    friend bool operator==(const InUseElsewhere&, const InUseElsewhere&) = default;
  };
  // Something the download did not make (a link, a foreign file) is at the
  // name of one of its files; it is left as it is.
  struct InTheWay {
    std::filesystem::path path;
    friend bool operator==(const InTheWay&, const InTheWay&) = default;
  };
  // The folder could not be made or used: `code` is the system's errno (0
  // when not known); `in_the_way` a file found where a folder must be.
  struct DestinationUnavailable {
    std::filesystem::path folder;
    int code = 0;
    std::filesystem::path in_the_way = {};
    friend bool operator==(const DestinationUnavailable&, const DestinationUnavailable&) = default;
  };
  struct DriveGone {
    friend bool operator==(const DriveGone&, const DriveGone&) = default;
  };
  struct PathTooLong {
    std::filesystem::path path;
    PathLimit limit = PathLimit::path;
    friend bool operator==(const PathTooLong&, const PathTooLong&) = default;
  };
  struct GotWebPage {
    friend bool operator==(const GotWebPage&, const GotWebPage&) = default;
  };
  struct RangesUnavailable {
    friend bool operator==(const RangesUnavailable&, const RangesUnavailable&) = default;
  };
  struct LinkExpired {
    friend bool operator==(const LinkExpired&, const LinkExpired&) = default;
  };
  struct SlowConnection {
    friend bool operator==(const SlowConnection&, const SlowConnection&) = default;
  };
  // `algorithm` is the checksum's display name ("SHA-256").
  struct ChecksumMismatch {
    std::string_view algorithm;
    friend bool operator==(const ChecksumMismatch&, const ChecksumMismatch&) = default;
  };
  struct FtpReply {
    std::uint32_t code = 0;
    std::string text;
    friend bool operator==(const FtpReply&, const FtpReply&) = default;
  };
  // A connection failed; `cause` is what it came from, its detail already
  // cleaned (io_error_text) and possibly empty.
  struct Net {
    NetKind kind = NetKind::connect;
    net::NetCause cause;
    friend bool operator==(const Net&, const Net&) = default;
  };
  struct Refused {
    Refusal refusal;
    friend bool operator==(const Refused&, const Refused&) = default;
  };
  // The computer has no trusted root certificate to check a server with.
  struct NoCertificates {
    friend bool operator==(const NoCertificates&, const NoCertificates&) = default;
  };
  // The address cannot be asked as written (a control character in an FTP
  // path or sign-in, no server); `why` says what is wrong.
  struct BadAddress {
    std::string why;
    friend bool operator==(const BadAddress&, const BadAddress&) = default;
  };

  using Value =
      std::variant<Http, Status, BotCheck, Throttled, BadRange, ShortBody, FileChanged, NoRanges, BadState,
                   Io, NoSpace, DiskFull, TooBigForDrive, Cancelled, Adapter, InUse, InUseElsewhere, InTheWay,
                   DestinationUnavailable, DriveGone, PathTooLong, GotWebPage, RangesUnavailable, LinkExpired,
                   SlowConnection, ChecksumMismatch, FtpReply, Net, Refused, NoCertificates, BadAddress>;

  // An Io error from a low-level one; the helpers for the two kinds whose
  // payloads are shared.
  static EngineError io(Error error);
  static EngineError http(HttpFailure failure);

  template <class Kind>
  requires std::is_constructible_v<Value, Kind&&> &&
      (!std::is_same_v<std::remove_cvref_t<Kind>, EngineError>)EngineError(Kind&& kind)
      : value_(std::forward<Kind>(kind)) {} // NOLINT: implicit by design
  // Out of line, with the comparison: each is a visit over the kinds,
  // compiled once instead of in every source that holds an error.
  EngineError(const EngineError&);
  EngineError(EngineError&&) noexcept;
  EngineError& operator=(const EngineError&);
  EngineError& operator=(EngineError&&) noexcept;
  ~EngineError();

  const Value& value() const { return value_; }
  template <class Kind> const Kind* get_if() const { return std::get_if<Kind>(&value_); }
  template <class Kind> bool is() const { return std::holds_alternative<Kind>(value_); }

  // The sentence fragment of this error.
  std::string message() const;

  friend bool operator==(const EngineError&, const EngineError&);

private:
  Value value_;
};

inline std::string error_text(const EngineError& error) {
  return error.message();
}

// The class text and cleaned innermost cause of an HTTP client failure:
// "the server did not answer in time (Connection timed out)".
std::string http_failure_text(const HttpFailure& failure);

// Whether another attempt may succeed: time-outs, failed connections, lost
// bodies, 500/502/504, throttling, short bodies, FTP 421/425/426/450/451 and
// the debrid faults that pass. Never for Cancelled, never when is_permanent.
bool is_transient(const EngineError& error);

// Whether no attempt can succeed, so that every retry loop (the first
// request, the FTP connect, the resume's check, each connection worker) ends
// at once: a refused certificate or TLS failure, an answer that breaks the
// protocol, a request that cannot be built or sent as asked, a refused
// redirect, an address that cannot be used, no trusted certificates.
bool is_permanent(const EngineError& error);

// Whether a debrid service's refusal may pass if asked again: the host or the
// service is down, or too many downloads or requests are running.
bool service_retry_delay(const ServiceFault& fault);

// A path as error texts show it: its text, with bytes that are not UTF-8
// shown as U+FFFD.
std::string path_text(const std::filesystem::path& path);

} // namespace tov::download
