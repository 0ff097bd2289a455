/*
 * Runs one download from the parsed command to its printed result. `run_get` and `run_resume`
 * build the engine settings, let `print_warning` route the address through an account, start the
 * job and hand its handle to `run_download`. That loop wakes on a tick, on Ctrl+C or on the job's
 * end, prints a progress report each time, and afterwards turns the outcome into a saved, paused
 * or error result. The job's outcome arrives through a separate task, while the loop reads
 * snapshots from the shared part of the handle.
 */
#include "cli/local_download.hpp"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <csignal>
#include <mutex>
#include <system_error>

#include <boost/asio/signal_set.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "base/quote.hpp"
#include "base/wait.hpp"
#include "base/white_space.hpp"
#include "cli/job_start.hpp"
#include "cli/password_prompt.hpp"
#include "engine/download/speed.hpp"
#include "engine/download/state.hpp"
#include "engine/http/headers.hpp"
#include "platform/folders.hpp"

namespace tov::cli {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto k_tick = std::chrono::milliseconds(500);
constexpr double k_mib = 1048576.0;

// Ctrl+C while a download is watched: each press is counted and wakes the
// loop's current wait. The handler runs on the runtime and may still run
// once after the watch ended, so what it touches is shared with it.
class Interrupts {
public:
  explicit Interrupts(asio::any_io_executor executor) : state_(std::make_shared<State>(std::move(executor))) {
    boost::system::error_code ec;
    state_->signals.add(SIGINT, ec);
    if (ec)
      state_->pending = 1; // no way to watch for Ctrl+C: pause at once
    else
      arm(state_);
  }
  ~Interrupts() {
    {
      // Set before the cancel, because a handler already queued with a real signal gets no error
      // code; it sees `closed` and neither counts the press nor arms again.
      std::lock_guard lock(state_->mutex);
      state_->closed = true;
    }
    boost::system::error_code ec;
    state_->signals.cancel(ec);
    // Takes SIGINT out of the set, which gives Ctrl+C its default effect back unless another
    // signal set still holds it.
    state_->signals.clear(ec);
  }
  Interrupts(const Interrupts&) = delete;
  Interrupts& operator=(const Interrupts&) = delete;

  // A token that stops on the next press (at once when one is waiting).
  CancelToken wake_token() {
    // The token is replaced and `pending` checked under the lock the handler takes. A press
    // therefore either is counted already and stops the new token here, or comes later and stops
    // it from the handler; none falls between two waits.
    std::lock_guard lock(state_->mutex);
    state_->wake = CancelToken();
    if (state_->pending > 0)
      state_->wake.stop();
    return state_->wake;
  }
  // The presses since the last call.
  unsigned take() {
    std::lock_guard lock(state_->mutex);
    // Reading and zeroing in one locked step makes each press count once.
    return std::exchange(state_->pending, 0);
  }

private:
  struct State {
    explicit State(asio::any_io_executor executor) : signals(std::move(executor)) {}
    asio::signal_set signals;
    std::mutex mutex;
    unsigned pending = 0;
    bool closed = false;
    CancelToken wake;
  };

  // An `async_wait` reports one signal only, so the handler arms the next wait itself. The
  // captured pointer keeps the state alive until the last handler has run, even after `Interrupts`
  // is gone.
  static void arm(const std::shared_ptr<State>& state) {
    state->signals.async_wait([state](const boost::system::error_code& ec, int) {
      if (ec)
        return;
      CancelToken wake;
      {
        std::lock_guard lock(state->mutex);
        if (state->closed)
          return;
        ++state->pending;
        wake = state->wake;
      }
      // Stopped after the lock is released, so that what it wakes can call `take()` without
      // finding the mutex held.
      wake.stop();
      arm(state);
    });
  }

  std::shared_ptr<State> state_;
};

// The job's outcome; stops `ended` once it is known.
Task<download::JobOutcome> outcome_then_wake(download::JobHandle handle, CancelToken ended) {
  download::JobOutcome outcome = co_await download::wait_job(std::move(handle));
  ended.stop();
  co_return outcome;
}

// A task that ended without giving an outcome is reported as cancelled, so `run_download` has one
// error type to handle and treats that case as a pause.
Task<download::JobOutcome> outcome_of(JoinHandle<download::JobOutcome> task) {
  auto outcome = co_await task.wait();
  if (!outcome)
    co_return std::unexpected(download::EngineError(download::EngineError::Cancelled{}));
  co_return std::move(*outcome);
}

// The unit is 1048576 bytes although it is written "MB": 2621440 bytes give "2.50 MB".
std::string mb(double bytes) {
  return fmt::format("{:.2f} MB", bytes / k_mib);
}

// Uses the path's native bytes. They need not be valid UTF-8; `json_line` replaces what is invalid
// when the object is written.
JsonObject path_field(const std::filesystem::path& path) {
  return JsonObject(path.native());
}

} // namespace

std::expected<download::HeaderMap, std::string> parse_headers(const std::vector<std::string>& texts) {
  download::HeaderMap headers;
  for (const std::string& text : texts) {
    std::size_t colon = text.find(':');
    if (colon == std::string::npos)
      return std::unexpected(fmt::format("header `{}` needs `Name: value`", text));
    std::string_view name = text::trim(std::string_view(text).substr(0, colon));
    if (!http::is_valid_header_name(name))
      return std::unexpected(std::string("invalid HTTP header name"));
    std::string_view value = text::trim(std::string_view(text).substr(colon + 1));
    if (!http::is_valid_header_value(value))
      return std::unexpected(std::string("failed to parse header value"));
    // Appended without looking for an earlier entry, so a repeated name stays as a second header
    // in the order given.
    headers.emplace_back(std::string(name), std::string(value));
  }
  return headers;
}

net::AdapterBinding adapter_binding(const std::optional<std::string>& choice) {
  if (!choice)
    return net::AdapterBinding{};
  return net::find_adapter(*choice, net::network_adapters());
}

download::EngineSettings engine_settings(std::uint32_t connections) {
  download::EngineSettings settings = download::default_settings();
  settings.connections = connections;
  return settings;
}

namespace {

// The account's unlocker, telling on standard error when the service then
// refuses the host: the "through" line printed before no longer holds.
class ToldUnlocker final : public download::AccountUnlocker {
public:
  explicit ToldUnlocker(std::shared_ptr<download::AccountUnlocker> inner) : inner_(std::move(inner)) {}
  std::string service_name() const override { return inner_->service_name(); }
  Task<download::UnlockResult> unlock(url::Url address, download::UnlockLog log,
                                      CancelToken cancel) override {
    Task<download::UnlockResult> asked =
        inner_->unlock(std::move(address), std::move(log), std::move(cancel));
    // Three results are possible: an address to use, an empty success when the service does not
    // take the host, and an error. Only the empty one is announced here, and all are passed on
    // unchanged. The warning goes to standard error, which keeps it out of the JSON lines.
    download::UnlockResult unlocked = co_await std::move(asked);
    if (unlocked && !*unlocked)
      write_text(fmt::format("warning: {} doesn't take this file host; downloading the address itself\n",
                             inner_->service_name()),
                 stderr);
    co_return unlocked;
  }

private:
  std::shared_ptr<download::AccountUnlocker> inner_;
};

} // namespace

// No result of the lookup stops the download. With `direct`, a failed lookup or an empty answer
// the settings come back without a new unlocker, and only the failure prints something.
Task<download::EngineSettings> print_warning(download::EngineSettings settings, url::Url address,
                                             AccountLookup lookup, bool direct, bool json) {
  if (direct)
    co_return settings;
  LookupAnswer answer = co_await lookup(std::move(address), settings);
  if (!answer) {
    write_text(fmt::format("warning: {}; downloading the address itself\n", answer.error().message()),
               stderr);
    co_return settings;
  }
  if (!*answer)
    co_return settings;
  // Read before the next line moves the unlocker out of the answer.
  std::string service = (*answer)->service_name();
  settings.unlocker = std::make_shared<ToldUnlocker>(std::move(*answer));
  if (json)
    write_json_line(JsonObject{{"event", "through"}, {"service", service}});
  else
    write_text(fmt::format("through {}\n", service));
  co_return settings;
}

Progress progress_of(const download::JobSnapshot& snapshot, double speed) {
  // The connection count starts at zero and is raised below for entries that are receiving at this
  // moment, so connections in other states are not shown. The segment count covers the whole
  // snapshot.
  Progress progress{snapshot.downloaded, snapshot.size, speed, 0, snapshot.segments.size()};
  for (const download::ConnectionEntry& entry : snapshot.connections)
    if (entry.state.kind == download::ConnectionState::Kind::receiving)
      ++progress.connections;
  return progress;
}

namespace {
std::uint64_t whole_speed(double speed) {
  // Written as a negated comparison so that NaN gives 0 as well, along with zero and negative
  // speeds.
  if (!(speed > 0.0))
    return 0;
  // The literal rounds to 2^64 as a double. Converting a value that large to 64 bits is undefined,
  // so it is capped first; below it the fraction is dropped, 1.9 becoming 1.
  return speed >= 18446744073709551615.0 ? UINT64_MAX : static_cast<std::uint64_t>(speed);
}
} // namespace

// Begins with a carriage return and has no newline, so each report overwrites the last; the
// trailing spaces cover the remains of a slightly longer line. With 524288 of 1048576 bytes it
// starts " 50.0% 0.50 MB / 1.00 MB". Without a size the percentage is left out and the total is
// "?". A size of 0 is divided as 1, which shows 0.0%.
std::string progress_line(const Progress& progress) {
  std::string line = "\r";
  if (progress.size)
    line += fmt::format("{:5.1f}% ", 100.0 * static_cast<double>(progress.downloaded) /
                                         static_cast<double>(std::max<std::uint64_t>(*progress.size, 1)));
  line += mb(static_cast<double>(progress.downloaded)) + " / ";
  line += progress.size ? mb(static_cast<double>(*progress.size)) : "?";
  line += "  " + mb(static_cast<double>(whole_speed(progress.speed)));
  line += fmt::format("/s  conns {}  segs {}   ", progress.connections, progress.segments);
  return line;
}

// An unknown size is written as null rather than left out, so every event has the same keys. The
// speed is in whole bytes per second.
JsonObject progress_event(const Progress& progress) {
  return JsonObject{{"connections", progress.connections},
                    {"downloaded", progress.downloaded},
                    {"event", "progress"},
                    {"segments", progress.segments},
                    {"size", progress.size ? JsonObject(*progress.size) : JsonObject(nullptr)},
                    {"speed", whole_speed(progress.speed)}};
}

std::string saved_line(const std::filesystem::path& path, std::uint64_t size, double seconds) {
  return fmt::format("saved {} ({:.2f} MB) in {:.1f}s\n", path.string(), static_cast<double>(size) / k_mib,
                     seconds);
}

std::string paused_lines(const std::filesystem::path& state) {
  return fmt::format("paused. continue with:\n  tolvane-cli resume {}\n", shell_quoted(state.native()));
}

Task<CommandResult> run_download(download::JobHandle handle, bool json, std::string refused_sign_in) {
  const Clock::time_point started = Clock::now();
  download::SpeedMeter meter;
  Interrupts interrupts(co_await asio::this_coro::executor);
  // The job's end wakes the watch at once rather than at its next tick.
  CancelToken ended;
  // Always run as a task of the runtime.
  Runtime* runtime = Runtime::current();
  assert(runtime != nullptr);
  // The shared state and the cancel token are copied and only the task is moved, so `handle` can
  // still be used below for snapshots and for pausing.
  download::JobHandle watched{handle.shared, handle.cancel, std::move(handle.task)};
  JoinHandle<download::JobOutcome> outcome_task =
      runtime->spawn(outcome_then_wake(std::move(watched), ended));
  // The first tick is due at once, so a report appears without waiting half a second.
  Clock::time_point next_tick = started;
  while (true) {
    // Each pass has its own token, since a stopped one cannot serve another wait. It is tied to
    // `ended` as well, so one sleep covers the tick, the key press and the job's end.
    CancelToken wake = interrupts.wake_token();
    Registration end_wakes = ended.on_stop([wake] { wake.stop(); });
    (void)co_await sleep_until(next_tick, wake);
    // A tick is sampled at its own time: it wakes a little late by the
    // timer's whim, and the meter would refuse an interval a hair under its
    // own and repeat the last figure for a whole tick. A tick missed by
    // more than a tick is sampled when it came.
    const Clock::time_point woke = Clock::now();
    Clock::time_point sampled = woke;
    // Only a real tick moves the schedule; a wake by a press or by the job's end leaves
    // `next_tick` alone. With a tick due at 1000 ms, waking at 1003 samples as 1000 and plans
    // 1500. Waking at 1700 samples as 1700, and since 1500 has passed the next tick is 2200.
    if (!wake.stopped()) {
      if (woke < next_tick + k_tick)
        sampled = next_tick;
      next_tick += k_tick;
      if (next_tick < woke)
        next_tick = woke + k_tick;
    }
    // A press only asks the job to stop. The loop goes on reporting until the job itself has
    // ended, which leaves the engine time to wind up.
    for (unsigned presses = interrupts.take(); presses > 0; --presses) {
      handle.cancel.stop();
      if (!json)
        write_text("\npausing\u2026\n");
    }
    const std::shared_ptr<const download::JobSnapshot> latest = download::job_snapshot(*handle.shared);
    const download::JobSnapshot& snapshot = *latest;
    (void)meter.take(snapshot, sampled);
    Progress progress = progress_of(snapshot, meter.speed());
    if (json)
      write_json_line(progress_event(progress));
    else
      write_text(progress_line(progress));
    // Checked after the report, so the last state of the job is printed too. A status outside the
    // three running ones ends the watch even when the outcome task has not yet stopped `ended`.
    if (ended.stopped() ||
        (snapshot.status != download::k_starting && snapshot.status != download::k_downloading &&
         snapshot.status != download::k_finishing))
      break;
  }
  // Leaves the progress line, which has no newline of its own, so that the result does not
  // overwrite it.
  if (!json)
    write_text("\n");
  std::optional<std::filesystem::path> final_path = download::job_snapshot(*handle.shared)->final_path;

  download::JobOutcome outcome = co_await outcome_of(std::move(outcome_task));
  double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  if (outcome) {
    if (json)
      write_json_line(
          JsonObject{{"event", "done"},
                     {"path", path_field(outcome->path)},
                     {"seconds", std::isfinite(seconds) ? JsonObject(seconds) : JsonObject(nullptr)},
                     {"size", outcome->size}});
    else
      write_text(saved_line(outcome->path, outcome->size, seconds));
    co_return CommandResult{};
  }
  // A pause is a success: this branch returns no error, whether or not a state file was kept.
  if (outcome.error().is<download::EngineError::Cancelled>()) {
    std::optional<std::filesystem::path> state_file;
    // Absolute, so that the hint works from any folder.
    if (final_path)
      state_file = state::state_path(platform::absolute_path(*final_path));
    // A download nothing can continue (no size, so no state) names no file
    // to resume from.
    std::error_code ec;
    // A link counts as present without being followed. With the error code nothing is thrown, and
    // a status that cannot be read counts as no file, so no resume command is printed for it.
    if (state_file && !std::filesystem::exists(std::filesystem::symlink_status(*state_file, ec)))
      state_file.reset();
    if (json)
      write_json_line(JsonObject{{"event", "paused"},
                                 {"state", state_file ? path_field(*state_file) : JsonObject(nullptr)}});
    else if (state_file)
      write_text(paused_lines(*state_file));
    else if (final_path)
      write_text("stopped; nothing was kept to continue from\n");
    co_return CommandResult{};
  }
  const auto* reply = outcome.error().get_if<download::EngineError::FtpReply>();
  // 530 is FTP's "not logged in" reply. The hint is set only when a needed password was not
  // supplied; the engine's final full stop is dropped first, so joining with ". " does not double
  // it.
  if (reply && reply->code == 530 && !refused_sign_in.empty()) {
    std::string message = outcome.error().message();
    if (message.ends_with('.'))
      message.pop_back();
    co_return std::unexpected(RunError(fmt::format("{}. {}", message, refused_sign_in)));
  }
  co_return std::unexpected(RunError(outcome.error().message()));
}

download::Destination output_destination(const std::filesystem::path& output) {
  std::error_code ec;
  // "new/" and "new/." name a folder that is not there yet, as the shell's
  // own programs take them; the download makes it.
  const std::filesystem::path last = output.filename();
  // A check that fails counts as "not a folder", after which the last part of the name decides:
  // "new.bin" becomes a file, "new/" has an empty last part and becomes a folder.
  if (std::filesystem::is_directory(output, ec) || last.empty() || last == "." || last == "..")
    return download::Destination::folder(output);
  return download::Destination::file(output);
}

Task<CommandResult> run_get(Get get, download::EngineContextRef context, bool json) {
  // The output and the headers are checked before the account lookup, so a mistake in the
  // arguments ends the command without any request.
  if (auto refused = unsaveable_output(get.output))
    co_return std::unexpected(RunError(std::move(*refused)));
  download::Destination destination = output_destination(get.output);
  auto headers = parse_headers(get.headers);
  if (!headers)
    co_return std::unexpected(RunError(headers.error()));
  // The context goes in first: the account lookup's own requests use it.
  download::EngineSettings settings = download::with_context(engine_settings(get.connections), context);
  settings.dns = std::move(get.dns);
  settings.checksum = std::move(get.checksum);
  settings.adapter = adapter_binding(get.adapter);
  // The address is passed as a copy, because the job request below still needs it and moves it
  // away.
  settings =
      co_await print_warning(std::move(settings), get.url, context->account_lookup(), get.direct, json);
  download::JobHandle handle = start_engine_job(
      context, download::JobRequest{std::move(destination), std::move(*headers), std::move(get.url)},
      std::move(settings));
  co_return co_await run_download(std::move(handle), json);
}

Task<CommandResult> run_resume(Resume resume, download::EngineContextRef context, bool json) {
  download::EngineSettings settings = download::with_context(engine_settings(resume.connections), context);
  // Read here only for the stored address. A failure is not reported at this point: the account
  // route and the password question are skipped, and `resume_engine_job` gives the error for the
  // file.
  auto stored = state::read_resume_state(resume.state);
  if (stored)
    settings = co_await print_warning(std::move(settings), stored->url, context->account_lookup(),
                                      resume.direct, json);
  auto headers = parse_headers(resume.headers);
  if (!headers)
    co_return std::unexpected(RunError(headers.error()));
  // The state keeps the user of a signed-in address but not the password.
  std::optional<url::Url> sign_in;
  // Stays empty unless a password is needed and none was obtained. The download is tried all the
  // same, and `run_download` adds this hint only if the server answers 530.
  std::string refused_sign_in;
  if (stored && lacks_password(stored->url)) {
    // A program reading the events is not asked: it has no one to type.
    if (!json)
      sign_in = ask_password(stored->url);
    if (!sign_in)
      refused_sign_in = password_hint(stored->url, json);
  }
  auto handle =
      resume_engine_job(context, resume.state, std::move(*headers), std::move(settings), std::move(sign_in));
  if (!handle)
    co_return std::unexpected(RunError(handle.error()));
  co_return co_await run_download(std::move(*handle), json, std::move(refused_sign_in));
}

} // namespace tov::cli
