/*
 * Runs FTP downloads from login to the settled part file, and checks the server of a stored one.
 * ftp_download calls fetch, which connects with retries, opens the part file and then either
 * writes the first transfer as a single body or passes it to run_ranged through an FtpSource.
 * ftp_params_for builds the parameters that the sessions of one download share, including their
 * pool. Progress and retries are published through JobShared on the way.
 */
#include "engine/download/ftp_download.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "base/co_try.hpp"
#include "base/wait.hpp"
#include "engine/core/disk.hpp"
#include "engine/core/net_error.hpp"
#include "engine/download/content_disposition.hpp"
#include "engine/download/first_request.hpp"
#include "engine/download/ftp_source.hpp"
#include "engine/download/job_shared.hpp"
#include "engine/download/naming.hpp"
#include "engine/download/part_file.hpp"
#include "engine/download/ranged.hpp"
#include "engine/download/retry.hpp"
#include "engine/download/target_naming.hpp"
#include "engine/download/writer.hpp"
#include "engine/ftp/ftp_control.hpp"
#include "engine/ftp/ftp_features.hpp"
#include "engine/ftp/ftp_pool.hpp"
#include "engine/ftp/ftp_transfer.hpp"
#include "engine/ftp/ftp_url.hpp"

namespace tov::download {

namespace {

using SystemTime = std::chrono::system_clock::time_point;

// What a successful connect attempt leaves: a logged-in session reading the
// file from byte 0, and what the server said of the file.
struct FirstTransfer {
  // Owns the session as well, since connect_chain moves it in.
  std::unique_ptr<ftp::FtpTransfer> transfer;
  ftp::FileFacts facts;
};

// "Sun, 06 Nov 1994 08:49:37 GMT"; none outside the years HTTP dates cover.
std::optional<std::string> http_date(SystemTime time) {
  using namespace std::chrono;
  // floor rounds towards the past, so 23:59:59 on 31 December 1969 stays in 1969 and is turned
  // away below. Truncation towards zero would make it 1 January 1970.
  const auto day = floor<days>(time);
  const year_month_day date{day};
  if (date.year() < year(1970) || date.year() > year(9999))
    return std::nullopt;
  return fmt::format("{:%a, %d %b %Y %H:%M:%S} GMT", floor<seconds>(time));
}

void connecting_entry(JobShared& shared) {
  auto& connections = shared.state().connections;
  // Entry 0 stands for the connection made before any worker runs. It is added only when absent,
  // so the list never gets a second one from here.
  if (std::none_of(connections.begin(), connections.end(), [](const auto& c) { return c.id == 0; }))
    connections.push_back(ConnectionEntry{ConnectionState{}, 0, 0, 0});
  shared.publish(Change::record);
}

void retrying_entry(JobShared& shared, const EngineError& error) {
  for (auto& entry : shared.state().connections)
    if (entry.id == 0)
      entry.state = ConnectionState{ConnectionState::Kind::retrying, error, 0, {}};
  shared.publish(Change::record);
}

// Queries the file and starts the transfer on the same session, so one login serves both. The
// session moves into the FtpTransfer only after start_transfer has used it; the facts stay
// readable because nothing moves them.
Task<std::expected<FirstTransfer, EngineError>> connect_chain(std::shared_ptr<ftp::FtpTarget> target,
                                                              CancelToken cancel) {
  CO_TRY_ASSIGN(auto queried, co_await ftp::open_and_query(target, cancel));
  CO_TRY_ASSIGN(auto stream, co_await ftp::start_transfer(*queried.session, target->path, 0,
                                                          target->reply_timeout, cancel));
  auto transfer = std::make_unique<ftp::FtpTransfer>(std::move(queried.session), std::move(stream), target,
                                                     queried.facts.size);
  co_return FirstTransfer{std::move(transfer), queried.facts};
}

// The connect chain with the job's retries of transient failures.
Task<std::expected<FirstTransfer, EngineError>> connect_with_retries(std::shared_ptr<ftp::FtpTarget> target,
                                                                     const EngineSettings& settings,
                                                                     JobShared& shared, CancelToken cancel,
                                                                     std::chrono::nanoseconds& took) {
  std::uint32_t attempt = 0;
  while (true) {
    const auto began = SteadyClock::now();
    auto first = co_await connect_chain(target, cancel);
    // Looked at before the result: a stop wins even over a connection that has just succeeded, and
    // no failure is retried after it.
    if (cancel.stopped())
      co_return std::unexpected(EngineError::Cancelled{});
    if (first) {
      // Covers the successful attempt alone, without earlier failures and waits, because fetch
      // derives the take-over time from it.
      took = SteadyClock::now() - began;
      co_return first;
    }
    const EngineError& error = first.error();
    // The first try does not count as a retry: with retries = 3 there are at most four attempts,
    // with 0 just one.
    if (!is_transient(error) || attempt >= settings.retries)
      co_return std::unexpected(std::move(first).error());
    ++attempt;
    log_line(shared, fmt::format("Connection 1: {}; retrying", error.message()));
    retrying_entry(shared, error);
    // Without a delay the next attempt starts at once. A wait that is cut short ends the job as
    // Cancelled.
    if (auto delay = retry_delay(settings, attempt, error)) {
      if (!co_await sleep(*delay, cancel))
        co_return std::unexpected(EngineError::Cancelled{});
    }
  }
}

std::string scheme_label(const url::Url& address) {
  return address.scheme() == "ftp" ? "FTP" : "FTPS";
}

// The download up to its end; `kept` holds the part file once there is one.
Task<JobOutcome> fetch(JobRequest request, EngineSettings settings, std::shared_ptr<JobShared> shared,
                       CancelToken cancel, std::optional<PartFile>& kept) {
  auto parsed = ftp_params_for(request.address, request.headers, settings);
  if (!parsed)
    co_return std::unexpected(std::move(parsed).error());
  // The parameters come from the full address, so they are built before the password is dropped
  // for the stored form below.
  std::shared_ptr<ftp::FtpParams> target = std::move(*parsed);
  connecting_entry(*shared);

  std::chrono::nanoseconds took{0};
  CO_TRY_ASSIGN(auto first, co_await connect_with_retries(target, settings, *shared, cancel, took));
  const ftp::FileFacts facts = first.facts;
  const auto take_over = take_over_time(took);
  log_line(*shared, fmt::format("Connected to {} ({}), size {}", target->host, scheme_label(request.address),
                                facts.size ? disk::human_size(*facts.size) : std::string("unknown")));
  const bool ranges = facts.rest_stream;

  state::Validators validators;
  if (facts.modified)
    validators.last_modified = http_date(*facts.modified);
  // The server's time is put on the finished file only when the setting asks for it; the
  // validators above keep it either way.
  const std::optional<SystemTime> file_time = settings.set_creation_date ? facts.modified : std::nullopt;

  Naming names = target_naming(settings.context);
  CO_TRY_ASSIGN(auto opened, co_await open_part_file(request.destination,
                                                     naming::content_disposition_name(
                                                         std::nullopt, ftp::file_address(request.address)),
                                                     facts.size, settings, std::move(names)));
  // The part file lives in the caller's optional, so ftp_download can still settle it when a later
  // step here returns early with an error.
  PartFile& part = kept.emplace(std::move(opened));
  // A file of unknown size goes as one stream without a state file: it
  // cannot be resumed, whatever the server says of offsets.
  mark_downloading(*shared, part.target, facts.size, ranges && facts.size);

  RangedJob job{.settings = settings,
                .shared = shared,
                .cancel = cancel,
                .checksum = settings.checksum,
                .file_time = file_time};
  // With no size there is nothing to divide into ranges, so the transfer already open from byte 0
  // is the whole download.
  if (!facts.size) {
    CO_TRY_ASSIGN(auto written, co_await write_body(std::unique_ptr<BodySource>(std::move(first.transfer)),
                                                    part.file, shared, cancel, settings.shared_limiter));
    co_return co_await finish_download(part, written, job);
  }
  // The resume state and the workers' request carry the address without its password; FtpSource
  // opens its transfers from `target` instead.
  const url::Url stored = request.address.without_password();
  state::ResumeState resume{.version = 1,
                            .url = stored,
                            .final_url = stored,
                            .dest = part.target,
                            .size = *facts.size,
                            .validators = validators,
                            .segments = {},
                            .content_type = std::nullopt,
                            .checksum = settings.checksum,
                            .asked_as_tov = false,
                            .final_get = false};
  Start start = Start::fresh(std::move(resume), settings.min_split, take_over);
  // With 1, FtpSource passes a refused offset on as an ordinary error. With 0, a reply of 500,
  // 501, 502 or 504 to a transfer from a later byte is turned into NoRanges.
  start.ranges_verdict = ranges ? 1 : 0;
  // Has to be set before `target` is moved into the source, whose later transfers are held to this
  // size and time.
  target->known_file = known_file(*facts.size, facts.modified, settings.ignore_mtime);
  auto source = std::make_shared<FtpSource>(std::move(target), std::move(first.transfer));
  FinalRequest workers_request{request_headers(request.headers), stored, nullptr, 0};
  co_return co_await run_ranged(std::move(start), std::move(source), std::move(workers_request), part,
                                std::move(job));
}

} // namespace

ftp::KnownFile known_file(std::uint64_t size, std::optional<SystemTime> modified, bool ignore_mtime) {
  return ftp::KnownFile{.size = size, .modified = ignore_mtime ? std::nullopt : modified};
}

bool is_ftp_address(const url::Url& address) {
  return ftp::is_ftp_scheme(address);
}

Task<JobOutcome> ftp_download(JobRequest request, EngineSettings settings, std::shared_ptr<JobShared> shared,
                              CancelToken cancel) {
  // Declared outside fetch so that it outlives each of its exits; settle_part then gets the file,
  // if one was opened, together with the outcome.
  std::optional<PartFile> part;
  JobOutcome outcome = co_await fetch(std::move(request), std::move(settings), shared, cancel, part);
  co_return co_await settle_part(std::move(part), std::move(outcome));
}

Task<std::expected<FtpCheck, EngineError>> check_ftp_server(url::Url address, HeaderMap headers,
                                                            EngineSettings settings, CancelToken cancel) {
  auto parsed = ftp_params_for(address, headers, settings);
  if (!parsed)
    co_return std::unexpected(std::move(parsed).error());
  std::shared_ptr<ftp::FtpParams> target = std::move(*parsed);
  CO_TRY_ASSIGN(auto queried, co_await ftp::open_and_query(target, cancel));
  // The session goes back to the pool inside `target`, which the result hands on, so the resumed
  // download can use it without a new login.
  ftp::return_connection(*target, std::move(queried.session));
  FtpCheck check;
  check.params = target;
  check.size = queried.facts.size;
  if (queried.facts.modified)
    check.last_modified = http_date(*queried.facts.modified);
  co_return check;
}

std::expected<std::shared_ptr<ftp::FtpParams>, EngineError>
ftp_params_for(const url::Url& address, const HeaderMap& headers, const EngineSettings& settings) {
  auto params = ftp::parse_ftp_url(address, headers, settings.extra_roots);
  if (!params)
    return params;
  ftp::FtpParams& target = **params;
  target.dns = settings.dns;
  // Without a context the DNS services keep the value parse_ftp_url left.
  if (settings.context)
    target.dns_services = settings.context->resolver_options().services;
  target.hosts = settings.hosts;
  target.adapter = settings.adapter;
  target.connect_timeout = settings.connect_timeout;
  target.reply_timeout = settings.read_timeout;
  target.passive = settings.ftp_passive;
  // At least one session must be allowed: a setting of 0 becomes 1, and values above k_pool_limit
  // are cut to it.
  target.pool.set_limit(std::clamp<std::size_t>(settings.connections, 1, ftp::k_pool_limit));
  return params;
}

} // namespace tov::download
