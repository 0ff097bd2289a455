#include "debrid/torrents.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "base/co_try.hpp"
#include "base/wait.hpp"
#include "base/white_space.hpp"
#include "debrid/access_key.hpp"
#include "debrid/fault_text.hpp"
#include "engine/download/download.hpp"
#include "engine/download/naming.hpp"
#include "engine/download/resume.hpp"
#include "engine/download/state.hpp"

namespace tov::debrid::torrents {
namespace {

namespace fs = std::filesystem;
using Kind = download::ServiceFault::Kind;
using Outcome = std::expected<void, DebridError>;

DebridError cancelled() {
  return fault(Kind::other, "cancelled");
}

// Real-Debrid refuses an expired access token of a device sign-in: one more
// try after a forced refresh.
template <class T>
bool refresh_and_retry(const LiveAccount& account, const std::expected<T, DebridError>& result) {
  return !result && account.spec.service == Service::real_debrid &&
         std::holds_alternative<DeviceSignIn>(account.spec.sign_in) &&
         is_fault(result.error(), Kind::sign_in);
}

Task<std::expected<std::string, DebridError>> send_link(const LiveAccount& account, std::string magnet,
                                                        CancelToken cancel) {
  std::expected<std::string, DebridError> sent = std::unexpected(cancelled());
  for (bool force : {false, true}) {
    CO_TRY_ASSIGN(std::string key, co_await access_key(account, force, cancel));
    switch (account.spec.service) {
    case Service::real_debrid:
      sent = co_await realdebrid::add_magnet(*account.client, std::move(key), magnet, cancel);
      break;
    case Service::all_debrid:
      sent = co_await alldebrid::upload_magnet(*account.client, std::move(key), magnet, cancel);
      break;
    case Service::premiumize:
      sent = co_await premiumize::create_transfer(*account.client, std::move(key), magnet, cancel);
      break;
    }
    if (force || !refresh_and_retry(account, sent))
      break;
  }
  co_return sent;
}

Task<std::expected<TorrentCheck, DebridError>> check(const LiveAccount& account, std::string id,
                                                     CancelToken cancel) {
  std::expected<TorrentCheck, DebridError> checked = std::unexpected(cancelled());
  for (bool force : {false, true}) {
    CO_TRY_ASSIGN(std::string key, co_await access_key(account, force, cancel));
    switch (account.spec.service) {
    case Service::real_debrid:
      checked = co_await realdebrid::check_torrent(*account.client, std::move(key), id, cancel);
      break;
    case Service::all_debrid:
      checked = co_await alldebrid::check_magnet(*account.client, std::move(key), id, cancel);
      break;
    case Service::premiumize:
      checked = co_await premiumize::check_transfer(*account.client, std::move(key), id, cancel);
      break;
    }
    if (force || !refresh_and_retry(account, checked))
      break;
  }
  co_return checked;
}

Task<Outcome> remove(const LiveAccount& account, std::string id, CancelToken cancel) {
  Outcome removed = std::unexpected(cancelled());
  for (bool force : {false, true}) {
    CO_TRY_ASSIGN(std::string key, co_await access_key(account, force, cancel));
    switch (account.spec.service) {
    case Service::real_debrid:
      removed = co_await realdebrid::delete_torrent(*account.client, std::move(key), id, cancel);
      break;
    case Service::all_debrid:
      removed = co_await alldebrid::delete_magnet(*account.client, std::move(key), id, cancel);
      break;
    case Service::premiumize:
      removed = co_await premiumize::delete_transfer(*account.client, std::move(key), id, cancel);
      break;
    }
    if (force || !refresh_and_retry(account, removed))
      break;
  }
  co_return removed;
}

template <class Fn> auto locked(TransferShared& shared, Fn&& fn) {
  std::lock_guard hold(shared.mutex);
  return fn();
}

void push_line(TransferShared& shared, TransferLogLine line) {
  shared.log.push_back(std::move(line));
  while (shared.log.size() > k_transfer_log_limit) {
    shared.log.pop_front();
    ++shared.log_dropped;
  }
}

std::chrono::system_clock::time_point from_file_time(std::uint64_t hundred_ns) {
  constexpr std::uint64_t k_1970 = 116'444'736'000'000'000ULL;
  if (hundred_ns <= k_1970)
    return std::chrono::system_clock::time_point{};
  return std::chrono::system_clock::time_point{} +
         std::chrono::duration_cast<std::chrono::system_clock::duration>(
             std::chrono::nanoseconds((hundred_ns - k_1970) * 100));
}

std::string system_text(const std::error_code& error) {
  return error.message();
}

// The fault a file's job ended with: the service's own refusal, or the
// engine's sentence.
DebridError job_fault(const download::EngineError& error) {
  if (const auto* refused = error.get_if<download::EngineError::Refused>())
    if (refused->refusal.kind == download::Refusal::Kind::service)
      return refused->refusal.fault;
  return fault(Kind::other, error.message());
}

// The line a download's own job ends its log with when it fails, for the
// transfer's fault: "Failed: {service}: {what}".
std::string failed_line(std::string_view service, const download::ServiceFault& fault) {
  if (service.empty())
    return fmt::format("Failed: {}", download::service_fault_text(fault));
  return fmt::format("Failed: {}", download::refusal_text(download::Refusal{
                                       download::Refusal::Kind::service, {}, std::string(service), fault}));
}

bool web_address(const url::Url& address) {
  return address.scheme() == "http" || address.scheme() == "https";
}

// `path`'s first part dropped when it names the torrent itself (the content
// folder already carries the name).
std::string without_torrent_name(std::string_view path, std::string_view name) {
  // A path named from the torrent's root ("/Season/e1.bin") has the same
  // first part as one named without it.
  while (!path.empty() && (path.front() == '/' || path.front() == '\\'))
    path.remove_prefix(1);
  auto cut = path.find_first_of("/\\");
  std::string_view first = cut == std::string_view::npos ? path : path.substr(0, cut);
  if (text::trim(first) != text::trim(name))
    return std::string(path);
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(cut + 1));
}

// A target already there without a resume-state file is a file an earlier
// run finished, but only when it has the size the service lists: a file cut
// short by a crash before its state was written must be fetched again. A
// listed size of 0 is no size at all (the service named none): nothing to
// compare, so the file is taken as it lies rather than fetched again beside
// itself at every start.
bool already_complete(const fs::path& target, std::uint64_t listed) {
  std::error_code error;
  if (!fs::is_regular_file(target, error) || fs::exists(state::state_path(target), error))
    return false;
  auto size = fs::file_size(target, error);
  return !error && (listed == 0 || size == listed);
}

struct FileStep {
  const CloudFile& file;
  std::optional<fs::path> target;
  const fs::path& content;
  bool only_file;
};

// One file's job, started and seen to its end.
Task<Outcome> download_file(TransferArgs& args, const FileStep& step,
                            std::shared_ptr<download::AccountUnlocker> unlocker, url::Url address) {
  TransferShared& shared = *args.shared;
  download::EngineSettings settings = args.settings;
  settings.unlocker = std::move(unlocker);
  const download::EngineContextRef context = settings.context;
  std::optional<download::JobHandle> handle;
  if (step.target) {
    fs::path state = state::state_path(*step.target);
    std::error_code error;
    if (fs::exists(state, error)) {
      auto resumed = download::resume_job(context, state, {}, settings);
      if (resumed)
        handle = std::move(*resumed);
    }
  }
  if (!handle)
    handle = download::start_job(
        context, file_job_request(std::move(address), step.target.value_or(fs::path()), step.content),
        settings, std::nullopt);

  RunningJob running{handle->shared, handle->cancel};
  locked(shared, [&] { shared.job = running; });
  // A stop of the transfer reaches the job at once; the task still waits for
  // the job to end before it ends itself.
  CancelToken job_cancel = running.cancel;
  Registration forward = args.cancel.on_stop([job_cancel] { job_cancel.stop(); });
  download::JobOutcome outcome = co_await download::wait_job(std::move(*handle));
  forward.reset();

  auto snapshot = download::job_snapshot(*running.shared);
  locked(shared, [&] {
    shared.job.reset();
    shared.partial = outcome || !snapshot ? 0 : snapshot->downloaded;
    if (snapshot && !snapshot->log.empty()) {
      // The lines the job let go still count, so that each line keeps the
      // number it was shown with while the file was downloading.
      shared.log_dropped += snapshot->log.front().number - 1;
      for (const auto& entry : snapshot->log)
        push_line(shared, TransferLogLine{from_file_time(entry.time()), entry.text});
    }
  });
  if (args.cancel.stopped())
    co_return std::unexpected(cancelled());
  if (!outcome) {
    locked(shared, [&] { shared.failure_told = true; });
    co_return std::unexpected(job_fault(outcome.error()));
  }
  locked(shared, [&] {
    shared.done += outcome->size;
    if (step.only_file)
      shared.final_path = outcome->path;
  });
  co_return Outcome{};
}

// Downloads the service's files into the folder, one after the other.
Task<Outcome> take_files(TransferArgs& args, Done done) {
  TransferShared& shared = *args.shared;
  const LiveAccount& account = *args.account;
  std::string_view service = display_name(account.spec.service);
  std::uint64_t total = 0;
  for (const auto& file : done.files)
    total = file.size > UINT64_MAX - total ? UINT64_MAX : total + file.size;
  locked(shared, [&] {
    shared.cloud = CloudProgress{};
    if (total != 0)
      shared.size = total;
  });
  log_line(shared,
           fmt::format("{} has the torrent: {} file(s), downloading them", service, done.files.size()));

  // Premiumize links are plain downloads; the other two unlock each link.
  std::shared_ptr<download::AccountUnlocker> unlocker;
  if (account.spec.service != Service::premiumize)
    unlocker = unlocker_of(args.account);

  const bool only_file = done.files.size() == 1;
  fs::path content = args.folder;
  if (!only_file)
    content /= safe_relative_path(done.name).value_or(fs::path("torrent"));
  std::error_code error;
  fs::create_directories(content, error);
  if (error)
    co_return std::unexpected(fault(Kind::other, system_text(error)));

  for (const auto& file : done.files) {
    auto address = url::Url::parse(file.link);
    if (!address || !web_address(*address))
      co_return std::unexpected(fault(Kind::other, "the service gave a link TOV can't read"));
    std::string relative = only_file ? file.path : without_torrent_name(file.path, done.name);
    auto safe = safe_relative_path(relative);
    std::optional<fs::path> target;
    if (safe) {
      target = content / *safe;
      fs::create_directories(target->parent_path(), error);
      if (error)
        co_return std::unexpected(fault(Kind::other, system_text(error)));
    } else if (!text::trim(file.path).empty()) {
      co_return std::unexpected(fault(Kind::unsafe_name, file.path));
    }
    if (target && already_complete(*target, file.size)) {
      locked(shared, [&] { shared.done += file.size; });
      continue;
    }
    FileStep step{file, target, content, only_file};
    CO_TRY(co_await download_file(args, step, unlocker, std::move(*address)));
  }

  const std::string id = locked(shared, [&] { return shared.transfer.value_or(std::string()); });
  auto removed = co_await remove(account, id, args.cancel);
  if (removed)
    log_line(shared, fmt::format("Removed from {}'s list", service));
  else
    log_line(shared, fmt::format("Not removed from {}'s list: {}", service,
                                 error_sentence(service, removed.error())));
  locked(shared, [&] {
    if (!(only_file && shared.final_path))
      shared.final_path = content;
  });
  co_return Outcome{};
}

} // namespace

void log_line(TransferShared& shared, std::string text) {
  std::lock_guard hold(shared.mutex);
  push_line(shared, TransferLogLine{std::chrono::system_clock::now(), std::move(text)});
}

std::optional<std::filesystem::path> safe_relative_path(std::string_view text) {
  std::filesystem::path out;
  bool any = false;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find_first_of("/\\", start);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view part = text::trim(text.substr(start, end - start));
    start = end + 1;
    if (part.empty() || part == ".")
      continue;
    if (part == "..")
      return std::nullopt;
    // A leading dot would hide the file or folder (a torrent named ".config"
    // reaching the home folder adds autostart entries): it becomes "_".
    out /= naming::visible_name(naming::safe_file_name(part));
    any = true;
  }
  if (!any)
    return std::nullopt;
  return out;
}

download::JobRequest file_job_request(url::Url address, const std::filesystem::path& path,
                                      const std::filesystem::path& folder) {
  auto destination = path.empty() ? download::Destination::folder(folder) : download::Destination::file(path);
  return download::JobRequest{std::move(destination), {}, std::move(address)};
}

std::string progress_line(std::string_view service, const InProgress& progress) {
  if (!progress.fraction)
    return fmt::format("{} is downloading the torrent: {}", service, progress.text);
  float fraction = *progress.fraction;
  // NaN counts as nothing done.
  fraction = fraction >= 0.0F ? std::min(fraction, 1.0F) : 0.0F;
  auto percent = static_cast<int>(std::floor(fraction * 10.0F)) * 10;
  return fmt::format("{} is downloading the torrent: {}, {}%", service, progress.text, percent);
}

Task<std::expected<void, DebridError>> run_transfer(TransferArgs& args) {
  TransferShared& shared = *args.shared;
  const LiveAccount& account = *args.account;
  std::string_view service = display_name(account.spec.service);

  std::optional<std::string> id = locked(shared, [&] { return shared.transfer; });
  if (!id) {
    CO_TRY_ASSIGN(std::string sent, co_await send_link(account, args.magnet, args.cancel));
    log_line(shared, fmt::format("Sent to {}", service));
    locked(shared, [&] { shared.transfer = sent; });
    id = std::move(sent);
  }

  std::optional<std::string> last_line;
  for (;;) {
    CO_TRY_ASSIGN(TorrentCheck checked, co_await check(account, *id, args.cancel));
    if (auto* gave_up = std::get_if<Failed>(&checked))
      co_return std::unexpected(gave_up->fault);
    if (auto* done = std::get_if<Done>(&checked))
      co_return co_await take_files(args, std::move(*done));
    const auto& progress = std::get<InProgress>(checked);
    locked(shared, [&] { shared.cloud = CloudProgress{true, progress.fraction}; });
    std::string line = progress_line(service, progress);
    if (line != last_line) {
      log_line(shared, line);
      last_line = std::move(line);
    }
    auto slept = co_await sleep(args.interval, args.cancel);
    if (!slept)
      co_return std::unexpected(cancelled());
  }
}

Task<void> transfer_task(TransferArgs args) {
  Outcome outcome = std::unexpected(DebridError(fault(Kind::sign_in)));
  if (args.account)
    outcome = co_await run_transfer(args);
  TransferShared& shared = *args.shared;
  std::lock_guard hold(shared.mutex);
  shared.job.reset();
  if (outcome) {
    shared.status = download::k_complete;
  } else if (args.cancel.stopped()) {
    shared.status = download::k_stopped;
  } else {
    shared.status = download::k_failed;
    download::ServiceFault recorded = into_fault(outcome.error());
    // The log tells the end as a download's own job does, before the status
    // that ends the download is set.
    if (!shared.failure_told)
      push_line(shared,
                TransferLogLine{std::chrono::system_clock::now(), failed_line(shared.service, recorded)});
    // Without an account there is no service to name in the sentence.
    shared.failure = shared.service.empty() ? download::service_fault_text(recorded)
                                            : fault_sentence(shared.service, recorded);
    shared.error = std::move(recorded);
  }
}

} // namespace tov::debrid::torrents
