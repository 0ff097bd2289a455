/*
 * Asks a fresh session what the server can do and what it knows of the file, and turns the answers
 * into FileFacts or an engine error. The replies pass through plain parsers that need no session.
 * The commands run in exchange() or file_facts() under with_timeout, and engine_outcome() folds
 * the wait's error and the client's error into one. open_and_query() opens the session first and
 * hands it over only once the query has succeeded.
 */
#include "engine/ftp/ftp_features.hpp"

#include <algorithm>

#include "base/co_try.hpp"
#include "base/decimal.hpp"
#include "base/text_case.hpp"
#include "base/wait.hpp"
#include "base/white_space.hpp"
#include "engine/ftp/ftp_control.hpp"
#include "engine/ftp/ftp_url.hpp"

namespace tov::ftp {

namespace {

using download::EngineError;
using download::NetKind;

ClientError lost(std::string message) {
  return ClientError{ClientError::Kind::other, std::move(message), {}};
}

// The text of a single-line reply after its code.
std::string_view reply_value(const Reply& reply) {
  // Cuts the text to its first line, then skips the three digits and the separator: "213
  // 1048576\r\n" gives "1048576". A bare "213" gives an empty view.
  std::string_view text = reply.text;
  if (auto end = text.find('\n'); end != std::string_view::npos)
    text = text.substr(0, end);
  return text::trim_ascii(text.size() > 3 ? text.substr(4) : std::string_view{});
}

// SIZE and MDTM of the target's file; a side the server does not answer
// stays unknown.
Task<std::expected<FileFacts, ClientError>> file_facts(Session& session, const std::string& path) {
  FileFacts facts;
  CO_TRY_ASSIGN(auto size, co_await session.raw("SIZE " + path));
  // Only 213 carries a size and only 550 ends the query. Any other code, such as 500 for an
  // unknown command, leaves the size empty, and MDTM is still asked.
  if (size.code == 213) {
    auto value = decimal::parse(reply_value(size));
    if (!value)
      co_return std::unexpected(lost(std::string(k_invalid_syntax)));
    facts.size = *value;
  } else if (size.code == 550) {
    co_return std::unexpected(ClientError{ClientError::Kind::reply, {}, std::move(size)});
  }

  CO_TRY_ASSIGN(auto mdtm, co_await session.raw("MDTM " + path));
  // A refusal of MDTM, 550 included, just leaves the time unknown; a 213 whose stamp cannot be
  // read does fail.
  if (mdtm.code == 213) {
    auto text = reply_value(mdtm);
    auto stamp = parse_mdtm(text);
    if (!stamp)
      co_return std::unexpected(lost(std::string(k_invalid_syntax)));
    // This may stay empty: a readable stamp outside the kept range counts as unknown, not as an
    // error.
    facts.modified = kept_modified(*stamp);
  }
  co_return facts;
}

Task<std::expected<FileFacts, ClientError>> exchange(Session& session, FtpTarget& target) {
  FeatureMap features;
  // FEAT is optional: a refusal or a failed exchange leaves the map empty, and only a stop ends
  // the query here. A broken connection still shows, because the SIZE that follows fails on it.
  if (auto feat = co_await session.raw("FEAT"); feat && feat->code == 211)
    features = parse_features(feat->text);
  else if (!feat && feat.error().kind == ClientError::Kind::cancelled)
    co_return std::unexpected(std::move(feat).error());

  const bool lists_epsv = std::any_of(features.begin(), features.end(),
                                      [](const auto& f) { return text::ascii_iequals(f.first, "EPSV"); });
  if (lists_epsv && target.passive) {
    // The flag lives in the shared target, beyond this session; set_mode switches only the session
    // at hand.
    target.epsv = true;
    session.set_mode(DataMode::extended_passive);
  }
  CO_TRY_ASSIGN(auto facts, co_await file_facts(session, target.path));
  facts.rest_stream = has_rest_stream(features);
  co_return facts;
}

// The exchange's outcome as the engine's error: a time-out, a stop, or the
// server's answer.
template <class T>
std::expected<T, EngineError>
engine_outcome(std::expected<std::expected<T, ClientError>, WaitError> outcome) {
  // The outer error is the wait's, the inner one the client's. The outer must be checked first,
  // since without a value there is no inner result to look at.
  if (!outcome) {
    if (outcome.error().kind() == WaitErrorKind::timed_out)
      return std::unexpected(EngineError::Net{NetKind::timeout, {}});
    return std::unexpected(EngineError::Cancelled{});
  }
  if (!*outcome)
    return std::unexpected(engine_error(outcome->error(), NetKind::lost));
  return std::move(**outcome);
}

} // namespace

FeatureMap parse_features(std::string_view text) {
  FeatureMap features;
  bool first = true;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (first) {
      first = false;
      continue; // "211-Features:"
    }
    // Tested before the line is trimmed: the leading space of a feature line is what keeps it from
    // being taken for the closing line. " REST STREAM" goes on to become the name "REST" with the
    // parameter "STREAM".
    if (starts_reply_line(line) && !(line.size() > 3 && line[3] == '-'))
      break; // "211 End"
    line = text::trim_ascii(line);
    if (line.empty())
      continue;
    auto space = line.find(' ');
    if (space == std::string_view::npos)
      features.emplace(std::string(line), std::nullopt);
    else
      features.emplace(std::string(line.substr(0, space)),
                       std::string(text::trim_ascii(line.substr(space + 1))));
  }
  return features;
}

bool has_rest_stream(const FeatureMap& features) {
  // Walks the whole map instead of looking the name up, because keys keep the server's spelling
  // and may repeat. A REST without a parameter does not count.
  for (const auto& [name, parameter] : features) {
    if (!text::ascii_iequals(name, "REST") || !parameter)
      continue;
    std::string_view words = *parameter;
    while (!words.empty()) {
      auto start = words.find_first_not_of(" \t");
      if (start == std::string_view::npos)
        break;
      words.remove_prefix(start);
      auto stop = words.find_first_of(" \t");
      if (text::ascii_iequals(words.substr(0, stop), "STREAM"))
        return true;
      words = stop == std::string_view::npos ? std::string_view{} : words.substr(stop);
    }
  }
  return false;
}

std::optional<std::chrono::sys_seconds> parse_mdtm(std::string_view stamp) {
  using namespace std::chrono;
  if (stamp.size() < 14)
    return std::nullopt;
  std::string_view fraction = stamp.substr(14);
  // The fraction may be as long as the server likes; only its digits matter.
  if (!fraction.empty() && (fraction.front() != '.' || !decimal::is_digits(fraction.substr(1))))
    return std::nullopt;
  auto digits = [](std::string_view text) { return decimal::parse<unsigned>(text); };
  auto y = digits(stamp.substr(0, 4)), mo = digits(stamp.substr(4, 2)), d = digits(stamp.substr(6, 2));
  auto h = digits(stamp.substr(8, 2)), mi = digits(stamp.substr(10, 2)), s = digits(stamp.substr(12, 2));
  // Second 60 of a leap second is refused too. Month and day are left to date.ok(), which knows
  // the length of each month: "0230" passes here and fails there.
  if (!y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 59)
    return std::nullopt;
  year_month_day date{year(static_cast<int>(*y)), month(*mo), day(*d)};
  if (!date.ok())
    return std::nullopt;
  return sys_days(date) + hours(*h) + minutes(*mi) + seconds(*s);
}

std::optional<std::chrono::system_clock::time_point> kept_modified(std::chrono::sys_seconds stamp) {
  using namespace std::chrono;
  // NOTE: a later stamp would overflow the conversion to the clock's
  // nanoseconds.
  if (stamp < sys_seconds{} || stamp > floor<seconds>(system_clock::time_point::max()))
    return std::nullopt;
  return stamp;
}

Task<std::expected<FileFacts, EngineError>> query_features(Session& session, std::chrono::nanoseconds timeout,
                                                           FtpTarget& target, CancelToken cancel) {
  // On a time-out or stop the session is aborted, which closes its sockets so that a pending read
  // or write ends. It cannot be used for another command after that.
  Session* raw = &session;
  auto abort = [raw] { raw->abort(); };
  auto outcome = co_await with_timeout(exchange(session, target), timeout, cancel, abort);
  co_return engine_outcome(std::move(outcome));
}

Task<std::expected<void, EngineError>> check_known_file(Session& session, std::chrono::nanoseconds timeout,
                                                        const FtpTarget& target, CancelToken cancel) {
  // Without a known file there is nothing to compare, so no command is sent.
  if (!target.known_file)
    co_return std::expected<void, EngineError>{};
  Session* raw = &session;
  auto abort = [raw] { raw->abort(); };
  auto outcome = co_await with_timeout(file_facts(session, target.path), timeout, cancel, abort);
  CO_TRY_ASSIGN(auto facts, engine_outcome(std::move(outcome)));
  const KnownFile& known = *target.known_file;
  // Sizes and times must match exactly. A file that is gone does not get this far: its 550 to SIZE
  // has already been returned as the server's answer.
  if (facts.size && *facts.size != known.size)
    co_return std::unexpected(EngineError::FileChanged{});
  if (known.modified && facts.modified && *facts.modified != *known.modified)
    co_return std::unexpected(EngineError::FileChanged{});
  co_return std::expected<void, EngineError>{};
}

Task<std::expected<QueriedSession, EngineError>> open_and_query(std::shared_ptr<FtpTarget> target,
                                                                CancelToken cancel) {
  // The shared pointer held by this coroutine keeps the target alive while query_features works on
  // a plain reference to it. If the query fails, the session is destroyed on return, and its
  // destructor closes the connection.
  CO_TRY_ASSIGN(auto session, co_await open_control_connection(target, cancel));
  CO_TRY_ASSIGN(auto facts, co_await query_features(*session, target->reply_timeout, *target, cancel));
  co_return QueriedSession{std::move(session), facts};
}

} // namespace tov::ftp
