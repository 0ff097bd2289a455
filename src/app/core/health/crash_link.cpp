/*
 * Links the process to a crash monitor: begin starts it, describes the session to it and installs
 * the fatal-signal handler, the terminate handler and the freeze watch. From then on a panic or an
 * uncaught exception sends a record through the one process-wide client and asks for a dump, and
 * an orderly end sends a closing message. Without a monitor g_client stays null, and those paths
 * still log a panic but send nothing. The rest fetches the notice about the last run and opens
 * problem reports.
 */
#include "app/core/health/crash_link.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <utility>

#include <execinfo.h>
#include <nlohmann/json.hpp>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "app/core/app/app.hpp"
#include "app/core/desktop/launch.hpp"
#include "app/core/health/crash_log.hpp"
#include "base/log.hpp"
#include "base/text_case.hpp"
#include "base/thread.hpp"
#include "base/version.hpp"
#include "crash/issue_link.hpp"
#include "crash/report_window.hpp"
#include "i18n/i18n.hpp"
#include "i18n/language_pick.hpp"
#include "platform/spawn.hpp"
#include "tools/install_kind.hpp"

namespace tov::app::crash_link {
namespace {

// Process-wide: set once by the start, read by the panic path on any thread
// and by the fatal-signal handler. The client is never freed: the handler
// may use its socket until the process's last instruction.
std::atomic<const crash::CrashClient*> g_client{nullptr};
// Set by finish and notify_closing and never cleared. It silences only threads whose name starts
// with "tov-task".
std::atomic<bool> g_closing{false};
// The first panic wins: a second one, on another thread or during the first, is logged but neither
// sent nor dumped.
std::atomic<bool> g_panic_reported{false};
// The handler that stood before begin put its own in place; on_terminate_linked passes control on
// to it.
std::terminate_handler g_terminate_before_link = nullptr;

auto& logger() {
  static auto instance = log::logger("tolvane::crash");
  return instance;
}

std::filesystem::path note_path(const std::filesystem::path& data_dir) {
  return data_dir / "crashes" / "unreported";
}

// "Debian GNU/Linux 12 (bookworm), kernel 6.1.0" or what of it is known.
std::string os_version_text() {
  std::string pretty;
  std::ifstream release("/etc/os-release");
  for (std::string line; std::getline(release, line);)
    if (line.starts_with("PRETTY_NAME=")) {
      // 12 is the length of "PRETTY_NAME=". Quotes come off only as a pair, and the size check
      // keeps a single quote character from counting as both.
      pretty = line.substr(12);
      if (pretty.size() >= 2 && pretty.front() == '"' && pretty.back() == '"')
        pretty = pretty.substr(1, pretty.size() - 2);
    }
  utsname names{};
  if (::uname(&names) != 0)
    return pretty.empty() ? "Linux" : pretty;
  // The comma appears only after a known name: without one the text is just "kernel 6.1.0".
  return fmt::format("{}{}kernel {}", pretty, pretty.empty() ? "" : ", ", names.release);
}

// The panicking thread: "main", its own name, or "unnamed" (a thread that
// kept the program's name).
std::string thread_label() {
  // On Linux the main thread's id equals the process id.
  if (::syscall(SYS_gettid) == ::getpid())
    return "main";
  // Linux thread names have at most 15 characters and a terminating zero.
  char name[16] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || name[0] == '\0')
    return "unnamed";
  // A new thread inherits its creator's name, and /proc/self/comm holds the main thread's. Equal
  // names therefore mean that this thread was never given one of its own.
  std::string own;
  std::getline(std::ifstream("/proc/self/comm"), own);
  return own == name ? "unnamed" : std::string(name);
}

// Steps 1 to 8 of a panic: logged always, sent and dumped once.
void report_panic(std::string_view message, std::string_view location) {
  std::string thread = thread_label();
  logger()->error("panic: {} at {} ({})", message, location, thread);
  // Runtime workers that fail while the program shuts down are not news.
  if (g_closing.load() && thread.starts_with("tov-task"))
    return;
  const crash::CrashClient* client = g_client.load();
  // The client is checked first, so a panic before the link is up doesn't use up the one report.
  if (!client || g_panic_reported.exchange(true))
    return;
  // The record goes out ahead of the dump request, while the process can still send.
  crash::send_message(*client, crash::MessageKind::panic,
                      panic_record(message, location, thread, backtrace_text()));
  (void)crash::ping(*client);
  crash::request_dump_here(*client, crash::DumpEnd::process_ends);
}

// An exception nobody caught, or a noexcept function that threw.
[[noreturn]] void on_terminate_linked() {
  // Stays as it is when terminate was called without an exception, or when the exception isn't a
  // std::exception.
  std::string message = "(a panic without a message)";
  if (auto current = std::current_exception()) {
    try {
      // An exception_ptr can't be looked into directly; throwing it again is the way to reach its
      // text.
      std::rethrow_exception(current);
    } catch (const std::exception& error) {
      message = error.what();
    } catch (...) {
    }
  }
  report_panic(message, "an exception nobody caught");
  if (g_terminate_before_link)
    g_terminate_before_link();
  // Reached when there was no earlier handler or it returned: a terminate handler must not return.
  std::abort();
}

} // namespace

SessionFacts session_facts(const settings::Settings& settings) {
  SessionFacts facts;
  facts.install = std::string(tools::install_kind_text(tools::install_kind()));
  // A chosen language wins. With none chosen, "system" is recorded if the question was asked
  // already.
  if (settings.language)
    facts.language = *settings.language;
  else
    // The first start speaks the environment's language (else English).
    facts.language = settings.language_asked ? "system" : langpick::first_start_language(std::nullopt);
  facts.dark = settings.dark_mode_support;
  facts.os_version = os_version_text();
  return facts;
}

// Sent twice in a normal start: by begin without a renderer, then by note_renderer with it. Pid,
// path and start time are the same both times.
std::string session_record(const SessionFacts& facts, std::uint32_t pid, const std::string& exe,
                           std::int64_t started, std::string_view renderer) {
  nlohmann::ordered_json record;
  record["version"] = version::k_number;
  record["commit"] = version::k_commit;
  record["install"] = facts.install;
  record["os"] = "Linux";
  record["os_version"] = facts.os_version;
  record["arch"] = "x86_64";
  record["language"] = facts.language;
  record["dark"] = facts.dark;
  record["pid"] = pid;
  record["exe"] = exe;
  record["started"] = started;
  record["renderer"] = renderer;
  // Written on one line, with the keys in the order set above. Invalid UTF-8, which a path may
  // contain, is replaced; by default the library would throw.
  return record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string panic_record(std::string_view message, std::string_view location, std::string_view thread,
                         std::string_view backtrace) {
  nlohmann::ordered_json record;
  record["message"] = message;
  record["location"] = location;
  record["thread"] = thread;
  record["backtrace"] = backtrace;
  // The message may be any exception's text, so bad bytes are replaced here too: a throw inside
  // the terminate handler would end the report.
  return record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Only "off", in any letter case, turns the monitor off; an unset or empty variable leaves it on.
bool monitor_wanted() {
  const char* setting = std::getenv("TOV_CRASH_MONITOR");
  return !setting || text::ascii_lower(setting) != "off";
}

std::unique_ptr<CrashWatch> CrashWatch::begin(const std::filesystem::path& data_dir,
                                              const SessionFacts& facts) {
  // The caller gets an object in every case, never null. On the early returns below beat_ stays
  // empty, and attach, note_renderer, ui_step_starts and step_ends then do nothing.
  std::unique_ptr<CrashWatch> watch(new CrashWatch());
  if (g_client.load()) {
    logger()->warn("crash reports: set up already");
    return watch;
  }
  if (!monitor_wanted()) {
    logger()->info("crash reports off (TOV_CRASH_MONITOR=off)");
    return watch;
  }
  auto exe = platform::own_program_resolved();
  if (!exe) {
    logger()->warn("crash monitor didn't start: {}", exe.error().message());
    return watch;
  }
  auto client = crash::start_monitor(*exe, data_dir);
  if (!client)
    return watch;
  watch->facts_ = facts;
  watch->exe_ = exe->string();
  watch->started_ = static_cast<std::int64_t>(std::time(nullptr));
  crash::send_message(
      *client, crash::MessageKind::session,
      session_record(facts, static_cast<std::uint32_t>(::getpid()), watch->exe_, watch->started_));
  const crash::CrashClient* kept = client.release(); // for the rest of the process
  if (!crash::install_crash_handler(*kept, note_path(data_dir)))
    logger()->warn("crash reports: native crashes won't be caught");
  // The client is in place before the terminate handler, since an uncaught exception goes to
  // report_panic, which needs it to send anything.
  g_client.store(kept);
  g_terminate_before_link = std::set_terminate(on_terminate_linked);

  watch->beat_ = std::make_shared<FrameBeat>();
  // Records the calling thread as the UI thread, so begin must run on that one.
  watch->beat_->ui_thread.store(static_cast<std::uint32_t>(::syscall(SYS_gettid)));
  // Hook kinds lie 4 above the values of crash::MessageKind, so 5 arrives as 1; both numberings
  // must keep that distance. The bare pointer held by the hooks stays valid because the client is
  // never freed.
  watch->hooks_.send = [kept](std::uint8_t kind, std::string payload) {
    crash::send_message(*kept, static_cast<crash::MessageKind>(kind - 4), payload);
  };
  watch->hooks_.ping = [kept] { return crash::ping(*kept); };
  watch->hooks_.request_dump = [kept] { crash::request_dump_here(*kept); };
  if (auto hang_watch = start_hang_watch(*watch->beat_, watch->hooks_))
    watch->watch_ = std::move(*hang_watch);
  else
    logger()->warn("crash reports: freezes won't be caught: {}", hang_watch.error().message());
  logger()->info("crash reports on");
  return watch;
}

CrashWatch::~CrashWatch() {
  // A start that gives up and returns ends normally too.
  finish();
}

void CrashWatch::attach(App& app) {
  if (!beat_)
    return;
  // The beat is shared, so it lives until both the application object and this one have let go of
  // it.
  app.frame_beat = beat_;
  app.crash_context = std::make_shared<CrashContext>();
  app.crash_context->send = hooks_.send;
}

void CrashWatch::note_renderer(std::string_view renderer) {
  const crash::CrashClient* client = g_client.load();
  if (!beat_ || !client)
    return;
  crash::send_message(
      *client, crash::MessageKind::session,
      session_record(facts_, static_cast<std::uint32_t>(::getpid()), exe_, started_, renderer));
}

void CrashWatch::ui_step_starts() {
  if (beat_)
    mark_step_start(*beat_, FrameStep::ui, monotonic_ms());
}

void CrashWatch::step_ends() {
  if (beat_)
    note_ui_answers(*beat_, hooks_);
}

// Works once: an explicit call followed by the destructor sends a single closing message.
void CrashWatch::finish() {
  if (std::exchange(finished_, true))
    return;
  // Set before anything is stopped, so that runtime workers failing from here on are only logged.
  g_closing.store(true);
  // The watch reads the beat: it stops first.
  if (watch_.joinable()) {
    watch_.request_stop();
    watch_.join();
  }
  const crash::CrashClient* client = g_client.load();
  if (!client)
    return;
  logger()->info("closing");
  // Sent after the join, so the freeze watch can't send anything behind it.
  crash::send_message(*client, crash::MessageKind::closing, {});
  (void)crash::ping(*client);
}

// Doesn't return, even when another panic was reported before. The report goes first, then the
// hook, then the text on stderr. The location reads like "main.cpp:12:3".
void panic(std::string_view message, std::source_location where) {
  const std::string location = fmt::format("{}:{}:{}", where.file_name(), where.line(), where.column());
  report_panic(message, location);
  crash_log::run_panic_hook(message, location);
  // A string_view need not end in a zero, so the length is passed along.
  std::fprintf(stderr, "%.*s\n", int(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

// Tells the monitor the same as finish, but needs no CrashWatch at hand and leaves the freeze
// watch running.
void notify_closing() {
  g_closing.store(true);
  const crash::CrashClient* client = g_client.load();
  if (!client)
    return;
  logger()->info("closing");
  crash::send_message(*client, crash::MessageKind::closing, {});
  (void)crash::ping(*client);
}

// Gives at most one notice per call. The note at the path handed to the crash handler goes first;
// a report in the crashes folder is taken only when the note yields nothing, and is otherwise left
// alone.
std::optional<std::string> take_last_run_notice(const std::filesystem::path& data_dir) {
  if (auto notice = crash::last_run_notice(crash::take_crash_note(note_path(data_dir))))
    return notice;
  if (auto report = crash::take_untold_report(data_dir / "crashes"))
    return crash::report_notice(*report);
  return std::nullopt;
}

Opener desktop_opener() {
  return [](std::string_view address) { launch::open_detached(address); };
}

void open_issue_form(std::string_view repository_web, const crash::Report& report, std::string_view what,
                     const Opener& open) {
  open(crash::crash_issue_address(repository_web, report, what));
}

// The system version is looked up and the address opened on a thread of its own, so the caller
// doesn't wait. The closure owns its copies, which is what allows the detach. An error here means
// the thread didn't start; what happens while opening isn't passed back.
Result<void> report_problem(SessionFacts facts, Opener open) {
  auto thread =
      tov::start_thread({.name = "report-problem"}, [facts = std::move(facts), open = std::move(open)] {
        std::string os = facts.os_version.empty() ? os_version_text() : facts.os_version;
        open(crash::problem_report_address(crash::repository_web, os, facts.language, facts.install));
      });
  if (!thread)
    return std::unexpected(thread.error());
  thread->detach();
  return {};
}

Result<void> report_problem_now(Opener open) {
  // os_version stays empty on purpose: report_problem then reads it on its own thread.
  SessionFacts facts;
  facts.install = std::string(tools::install_kind_text(tools::install_kind()));
  facts.language = std::string(i18n::current_language_code());
  return report_problem(std::move(facts), std::move(open));
}

std::string backtrace_text() {
  // At most 64 frames are listed; deeper stacks are cut there.
  void* frames[64];
  int count = ::backtrace(frames, 64);
  // One allocated block holds all the strings, so a single free releases them. It is null when
  // memory runs out, and each frame then shows "?".
  char** names = ::backtrace_symbols(frames, count);
  std::string text;
  for (int i = 0; i < count; ++i)
    text += fmt::format("{:>3}: {}\n", i, names ? names[i] : "?");
  std::free(names);
  return text;
}

} // namespace tov::app::crash_link
