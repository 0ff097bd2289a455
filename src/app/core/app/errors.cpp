/*
 * Turns failures of the engine, torrents, HTTP and network adapters into the sentences the user
 * reads. user_message visits the error's variant with UserText, which words the simple kinds
 * itself and passes HTTP, adapter and refusal errors to their own functions. The English sentence
 * is what gets looked up for translation, and values are put in by placeholder name afterwards.
 * System texts go through clean_os_text before they are placed in a sentence.
 */
#include "app/core/app/errors.hpp"

#include <cstring>

#include <fmt/format.h>

#include "app/model/amount_text.hpp"
#include "base/white_space.hpp"
#include "debrid/fault_text.hpp"
#include "engine/core/disk.hpp"
#include "engine/http/http_error.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::errors {
namespace {

using download::EngineError;

// Keeps a path, status or name reading left to right as one unit, so that a right-to-left
// translation around it does not reorder its parts.
std::string isolated(std::string_view value) {
  return i18n::isolate_bidi(i18n::left_to_right_isolate, value);
}

// The sentence is looked up with its placeholders still in it, then filled. Changing a literal
// therefore changes what is looked up, and each name in braces has to match a name in `args`.
std::string fill(std::string_view english, std::initializer_list<i18n::NamedArg> args) {
  return i18n::format_named(i18n::tr(english), args);
}

std::string plain(std::string_view english) {
  return std::string(i18n::tr(english));
}

// "{problem} ({cause})", or the problem alone when the cause is empty.
std::string with_cause(std::string_view problem, std::string_view cause) {
  if (cause.empty())
    return std::string(problem);
  // Only the pattern is translated here, so `problem` must arrive already translated.
  return fill("{problem} ({cause})", {{"problem", problem}, {"cause", cause}});
}

// The result is still English; the caller translates it.
std::string_view net_sentence(download::NetKind kind) {
  switch (kind) {
  case download::NetKind::connect:
    return "cannot connect to the server";
  case download::NetKind::timeout:
    return "the server did not answer in time";
  case download::NetKind::lost:
    return "the connection was lost while receiving data";
  case download::NetKind::tls:
    return "the secure connection failed";
  case download::NetKind::data_connect:
    return "the data connection could not be opened";
  }
  // Reached for a value outside the listed kinds, which then reads like a failed connect.
  return "cannot connect to the server";
}

// Only the drive and service kinds carry details of their own; the other kinds are fixed
// sentences.
std::string refusal_message(const download::Refusal& refusal) {
  using Kind = download::Refusal::Kind;
  switch (refusal.kind) {
  case Kind::drive:
    return fill(
        "Google Drive won't give this file now: {message} (signing in to Google in your browser often "
        "helps; otherwise, try again later)",
        {{"message", isolated(refusal.message)}});
  case Kind::sign_in:
    return plain(
        "this Google Drive file needs you to sign in: sign in to Google in your browser, then download "
        "it from there");
  case Kind::no_access:
    return plain("your Google account has no access to this file, or its owner turned off downloading");
  case Kind::folder:
    return plain("this is a Google Drive folder, not a file");
  case Kind::service:
    return service_message(refusal.service, refusal.fault);
  }
  // The switch has no default, which lets a compiler warn about a kind that was left out; a value
  // outside the list ends here.
  return plain("this is a Google Drive folder, not a file");
}

// One overload for each kind of engine error. std::visit compiles only if every alternative can be
// called, so a new kind in EngineError needs its sentence here.
struct UserText {
  std::string operator()(const EngineError::Http& e) const { return http_message(*e.failure); }
  std::string operator()(const EngineError::Status& e) const {
    return fill("the server answered {status}", {{"status", isolated(download::status_text(e.code))}});
  }
  std::string operator()(const EngineError::BotCheck&) const {
    return plain("this site lets only browsers through; Alt+click the link");
  }
  std::string operator()(const EngineError::Throttled& e) const {
    return fill("the server is busy ({status}); try again later",
                {{"status", isolated(download::status_text(e.code))}});
  }
  std::string operator()(const EngineError::BadRange& e) const {
    return fill("the server sent an unexpected part of the file ({detail})", {{"detail", isolated(e.sent)}});
  }
  std::string operator()(const EngineError::ShortBody&) const {
    return plain("the connection closed before the part was complete");
  }
  std::string operator()(const EngineError::FileChanged&) const {
    return plain("the file changed on the server");
  }
  std::string operator()(const EngineError::NoRanges&) const {
    return plain("the server can't send parts of the file, so it can't be resumed");
  }
  std::string operator()(const EngineError::BadState& e) const {
    return fill("cannot resume: {detail}", {{"detail", isolated(e.why)}});
  }
  std::string operator()(const EngineError::Io& e) const {
    // The system's text loses its error number and final full stop first, because it becomes the
    // tail of a longer sentence.
    return fill("disk error: {error}", {{"error", clean_os_text(e.error->message())}});
  }
  std::string operator()(const EngineError::NoSpace& e) const {
    // With no margin the reserve is not mentioned. With one, it explains a refusal where `free`
    // looks larger than `needed`: 5 GB needed, 6 GB free and 2 GB kept free.
    if (e.margin == 0)
      return fill("not enough disk space: {needed} needed, {free} free",
                  {{"needed", model::format_size(e.needed)}, {"free", model::format_size(e.free)}});
    return fill("not enough disk space: {needed} needed, {free} free ({margin} are kept free)",
                {{"needed", model::format_size(e.needed)},
                 {"free", model::format_size(e.free)},
                 {"margin", model::format_size(e.margin)}});
  }
  std::string operator()(const EngineError::DiskFull&) const { return plain("the disk is full"); }
  std::string operator()(const EngineError::TooBigForDrive& e) const {
    return fill("{size} is too big for this {file_system} drive (files up to 4 GB)",
                {{"size", model::format_size(e.size)}, {"file_system", isolated(e.file_system)}});
  }
  std::string operator()(const EngineError::Cancelled&) const { return plain("cancelled"); }
  std::string operator()(const EngineError::Adapter& e) const { return adapter_message(e.error); }
  std::string operator()(const EngineError::InUse& e) const {
    return fill("already being downloaded: {path}", {{"path", isolated(download::path_text(e.path))}});
  }
  // The next two kinds are this engine's own (another process holds the
  // part file; a foreign file stands at a name the download needs); their
  // engine sentences already name the path.
  std::string operator()(const EngineError::InUseElsewhere& e) const { return EngineError(e).message(); }
  std::string operator()(const EngineError::InTheWay& e) const { return EngineError(e).message(); }
  // Why as the engine tells it: a file in the way, a drive gone, or the
  // system's own reason (a folder no one may write in is no removed drive).
  std::string operator()(const EngineError::DestinationUnavailable& e) const {
    const std::string folder = isolated(download::path_text(e.folder));
    // Tested first: a file standing where the folder should be is the most exact reason, whatever
    // the code says.
    if (!e.in_the_way.empty())
      return fill("the folder {path} is not available ({file} is a file, not a folder)",
                  {{"path", folder}, {"file", isolated(download::path_text(e.in_the_way))}});
    // Code 0 means there is no system reason to quote, so it shares the general sentence with the
    // codes that mean a vanished drive.
    if (e.code == 0 || disk::is_drive_gone(e.code))
      return fill("the folder {path} is not available (drive removed or network share offline?)",
                  {{"path", folder}});
    // Any other code is quoted in the system's words, such as "Permission denied". The text of
    // strerror may be overwritten by a later call, so it is copied into a string at once.
    return fill("the folder {path} is not available ({error})",
                {{"path", folder}, {"error", clean_os_text(std::strerror(e.code))}});
  }
  std::string operator()(const EngineError::DriveGone&) const {
    return plain("the drive or network share is no longer available");
  }
  std::string operator()(const EngineError::PathTooLong& e) const {
    return fill("the path is too long for Windows: {path}",
                {{"path", isolated(download::path_text(e.path))}});
  }
  std::string operator()(const EngineError::GotWebPage&) const {
    return plain("the server sent a web page instead of the file (sign-in needed or the link expired?)");
  }
  std::string operator()(const EngineError::RangesUnavailable&) const {
    return plain("the server did not send the requested part");
  }
  std::string operator()(const EngineError::LinkExpired&) const {
    return plain("the download link has expired (refresh the download address)");
  }
  std::string operator()(const EngineError::SlowConnection&) const {
    return plain("much slower than the other connections; reconnecting");
  }
  std::string operator()(const EngineError::ChecksumMismatch& e) const {
    return fill("the file's {algorithm} checksum doesn't match (the data is kept; redownload it)",
                {{"algorithm", isolated(e.algorithm)}});
  }
  std::string operator()(const EngineError::FtpReply& e) const {
    return fill("the FTP server answered {code} {reply}",
                {{"code", isolated(fmt::format("{}", e.code))}, {"reply", isolated(e.text)}});
  }
  // net_sentence gives English, so it is translated here before with_cause joins it to the cause.
  // An empty detail leaves the sentence alone, without brackets.
  std::string operator()(const EngineError::Net& e) const {
    // Unlike the HTTP client's causes, an address in this cause is kept.
    return with_cause(i18n::tr(net_sentence(e.kind)), clean_os_text(e.cause.detail));
  }
  std::string operator()(const EngineError::Refused& e) const { return refusal_message(e.refusal); }
  std::string operator()(const EngineError::NoCertificates&) const {
    return plain("this computer has no certificates to check the server with: install the ca-certificates "
                 "package, then try again");
  }
  std::string operator()(const EngineError::BadAddress& e) const { return EngineError(e).message(); }
};

} // namespace

// Makes a system message fit inside a sentence. "Access is denied. (os error 5)" first loses the
// bracketed number, then surrounding white space, then the full stop, and becomes "Access is
// denied". The number has to go first, since the full stop stands before it.
std::string clean_os_text(std::string_view text) {
  constexpr std::string_view marker = " (os error ";
  if (text.ends_with(')')) {
    // The last marker is taken, so an earlier one quoted inside the message stays. Text that ends
    // in another bracket is left whole.
    if (auto at = text.rfind(marker); at != std::string_view::npos)
      text = text.substr(0, at);
  }
  text = text::trim(text);
  // A loop, so an ellipsis goes too; a text of nothing but full stops comes out empty, and
  // with_cause then leaves out the brackets.
  while (text.ends_with('.'))
    text.remove_suffix(1);
  return std::string(text);
}

std::string user_message(const download::EngineError& error) {
  return std::visit(UserText{}, error.value());
}

std::string torrent_message(const torrent::TorrentError& error) {
  using Kind = torrent::TorrentErrorKind;
  switch (error.kind()) {
  case Kind::not_a_torrent:
    return plain("this is not a magnet link or a .torrent file");
  case Kind::unsafe_name:
    return fill("this torrent has a file name that isn't safe to write, so it wasn't added: {name}",
                {{"name", isolated(error.path())}});
  case Kind::no_metadata:
    return plain("no peer sent the torrent's file list in time");
  case Kind::not_in_list:
    return plain("this torrent is not in the list");
  // This kind has no sentence here: it leaves the switch and the error's own message is returned
  // as it is.
  case Kind::message:
    break;
  }
  return error.message();
}

std::string http_message(const download::HttpFailure& failure) {
  using Stage = download::HttpFailure::Stage;
  // Stays for a failure that matches none of the tests below, such as stage `other` with neither
  // flag set.
  std::string_view problem = "network error";
  // Comes before the other tests, so a proxy that timed out is still reported as a proxy problem,
  // by name. The causes are checked for emptiness before back(), which needs at least one element.
  if (failure.proxy) {
    std::string proxy = fill("cannot connect to the proxy {proxy}", {{"proxy", isolated(*failure.proxy)}});
    if (failure.causes.empty())
      return proxy;
    return with_cause(proxy, net::with_addresses_cut(clean_os_text(failure.causes.back())));
  }
  // The first match wins: a connection attempt that ran out of time, with both flags set, reads as
  // a server that did not answer. The flags also outrank the stage.
  if (failure.timed_out)
    problem = "the server did not answer in time";
  else if (failure.connect_failed)
    problem = "cannot connect to the server";
  else if (failure.stage == Stage::read_body || failure.stage == Stage::decode_body)
    problem = "the connection was lost while receiving data";
  else if (failure.stage == Stage::too_many_redirects)
    problem = "too many redirects";
  else if (failure.stage == Stage::redirect)
    problem = "the redirect was refused";
  // Translated once here for all the branches above, which hold plain English.
  problem = i18n::tr(problem);
  if (failure.causes.empty())
    return std::string(problem);
  // The client's causes often quote an address: only its server is told.
  return with_cause(problem, net::with_addresses_cut(clean_os_text(failure.causes.back())));
}

// Copies the client's error into an HttpFailure, so both overloads share one set of sentences and
// one order of tests.
std::string http_message(const http::HttpError& error) {
  using Stage = download::HttpFailure::Stage;
  download::HttpFailure failure;
  failure.timed_out = error.is_timeout();
  failure.connect_failed = error.is_connect();
  // The first test that holds decides. The redirect limit is asked about before is_redirect, so
  // that it keeps its own sentence even if the error counts as a redirect error as well.
  failure.stage = error.is_body()                                           ? Stage::read_body
                  : error.is_decode()                                       ? Stage::decode_body
                  : error.kind() == http::HttpErrorKind::too_many_redirects ? Stage::too_many_redirects
                  : error.is_redirect()                                     ? Stage::redirect
                                                                            : Stage::other;
  failure.causes = error.causes();
  failure.proxy = error.proxy();
  return http_message(failure);
}

std::string adapter_message(const net::AdapterError& error) {
  using E = net::AdapterError;
  // Like UserText, this needs an overload for every alternative of the adapter error, or the visit
  // below does not compile.
  struct Text {
    std::string operator()(const E::Down& e) const {
      return fill("the network adapter {adapter} is not connected", {{"adapter", e.label}});
    }
    std::string operator()(const E::Family& e) const {
      return fill("{ip} can't be reached through {adapter}: it has no address of that kind (IPv4 or IPv6)",
                  {{"ip", isolated(net::ip_text(e.ip))}, {"adapter", e.label}});
    }
    std::string operator()(const E::Unbound& e) const {
      return fill(
          "a server on this computer sent the download elsewhere, which would not go through {adapter}",
          {{"adapter", e.label}});
    }
    std::string operator()(const E::NotSupported& e) const {
      return fill("{what} can't go through a chosen network adapter ({adapter}) yet",
                  {{"what", isolated(e.what)}, {"adapter", e.label}});
    }
  };
  return std::visit(Text{}, error.value);
}

// Shared by refusal_message and outside callers, so a service's fault reads the same by either
// way.
std::string service_message(std::string_view service, const download::ServiceFault& fault) {
  return debrid::fault_sentence(service, fault);
}

} // namespace tov::errors
