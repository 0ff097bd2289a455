/*
 * Turns a download failure into an English fragment for the user and decides whether another
 * attempt makes sense. EngineError::message visits the stored variant and picks one text per kind,
 * handing HTTP failures, refusals and service faults to the free text functions above it. The
 * retry decision reads only kinds, codes, stages and flags, never the texts, so wording can change
 * without changing retries. is_transient asks is_permanent first, and both can say no to the same
 * error, so they are not opposites. Nothing here keeps mutable shared state; HTTP and Io payloads
 * sit behind pointers to const that copies of an error share.
 */
#include "engine/core/engine_error.hpp"

#include <cstring>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "engine/core/disk.hpp"
#include "engine/core/net_error.hpp"

namespace tov::download {
namespace {

// The standard reason phrases.
std::string_view reason_phrase(std::uint16_t code) {
  struct Phrase {
    std::uint16_t code;
    std::string_view text;
  };
  // Static storage matters here: the views handed back by the function outlive the call. The
  // search below is linear and takes the first match, so the order of rows is free but a code
  // should appear once.
  static constexpr Phrase k_phrases[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  for (const auto& p : k_phrases)
    if (p.code == code)
      return p.text;
  // Reached for any code without a row, 306 or 599 for instance, so callers always get printable
  // text.
  return "<unknown status code>";
}

} // namespace

std::string_view net_kind_text(NetKind kind) {
  switch (kind) {
  case NetKind::connect:
    return "cannot connect to the server";
  case NetKind::timeout:
    return "the server did not answer in time";
  case NetKind::lost:
    return "the connection was lost while receiving data";
  case NetKind::tls:
    return "the secure connection failed";
  case NetKind::data_connect:
    return "the data connection could not be opened";
  }
  // The switch names each enumerator and has no default; this return only serves a value outside
  // the enumeration.
  return "network error";
}

std::string status_text(std::uint16_t code) {
  // Pads to three digits, so 404 gives "404 Not Found" and a malformed 7 gives "007 <unknown
  // status code>".
  return fmt::format("{:03} {}", code, reason_phrase(code));
}

std::string path_text(const std::filesystem::path& path) {
  // Linux file names are plain bytes and need not be UTF-8, so each path put into a message goes
  // through here before it is joined to other text.
  return utf8::sanitized(path.native());
}

std::string unreachable_proxy_text(std::string_view place) {
  return fmt::format("cannot connect to the proxy {}", place);
}

// Picks a class text, then adds the innermost cause in brackets. With timed_out set and a last
// cause of "Connection timed out (os error 110)", the result is "the server did not answer in time
// (Connection timed out)". The tests run from most to least specific: an unreachable proxy wins
// over the flags, and the flags win over the stage. A failure in build, send or other with no flag
// set stays "network error".
std::string http_failure_text(const HttpFailure& failure) {
  std::string_view klass = "network error";
  // klass may become a view into this string, so it has to live until the function returns;
  // building it inside the branch would leave klass dangling.
  const std::string proxy = failure.proxy ? unreachable_proxy_text(*failure.proxy) : std::string();
  if (failure.proxy)
    klass = proxy;
  else if (failure.timed_out)
    klass = "the server did not answer in time";
  else if (failure.connect_failed)
    klass = "cannot connect to the server";
  else if (failure.stage == HttpFailure::Stage::read_body || failure.stage == HttpFailure::Stage::decode_body)
    klass = "the connection was lost while receiving data";
  else if (failure.stage == HttpFailure::Stage::too_many_redirects)
    klass = "too many redirects";
  else if (failure.stage == HttpFailure::Stage::redirect)
    klass = "the redirect was refused";
  // Also guards the call to back() below, which needs a non-empty list.
  if (failure.causes.empty())
    return std::string(klass);
  // An address in the cause may carry sign-ins or tokens: only its server
  // is told. A cause that only repeats the class says nothing more.
  std::string cause = net::with_addresses_cut(io_error_text(failure.causes.back()));
  // The cause can be empty after cleaning, which would otherwise print as "()".
  if (cause.empty() || cause == klass)
    return std::string(klass);
  return fmt::format("{} ({})", klass, cause);
}

// Most of these are phrased to follow the service's name, which refusal_text puts in front with a
// colon; "it" then refers to that service. Only unsafe_name and other use fault.text.
std::string service_fault_text(const ServiceFault& fault) {
  using K = ServiceFault::Kind;
  switch (fault.kind) {
  case K::sign_in:
    return "sign in again";
  case K::needs_approval:
    return "allow this device first (the service sent an email)";
  case K::account_blocked:
    return "the account is locked or not activated";
  case K::not_premium:
    return "this needs a premium account";
  case K::host_down:
    return "the file host can't be reached through it right now";
  case K::limit_reached:
    return "the limit for this file host is used up for now";
  case K::too_many_active:
    return "too many downloads at once";
  case K::ip_refused:
    return "it refuses this connection (a VPN or server address?)";
  case K::file_unavailable:
    return "the file is gone or unavailable on the file host";
  case K::file_refused:
    return "it won't give this file";
  case K::password_needed:
    return "the file is password-protected";
  case K::too_many_requests:
    return "too many requests; slowing down";
  case K::service_down:
    return "it isn't responding";
  case K::torrent_unavailable:
    return "the torrent can't be downloaded (nobody shares it, or its link can't be read)";
  case K::unsafe_name:
    return fmt::format("a file's name can't be written safely: {}", fault.text);
  // The service's own message is passed on unchanged, so an empty one gives an empty result.
  case K::other:
    return fault.text;
  }
  return fault.text;
}

std::string refusal_text(const Refusal& refusal) {
  using K = Refusal::Kind;
  switch (refusal.kind) {
  case K::drive:
    return fmt::format("Google Drive won't give this file now: {}", refusal.message);
  case K::sign_in:
    return "this Google Drive file needs you to sign in: sign in to Google in your browser, then download it "
           "from there";
  case K::no_access:
    return "your Google account has no access to this file, or its owner turned off downloading";
  case K::folder:
    return "this is a Google Drive folder, not a file";
  case K::service:
    // A service_down fault from a service called "Example" reads "Example: it isn't responding".
    return fmt::format("{}: {}", refusal.service, service_fault_text(refusal.fault));
  }
  return {};
}

EngineError EngineError::io(Error error) {
  // The payload becomes const once it is shared, so no copy of the error can change what another
  // copy reports. Building through this helper also keeps the pointer non-null, which message()
  // relies on when it dereferences it.
  return Io{std::make_shared<const Error>(std::move(error))};
}

EngineError EngineError::http(HttpFailure failure) {
  return Http{std::make_shared<const HttpFailure>(std::move(failure))};
}

EngineError::EngineError(const EngineError&) = default;
// Moving an Http or Io error empties its shared pointer while the kind stays, so a moved-from
// error may be assigned to or destroyed but must not be asked for its message or passed to
// is_permanent.
EngineError::EngineError(EngineError&&) noexcept = default;
EngineError& EngineError::operator=(const EngineError&) = default;
EngineError& EngineError::operator=(EngineError&&) noexcept = default;
EngineError::~EngineError() = default;
// Compares the kind first and then the payload; Http and Io compare what their pointers refer to,
// so two errors built separately from equal failures are equal.
bool operator==(const EngineError&, const EngineError&) = default;

std::string EngineError::message() const {
  // One overload per alternative of Value and no catch-all: a kind added to the variant without a
  // text here stops the build at std::visit.
  struct Text {
    std::string operator()(const Http& e) const { return http_failure_text(*e.failure); }
    std::string operator()(const Status& e) const { return "server answered " + status_text(e.code); }
    std::string operator()(const BotCheck&) const { return "the site's bot check refused the download"; }
    std::string operator()(const Throttled& e) const {
      return fmt::format("server busy ({})", status_text(e.code));
    }
    std::string operator()(const BadRange& e) const {
      return fmt::format("server sent an unexpected range: {}", e.sent);
    }
    std::string operator()(const ShortBody&) const {
      return "connection closed before the segment was complete";
    }
    std::string operator()(const FileChanged&) const { return "the file changed on the server"; }
    std::string operator()(const NoRanges&) const { return "the server does not support ranges"; }
    std::string operator()(const BadState& e) const { return fmt::format("cannot resume: {}", e.why); }
    std::string operator()(const Io& e) const {
      // The "(os error N)" form is what io_error_text cuts off again.
      std::string text = e.error->message();
      // Code 0 means there is no errno to show. A message "Permission denied" with code 13 becomes
      // "disk: Permission denied (os error 13)".
      if (e.error->code() != 0)
        text += fmt::format(" (os error {})", e.error->code());
      return "disk: " + text;
    }
    std::string operator()(const NoSpace& e) const {
      std::string text = fmt::format("not enough disk space: {} needed, {} free", disk::human_size(e.needed),
                                     disk::human_size(e.free));
      // Tells why the free figure can be lower than what the system shows. With 1.5 GiB needed, 15
      // MiB free and a 128 MiB margin the text is "not enough disk space: 1.50 GB needed, 15.0 MB
      // free (128 MB are kept free)".
      if (e.margin != 0)
        text += fmt::format(" ({} are kept free)", disk::human_size(e.margin));
      return text;
    }
    std::string operator()(const DiskFull&) const { return "the disk is full"; }
    std::string operator()(const TooBigForDrive& e) const {
      return fmt::format("{} is too big for this {} drive (files up to 4 GB)", disk::human_size(e.size),
                         e.file_system);
    }
    std::string operator()(const Cancelled&) const { return "cancelled"; }
    std::string operator()(const Adapter& e) const { return net::adapter_error_text(e.error); }
    std::string operator()(const InUse& e) const {
      return fmt::format("already being downloaded: {}", path_text(e.path));
    }
    std::string operator()(const InUseElsewhere& e) const {
      return fmt::format("already being downloaded by another process: {}", path_text(e.path));
    }
    std::string operator()(const InTheWay& e) const {
      return fmt::format("something this download did not make is in the way: {}", path_text(e.path));
    }
    std::string operator()(const DestinationUnavailable& e) const {
      std::string why;
      // A file standing in the folder's place is the most exact reason, so it wins over the code.
      // An unknown code (0) is worded as a question, like a vanished drive; anything else, such as
      // EACCES, gets the system's own text.
      if (!e.in_the_way.empty())
        why = fmt::format("{} is a file, not a folder", path_text(e.in_the_way));
      else if (e.code == 0 || disk::is_drive_gone(e.code))
        why = "drive removed or network share offline?";
      else
        why = std::strerror(e.code);
      return fmt::format("the folder {} is not available ({})", path_text(e.folder), why);
    }
    std::string operator()(const DriveGone&) const {
      return "the drive or network share is no longer available";
    }
    std::string operator()(const PathTooLong& e) const {
      // The suffix is told because a name can fit by itself and still fail: with 255 bytes allowed
      // and 9 added, the target's own name may have at most 246. For a whole path it is 4095 less
      // 9, so 4086.
      if (e.limit == PathLimit::name)
        return fmt::format("the path is too long for Linux: {} (a name may have at most {} bytes, and the "
                           "part file adds {} to the file's)",
                           path_text(e.path), disk::k_name_bytes, disk::k_side_suffix_bytes);
      return fmt::format("the path is too long for Linux: {} (a path may have at most {} bytes, and the "
                         "part file adds {})",
                         path_text(e.path), disk::k_path_bytes, disk::k_side_suffix_bytes);
    }
    std::string operator()(const GotWebPage&) const {
      return "the server sent a web page instead of the file (sign-in needed or the link expired?)";
    }
    std::string operator()(const RangesUnavailable&) const {
      return "the server did not send the requested part";
    }
    std::string operator()(const LinkExpired&) const {
      return "the download link has expired (refresh the download address)";
    }
    std::string operator()(const SlowConnection&) const {
      return "much slower than the other connections; reconnecting";
    }
    // The algorithm is a view that the error does not own, so its text must outlive every copy of
    // the error; a string literal does.
    std::string operator()(const ChecksumMismatch& e) const {
      return fmt::format("the file's {} checksum doesn't match (the data is kept; redownload it)",
                         e.algorithm);
    }
    std::string operator()(const FtpReply& e) const {
      return fmt::format("the FTP server answered {} {}", e.code, e.text);
    }
    std::string operator()(const Net& e) const {
      std::string text(net_kind_text(e.kind));
      if (!e.cause.detail.empty())
        text += fmt::format(" ({})", e.cause.detail);
      return text;
    }
    std::string operator()(const Refused& e) const { return refusal_text(e.refusal); }
    std::string operator()(const NoCertificates&) const { return std::string(k_no_certificates_text); }
    std::string operator()(const BadAddress& e) const {
      return fmt::format("the address cannot be used: {}", e.why);
    }
  };
  return std::visit(Text{}, value_);
}

bool is_permanent(const EngineError& error) {
  if (const auto* e = error.get_if<EngineError::Http>()) {
    const HttpFailure& f = *e->failure;
    // Tested before the time-out and connection flags, so a refused certificate or a protocol
    // breach stays permanent even when one of those is set.
    if (f.fault != HttpFailure::Fault::none)
      return true;
    // A request that could not be built, a refused redirect, a body that
    // does not decode: the same every time, unless time ran out first.
    return !f.timed_out && !f.connect_failed &&
           (f.stage == HttpFailure::Stage::build || f.stage == HttpFailure::Stage::redirect ||
            f.stage == HttpFailure::Stage::too_many_redirects || f.stage == HttpFailure::Stage::decode_body);
  }
  // Of the network kinds only a TLS failure is final; the others depend on the state of the
  // network at that moment.
  if (const auto* e = error.get_if<EngineError::Net>())
    return e->kind == NetKind::tls;
  return error.is<EngineError::NoCertificates>() || error.is<EngineError::BadAddress>();
}

bool is_transient(const EngineError& error) {
  // Has to come first: a protocol fault found while reading a body has the stage read_body, which
  // the test below would otherwise count as worth retrying.
  if (is_permanent(error))
    return false;
  if (const auto* e = error.get_if<EngineError::Http>()) {
    const HttpFailure& f = *e->failure;
    // The flags count at any stage, so a redirect that ran out of time is retried while a refused
    // one is not. A failure at stage other with neither flag set is not retried.
    return f.timed_out || f.connect_failed || f.stage == HttpFailure::Stage::send ||
           f.stage == HttpFailure::Stage::read_body;
  }
  if (const auto* e = error.get_if<EngineError::Status>())
    return e->code == 500 || e->code == 502 || e->code == 504;
  if (error.is<EngineError::Throttled>() || error.is<EngineError::ShortBody>())
    return true;
  if (const auto* e = error.get_if<EngineError::FtpReply>())
    return e->code == 421 || e->code == 425 || e->code == 426 || e->code == 450 || e->code == 451;
  if (const auto* e = error.get_if<EngineError::Net>())
    return e->kind != NetKind::tls;
  if (const auto* e = error.get_if<EngineError::Refused>())
    return e->refusal.kind == Refusal::Kind::service && service_retry_delay(e->refusal.fault);
  // Everything else ends here, among them Cancelled, FileChanged and the disk kinds: not
  // transient, yet not permanent by is_permanent either.
  return false;
}

bool service_retry_delay(const ServiceFault& fault) {
  using K = ServiceFault::Kind;
  K k = fault.kind;
  // The result is a yes or no from the kind alone; fault.delay is not read. limit_reached is left
  // out, so a used-up quota is not asked for again.
  return k == K::host_down || k == K::too_many_active || k == K::service_down || k == K::too_many_requests;
}

} // namespace tov::download
