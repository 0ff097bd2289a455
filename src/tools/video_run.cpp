/*
 * Runs yt-dlp downloads on background threads and keeps a process-wide registry through which they
 * can be stopped and joined. A request becomes argument lists and a thread that loops over
 * attempts: look the page up as JSON, move its formats to reachable servers, save the JSON,
 * download from it, then run the subtitle steps. A failed attempt either ends the run or changes a
 * condition, such as a shunned host or a wider selector, before the next one. The thread, its
 * handle and the registry share the status, the child slot and the stop flag. A stop raises the
 * flag before it ends the helper, or the loop could start another attempt.
 */
#include "tools/video_run.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <list>
#include <mutex>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/thread.hpp"
#include "tools/formats.hpp"
#include "tools/servers.hpp"
#include "tools/temp_file.hpp"

namespace tov::tools::video {
namespace {

constexpr unsigned k_run_lookup_seconds = 90;
// Counts whole rounds of look-up and download: attempts 0 to 4 run, and a sixth pass only reports
// the last error.
constexpr int k_most_attempts = 5;
constexpr std::string_view k_internal_error = "the video download stopped on an internal error";
std::atomic<std::uint64_t> info_counter{0};

struct RunInputs {
  std::filesystem::path ytdlp;
  std::string address;
  std::vector<std::string> main_args;
  std::vector<std::string> cookie_args;
  std::shared_ptr<SharedProgress> status;
  std::shared_ptr<ChildSlot> slot;
  std::optional<std::uint64_t> expected;
  std::optional<SubtitleRunOptions> subtitles;
  std::shared_ptr<std::atomic<bool>> stop_asked;
};

// A missing flag counts as not asked. The acquire load pairs with the release stores in
// VideoRun::stop() and wait_for_runs().
bool stop_asked(const RunInputs& in) {
  return in.stop_asked && in.stop_asked->load(std::memory_order_acquire);
}

// Changes only a running state, so a stop that arrives after the run has finished or failed leaves
// that result in place.
void mark_stopped(SharedProgress& status) {
  std::lock_guard lock(status.mutex);
  if (status.progress.running()) {
    status.progress.speed = 0;
    status.progress.state = ToolStopped{};
  }
}

// The runs' threads, joined at the program's end. Never destroyed: a run
// may still be registering while static objects go.
struct RunThread {
  tov::Thread thread;
  // Set by the thread after its work is over, so a join that waits for this flag first blocks only
  // briefly.
  std::shared_ptr<std::atomic<bool>> done;
  std::shared_ptr<std::atomic<bool>> stop_asked;
  std::shared_ptr<SharedProgress> status;
  std::shared_ptr<ChildSlot> slot;
};
struct RunThreads {
  std::mutex mutex;
  std::list<RunThread> threads;
};
RunThreads& run_threads() {
  static auto* threads = new RunThreads();
  return *threads;
}

// Joins the runs that have ended; the caller holds the mutex.
void reap(std::list<RunThread>& threads) {
  for (auto it = threads.begin(); it != threads.end();) {
    if (it->done->load(std::memory_order_acquire)) {
      it->thread.join();
      it = threads.erase(it);
    } else {
      ++it;
    }
  }
}

using servers::format_unavailable;

// yt-dlp's words for a server it could not reach.
bool unreachable_text(std::string_view text) {
  static constexpr std::array<std::string_view, 6> k_phrases{"Failed to resolve",  "getaddrinfo",
                                                             "Unable to connect",  "timed out",
                                                             "Connection refused", "Max retries"};
  return std::any_of(k_phrases.begin(), k_phrases.end(),
                     [&](std::string_view phrase) { return text.find(phrase) != std::string_view::npos; });
}

// Edits the information so that every format comes from a server this
// computer reaches, and tells the user what moved; true when anything did.
bool check_media_servers(nlohmann::json& tree, const std::set<std::string>& failed_hosts,
                         SharedProgress& status) {
  if (servers::media_hosts(tree).empty())
    return false; // nothing to probe: no runtime for the check either
  auto context = servers::make_check_context();
  // Without a context the tree stays as yt-dlp gave it, and false tells the retry logic that the
  // check did not cause a later failure.
  if (!context)
    return false;
  servers::ServerReport report = servers::check_servers(tree, failed_hosts, *context);
  for (const auto& [from, to] : report.moved)
    status.add_message(fmt::format("The server {} can't be reached; downloading from {}", from, to));
  if (!report.left_out.empty())
    status.add_message(fmt::format("Not served by the servers this computer can reach, so left out: {}",
                                   fmt::join(report.left_out, ", ")));
  return !report.empty();
}

// The message is a view, so it must point at text that outlives the run, as the string literals
// used below do.
struct QualityFallback {
  std::string selector;
  std::string_view message;
};

// The selector to try once the chosen one matched no format, and what the
// user is told; none when its height filters leave nothing to widen.
std::optional<QualityFallback> quality_fallback(std::string selector) {
  if (selector.find("[height=") != std::string::npos) {
    // The loop ends because "[height<=" no longer contains "[height=", so each replacement leaves
    // one match fewer.
    for (std::size_t at; (at = selector.find("[height=")) != std::string::npos;)
      selector.replace(at, 8, "[height<=");
    // For example, "bv[height=720]+ba" becomes "bv[height<=720]+ba/bv*+ba/bv*": yt-dlp tries the
    // alternatives from left to right, so the unlimited ones serve only when nothing fits at or
    // below 720.
    return QualityFallback{fmt::format("{}/bv*+ba/bv*", selector),
                           "The chosen quality isn't offered by the servers this computer can reach; "
                           "downloading the nearest quality below it"};
  }
  // A limit such as [height<=720] leaves out every format whose height
  // yt-dlp does not know (the plain files of a page's <video> elements);
  // with "?" after the comparison those count as within the limit.
  bool widened = false;
  for (std::size_t at = 0; (at = selector.find("[height", at)) != std::string::npos;) {
    at += 7;
    // In "[height<=720]", `at` is on "<" and `end` first lands on "=", then on "7", which gives
    // "[height<=?720]". A filter without "<" or ">" here is skipped, and one that already has "?"
    // stays as it is.
    std::size_t end = selector.find_first_not_of("<>", at);
    if (end == at || end == std::string::npos)
      continue;
    if (selector[end] == '=')
      ++end;
    if (end < selector.size() && selector[end] != '?') {
      selector.insert(end, 1, '?');
      widened = true;
    }
  }
  if (!widened)
    return std::nullopt;
  return QualityFallback{
      std::move(selector),
      "No format of the chosen quality is offered; trying the formats whose height isn't known"};
}

// Takes the helper out under the lock but kills it after the lock is released, so other users of
// the slot don't wait for the kill. An empty slot makes this a no-op, so it can be called
// repeatedly.
void kill_child(ChildSlot& slot) {
  std::optional<proc::ToolChild> taken;
  {
    std::lock_guard lock(slot.mutex);
    taken = std::move(slot.child);
    // A moved-from optional still holds a value; without the reset the slot would seem to contain
    // a helper.
    slot.child.reset();
  }
  if (taken)
    taken->kill();
}

// A configured cookie source counts even when the arguments name none.
bool uses_cookies(const std::vector<std::string>& args) {
  return cookie_source() || std::any_of(args.begin(), args.end(), [](const std::string& a) {
           return a == "--cookies" || a == "--cookies-from-browser";
         });
}

// The look-up's yt-dlp run to its end, as proc::run_capture runs it, but
// with the helper in the run's slot, so that a stop ends it at once.
std::expected<std::string, proc::RunError> capture_in_slot(const proc::Command& command,
                                                           const RunInputs& in) {
  auto child = proc::spawn(command, "yt-dlp");
  if (!child)
    return std::unexpected(child.error());
  // The output is taken before the child moves into the slot, so this thread can read it without
  // holding the slot's mutex.
  const auto out = child->take_stdout();
  {
    std::lock_guard lock(in.slot->mutex);
    in.slot->child = std::move(*child);
  }
  const auto stopped = [] { return std::unexpected(proc::RunError::start("yt-dlp", "stopped")); };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(k_run_lookup_seconds);
  std::string bytes;
  char buffer[8192];
  // Reads what is there within `wait_ms`; false once the output closed.
  const auto read_some = [&](int wait_ms) {
    pollfd wait{out.get(), POLLIN, 0};
    // A timeout or a failed poll counts as still open, so the caller goes back to its stop and
    // deadline checks. End of file makes read() return 0, which reports the output as closed.
    if (::poll(&wait, 1, wait_ms) <= 0)
      return true;
    const ssize_t got = ::read(out.get(), buffer, sizeof buffer);
    if (got > 0)
      bytes.append(buffer, static_cast<std::size_t>(got));
    return got > 0 || (got < 0 && errno == EINTR);
  };
  bool open = true;
  std::optional<int> code;
  while (!code) {
    if (stop_asked(in)) {
      kill_child(*in.slot);
      return stopped();
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      kill_child(*in.slot);
      return std::unexpected(proc::RunError::timed_out("yt-dlp"));
    }
    // Once the output is closed, poll() would return at once, so a short sleep paces the loop
    // while the helper is still exiting.
    if (open)
      open = read_some(100);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The lock covers only the state check, not the wait of up to 100 ms above, so a stop from
    // another thread gets at the helper quickly. An empty slot here means that someone else has
    // taken it.
    std::lock_guard lock(in.slot->mutex);
    if (!in.slot->child)
      return stopped();
    auto state = in.slot->child->try_wait();
    if (!state)
      return std::unexpected(proc::RunError::start("yt-dlp", state.error().message()));
    code = *state;
  }
  // NOTE: what the helper wrote before it ended is in the pipe now; a
  // grandchild may hold the pipe open, so only what is there counts.
  while (open) {
    pollfd wait{out.get(), POLLIN, 0};
    if (::poll(&wait, 1, 0) <= 0)
      break;
    open = read_some(0);
  }
  std::optional<proc::ToolChild> taken;
  {
    std::lock_guard lock(in.slot->mutex);
    taken = std::move(in.slot->child);
    in.slot->child.reset();
  }
  // A stop can still empty the slot between the exit and this point; the output is then dropped,
  // even after exit code 0.
  if (!taken)
    return stopped();
  if (*code == 0)
    return bytes;
  return std::unexpected(proc::failure_message(*taken));
}

struct LookedUp {
  std::string output;
  bool cookies_dropped = false;
};

// Runs the look-up with the cookie arguments and, only if that fails for want of a format while
// cookies are in use, once more without them. When both runs fail, the first error is returned,
// since the retry decisions are based on its text.
std::expected<LookedUp, std::string> look_up_for_download(const RunInputs& in) {
  std::vector<std::string> extra{"-J", "--no-playlist", "--no-warnings"};
  extra.insert(extra.end(), in.cookie_args.begin(), in.cookie_args.end());
  auto run = [&](const std::vector<std::string>& args) -> std::expected<std::string, proc::RunError> {
    auto command = proc::ytdlp_command(in.ytdlp, args, in.address);
    if (!command)
      return std::unexpected(command.error());
    return capture_in_slot(*command, in);
  };
  auto first = run(extra);
  if (first)
    return LookedUp{std::move(*first), false};
  std::string text = first.error().message();
  if (uses_cookies(extra) && format_unavailable(text)) {
    std::vector<std::string> without;
    for (std::size_t i = 0; i < extra.size(); ++i) {
      if (extra[i] == "--cookies" || extra[i] == "--cookies-from-browser") {
        // Skips the option's value as well: the loop's own increment passes over the option, this
        // one over the argument after it.
        ++i;
        continue;
      }
      without.push_back(extra[i]);
    }
    without.emplace_back("--no-cookies-from-browser");
    if (auto second = run(without))
      return LookedUp{std::move(*second), true};
  }
  return std::unexpected(text);
}

// The helper is killed before the status lock is taken, so the two mutexes are not held together.
// A stopped state wins over the failure.
void finish_failed(const RunInputs& in, const std::string& error) {
  kill_child(*in.slot);
  std::lock_guard lock(in.status->mutex);
  if (!std::holds_alternative<ToolStopped>(in.status->progress.state)) {
    in.status->progress.speed = 0;
    in.status->progress.state = ToolFailed{error};
  }
}

// The variables before the loop are what one attempt passes to the next: hosts to avoid, whether
// the server check is on, whether the single plain repeat is spent, and whether the selector was
// widened. The page is looked up afresh each time, so the tree and its file belong to one attempt
// only.
void run_video_download(RunInputs in) {
  std::set<std::string> failed_hosts;
  bool check_on = true;
  bool looked_again = false;
  std::optional<std::string> fallback;
  std::string last_error;
  for (int attempt = 0;; ++attempt) {
    if (stop_asked(in))
      return mark_stopped(*in.status);
    if (attempt == k_most_attempts)
      return finish_failed(in, last_error);
    std::string error;
    bool check_changed = false;
    auto looked = look_up_for_download(in);
    std::optional<TempFile> info_file;
    if (!looked) {
      error = looked.error();
    } else {
      // Parsing with exceptions off turns broken output into a discarded value, which is then
      // handled like other failed attempts.
      nlohmann::json tree = nlohmann::json::parse(looked->output, nullptr, false);
      if (tree.is_discarded()) {
        error = "yt-dlp gave no video information";
      } else {
        if (looked->cookies_dropped)
          in.status->add_message(
              "The site offered no format with the browser's cookies; looked the page up without them");
        if (check_on)
          check_changed = check_media_servers(tree, failed_hosts, *in.status);
        // The process id separates programs running side by side, and the counter separates the
        // runs and attempts within one, so the names don't collide.
        std::string name = fmt::format("tov-video-{}-{}.json", ::getpid(), info_counter.fetch_add(1));
        // The replace handler swaps invalid UTF-8 for a substitute character; the default handler
        // would throw and end the run.
        auto written =
            write_private_file(name, tree.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        if (!written) {
          error = fmt::format("Cannot write the video information: {}", written.error().message());
        } else {
          info_file = std::move(*written);
          ByteTotals totals;
          // A size of 0 is treated as unknown, so the totals get no expected value.
          if (in.expected && *in.expected != 0)
            totals.expected = in.expected;
          // The look-up and the server check can take a while, so the flag is read again just
          // before the download starts.
          if (stop_asked(in))
            return mark_stopped(*in.status);
          ProcessOutcome outcome =
              run_download_process(in.ytdlp, in.main_args, info_file->path(), *in.status, *in.slot, &totals);
          if (std::holds_alternative<ProcessStopped>(outcome))
            return;
          if (auto* failed = std::get_if<ProcessFailed>(&outcome)) {
            error = failed->text;
          } else {
            auto& done = std::get<ProcessFinished>(outcome);
            if (!done.succeeded()) {
              error = done.failure;
            } else {
              std::optional<std::filesystem::path> file;
              std::error_code ec;
              // The error_code overload keeps a file system error from throwing; such an error
              // counts as no file, and the search by the output template takes over.
              if (done.saved_path && std::filesystem::is_regular_file(*done.saved_path, ec))
                file = done.saved_path;
              else
                file = find_output_file(in.main_args);
              if (!file) {
                error = done.saved_path ? "yt-dlp said it saved the file, but it isn't there"
                                        : "yt-dlp didn't say where it saved the file";
              } else {
                // These steps are given the information file's path too, so `info_file` has to
                // stay alive until they return.
                auto outcomes = subtitle_steps(in.ytdlp, done.warnings, tree, in.subtitles, info_file->path(),
                                               *in.status, *in.slot);
                kill_child(*in.slot);
                if (!outcomes) {
                  if (outcomes.error() == SubtitleStepsEnd::wait_beyond_clock)
                    return finish_failed(in, std::string(k_internal_error));
                  return;
                }
                if (fallback && done.format_line)
                  in.status->add_message(fmt::format("Downloaded {} instead", *done.format_line));
                // The file system is queried before the status lock is taken, so readers of the
                // progress don't wait for the disk.
                std::error_code size_error;
                auto size = std::filesystem::file_size(*file, size_error);
                auto subtitles = subtitle_files(*file);
                std::lock_guard lock(in.status->mutex);
                ToolProgress& p = in.status->progress;
                // A stop during the last steps stands: the state remains stopped although the file
                // was saved.
                if (std::holds_alternative<ToolStopped>(p.state))
                  return;
                p.speed = 0;
                p.files = std::move(subtitles);
                p.subtitles = std::move(*outcomes);
                // If the size can't be read, the byte counts from the download stay, and the run
                // still counts as done.
                if (!size_error) {
                  p.total_bytes = size;
                  p.bytes_done = size;
                }
                p.state = ToolDone{*file};
                return;
              }
            }
          }
        }
      }
    }
    kill_child(*in.slot);
    info_file.reset();
    last_error = error;
    auto again = [&](std::string message) {
      in.status->add_message(std::move(message));
      looked_again = true;
    };
    // Only hosts not yet in `failed_hosts` justify another look-up. An error that names none, or
    // only known ones, falls through to the rules below, so the same host can't cause one retry
    // after another.
    if (check_on && unreachable_text(error)) {
      std::set<std::string> fresh;
      for (std::string& host : servers::hosts_in_text(error))
        if (!failed_hosts.contains(host))
          fresh.insert(std::move(host));
      if (!fresh.empty()) {
        for (const std::string& host : fresh)
          in.status->add_message(
              fmt::format("The server {} couldn't be reached; looking the page up again without it", host));
        failed_hosts.insert(fresh.begin(), fresh.end());
        continue;
      }
    }
    bool unavailable = format_unavailable(error);
    // A format missing after the check edited the tree may be due to that edit, so one fresh
    // look-up comes before the selector is widened.
    if (unavailable && check_changed && !looked_again) {
      again(fmt::format("{}; looking the page up again", error));
      continue;
    }
    // The selector is the argument after "-f" and is changed in place, so later attempts keep the
    // wider one. `fallback` being set prevents a second widening.
    auto f = std::find(in.main_args.begin(), in.main_args.end(), "-f");
    std::optional<QualityFallback> wider;
    if (unavailable && !fallback && f != in.main_args.end() && f + 1 != in.main_args.end())
      wider = quality_fallback(*(f + 1));
    if (wider) {
      *(f + 1) = wider->selector;
      fallback = std::move(wider->selector);
      in.status->add_message(std::string(wider->message));
      continue;
    }
    if (unavailable) {
      // With the check off, `check_changed` is false, so the run ends here. If the format stays
      // missing while the check keeps editing the tree, attempt 0 leads to a repeat, 1 to a wider
      // selector, 2 to the check being switched off, and 3 to the failure.
      if (!check_changed)
        return finish_failed(in, error);
      if (check_on) {
        in.status->add_message(
            "No video the servers this computer can reach serve is left; trying the page's own servers");
        check_on = false;
        continue;
      }
      if (looked_again)
        return finish_failed(in, error);
      again(fmt::format("{}; looking the page up again", error));
      continue;
    }
    // Other errors get one repeat, and only if the check had changed the formats; otherwise the
    // first such error is final.
    if (check_changed && !looked_again) {
      again(fmt::format("{}; looking the page up again", error));
      continue;
    }
    return finish_failed(in, error);
  }
}

} // namespace

// yt-dlp reads "%" in a template as the start of a field, so the stem "50% off" becomes "50%%
// off.%(ext)s".
std::filesystem::path output_template(const std::filesystem::path& folder, std::string_view stem) {
  std::string doubled;
  for (char c : stem) {
    doubled += c;
    if (c == '%')
      doubled += '%';
  }
  return folder / fmt::format("{}.%(ext)s", doubled);
}

// Checks the request and builds the arguments on the caller's thread, so bad input is returned as
// an error at once; failures after the thread has started appear only in the progress.
std::expected<VideoRun, proc::RunError> download_video(VideoRequest request) {
  auto address = proc::check_argument(request.address);
  if (!address)
    return std::unexpected(address.error());
  std::string templ = output_template(request.folder, request.stem).string();
  // An audio choice replaces the selector with "ba/b", drops the expected size and turns the
  // separate subtitle steps off.
  auto audio = audio_choice(request.choice);
  std::string format = audio ? "ba/b" : request.choice;
  if (audio)
    request.expected_size.reset();
  bool want_subs = !audio && !request.subs.langs.empty();
  std::vector<std::string> main{"-f",
                                format,
                                "-o",
                                templ,
                                "--no-playlist",
                                "--newline",
                                "--progress",
                                "--continue",
                                "--no-mtime",
                                "--progress-template",
                                "download:TOVP %(progress.downloaded_bytes)s %(progress.total_bytes)s "
                                "%(progress.total_bytes_estimate)s %(progress.speed)s",
                                "--print",
                                "after_move:TOVF %(filepath)s",
                                "--print",
                                "video:TOVQ %(format_id)s %(resolution)s"};
  if (request.rate_limit)
    main.insert(main.end(), {"--limit-rate", std::to_string(*request.rate_limit)});
  // The shorter list is for the subtitle steps: it shares the template, cookies and ffmpeg folder
  // with the download but leaves out its format and progress options.
  std::vector<std::string> base{"-o", templ, "--no-playlist"};
  if (audio) {
    main.insert(main.end(), {"-x", "--audio-format", audio->format});
    if (audio->quality)
      main.insert(main.end(), {"--audio-quality", *audio->quality});
  } else {
    auto subs = subtitle_args(request.subs, request.ffmpeg.has_value());
    main.insert(main.end(), subs.begin(), subs.end());
  }
  auto cookies = proc::write_cookie_file(request.context, request.address, "yt-dlp");
  if (!cookies)
    return std::unexpected(cookies.error());
  base.insert(base.end(), cookies->args.begin(), cookies->args.end());
  main.insert(main.end(), cookies->args.begin(), cookies->args.end());
  // A bare program name has no parent path, so no folder is passed for it.
  if (request.ffmpeg && request.ffmpeg->has_parent_path()) {
    std::string folder = request.ffmpeg->parent_path().string();
    main.insert(main.end(), {"--ffmpeg-location", folder, "--merge-output-format", "mp4"});
    base.insert(base.end(), {"--ffmpeg-location", folder});
  }
  std::optional<SubtitleRunOptions> subtitle_options;
  if (want_subs)
    subtitle_options = SubtitleRunOptions{base, request.subs.automatic, request.ffmpeg && request.subs.embed,
                                          request.ffmpeg.has_value()};
  for (const auto* list : {subtitle_options ? &subtitle_options->base_args : nullptr, &main})
    if (list)
      for (const std::string& arg : *list)
        if (auto checked = proc::check_argument(arg); !checked)
          return std::unexpected(checked.error());

  auto status = std::make_shared<SharedProgress>();
  // The status isn't shared with another thread yet, so the message is added without its mutex.
  if (auto source = cookie_source(); source && !cookies->file)
    status->progress.add_message(
        fmt::format("Cookies read from {} on this computer (Options → Sites Logins)", source->browser));
  auto slot = std::make_shared<ChildSlot>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto end = std::make_shared<RunEnd>();
  RunInputs inputs{request.ytdlp,
                   request.address,
                   std::move(main),
                   cookies->args,
                   status,
                   slot,
                   request.expected_size,
                   std::move(subtitle_options),
                   stop};
  RunThreads& threads = run_threads();
  // Held until the run is in the list, so wait_for_runs() can't take the list between the thread's
  // start and its registration.
  std::lock_guard lock(threads.mutex);
  reap(threads.threads);
  // The run's thread is a worker: unnamed, with the workers' stack.
  auto thread = tov::start_thread(
      {}, [inputs = std::move(inputs), file = std::move(cookies->file), done, end]() mutable {
        auto status = inputs.status;
        auto slot = inputs.slot;
        try {
          run_video_download(std::move(inputs));
        } catch (...) {
          kill_child(*slot);
          std::lock_guard lock(status->mutex);
          if (status->progress.running()) {
            status->progress.speed = 0;
            status->progress.state = ToolFailed{std::string(k_internal_error)};
          }
        }
        file.reset();
        // This flag serves reap() and wait_for_runs(); the one below, set under its mutex, serves
        // wait_ended(), which could otherwise miss the notification.
        done->store(true, std::memory_order_release);
        {
          std::lock_guard lock(end->mutex);
          end->ended = true;
        }
        end->changed.notify_all();
      });
  if (!thread)
    return std::unexpected(proc::RunError::start("yt-dlp", thread.error().message()));
  threads.threads.push_back({std::move(*thread), done, stop, status, slot});
  return VideoRun(std::move(status), std::move(slot), std::move(stop), std::move(end));
}

bool VideoRun::wait_ended(std::chrono::milliseconds limit) const {
  std::unique_lock lock(end_->mutex);
  // The predicate covers a run that ended before the call as well as spurious wake-ups; on a
  // timeout its last value is returned.
  return end_->changed.wait_for(lock, limit, [&] { return end_->ended; });
}

void VideoRun::stop() {
  // Raised first, so that when the helper's end wakes the run's loop, the loop finds the flag
  // instead of trying again.
  stop_asked_->store(true, std::memory_order_release);
  proc::ToolJob::stop(*status_, *slot_);
  mark_stopped(*status_);
}

void wait_for_runs() {
  RunThreads& threads = run_threads();
  std::list<RunThread> taken;
  {
    std::lock_guard lock(threads.mutex);
    // Moving the entries out lets the waiting go on without the mutex; runs registered after this
    // point are not waited for.
    taken.splice(taken.end(), threads.threads);
  }
  for (RunThread& run : taken) {
    run.stop_asked->store(true, std::memory_order_release);
    mark_stopped(*run.status);
    // NOTE: a helper started just before the flag was seen lands in the
    // slot after this stop; the loop ends it as it appears.
    while (!run.done->load(std::memory_order_acquire)) {
      proc::ToolJob::stop(*run.status, *run.slot);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.thread.join();
  }
}

std::size_t runs_alive() {
  RunThreads& threads = run_threads();
  std::lock_guard lock(threads.mutex);
  // Ended threads are joined and removed first, so the size counts only runs whose `done` flag was
  // not yet seen.
  reap(threads.threads);
  return threads.threads.size();
}

} // namespace tov::tools::video
