#pragma once
// The program's side of crash reporting, for the window start (headless
// and command-line runs have none): starting the crash monitor beside this
// program and telling it who we are, the fatal-signal handler and the panic
// path that ask it for a dump, the hang watch, the application state it is
// kept told of, the closing notice, what the next start says about the last
// run, and opening the report form when the user asks for it.
//
// Every wait for the monitor is bounded (connecting, pings, dumps): a dead
// or stuck monitor never keeps the program from going on or from ending.
//
// Threads: CrashWatch is made, stepped and finished on the thread that runs
// the frames; panic() may run on any thread; the fatal-signal handler on
// whichever thread got the signal.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <thread>

#include "app/core/health/hang_watch.hpp"
#include "base/error.hpp"
#include "crash/client.hpp"
#include "crash/report.hpp"

namespace tov::settings {
struct Settings;
}

namespace tov::app {
struct App;
}

namespace tov::app::crash_link {

struct SessionFacts {
  std::string install;  // the install kind's text
  std::string language; // stored, "system", or the first start's choice
  bool dark = false;
  std::string os_version;
};

// The facts of this start from its settings.
SessionFacts session_facts(const settings::Settings& settings);

// The Session record as compact JSON, keys in their fixed order.
// `renderer` is what draws and why ("OpenGL — the default here"), empty
// before the window's renderer is known.
std::string session_record(const SessionFacts& facts, std::uint32_t pid, const std::string& exe,
                           std::int64_t started, std::string_view renderer = {});

// Whether this start runs a crash monitor: not when TOV_CRASH_MONITOR is
// "off" (tests that want none, users who want none).
bool monitor_wanted();

// The crash reporting of one run.
class CrashWatch {
public:
  // Starts the monitor, a copy of this program that can show the crash
  // report window, unless it is switched off; sends the Session,
  // installs the fatal-signal handler and the panic path, and starts the
  // hang watch. Without a monitor the program runs on without dumps: panics
  // and freezes are only logged.
  static std::unique_ptr<CrashWatch> begin(const std::filesystem::path& data_dir, const SessionFacts& facts);

  CrashWatch(const CrashWatch&) = delete;
  CrashWatch& operator=(const CrashWatch&) = delete;
  ~CrashWatch();

  bool monitored() const { return beat_ != nullptr; }
  // Gives the application object the beat its logic step marks and the
  // sender of its AppState.
  void attach(App& app);
  // A UI step starts (the logic step marks its own start).
  void ui_step_starts();
  // A step has ended: the heartbeat is cleared and, after a reported
  // freeze, the monitor is told that the program answers again.
  void step_ends();
  // What draws the window, told to the monitor in the Session record again.
  void note_renderer(std::string_view renderer);
  // The end of a normal run (also when the watch is dropped): the hang watch
  // stops, the monitor is told the end is a normal one and the program waits
  // (bounded) until it took note. Once.
  void finish();

private:
  CrashWatch() = default;

  std::shared_ptr<FrameBeat> beat_; // none without a monitor
  // The Session sent at the start, for sending it again.
  SessionFacts facts_;
  std::string exe_;
  std::int64_t started_ = 0;
  HangWatchHooks hooks_;
  StoppableThread watch_;
  bool finished_ = false;
};

// A fault the program cannot go on from. Logged; the first of a process is
// sent to the monitor with a dump of the calling thread; then the panic hook
// in force runs (crash_log), the message goes to standard error and the
// process aborts.
// The calling thread's stack, one numbered frame a line.
std::string backtrace_text();

[[noreturn]] void panic(std::string_view message,
                        std::source_location where = std::source_location::current());

// The monitor is told that the process ends normally, for an end that
// skips the normal one (a restart). Any thread.
void notify_closing();

// The panic record of `message` as compact JSON.
std::string panic_record(std::string_view message, std::string_view location, std::string_view thread,
                         std::string_view backtrace);

// What the last run left to say, as the sentence to show; taken once: the
// note of a crash whose monitor did not answer, else the newest report the
// monitor wrote that no start has told of yet.
std::optional<std::string> take_last_run_notice(const std::filesystem::path& data_dir);

// Opens an address with the desktop's handler; tests give their own.
using Opener = std::function<void(std::string_view address)>;
Opener desktop_opener();

// Only on the user's request: opens the filled-in issue form.
void open_issue_form(std::string_view repository_web, const crash::Report& report, std::string_view what,
                     const Opener& open = desktop_opener());

// The report-problem command: opens the bug form with this copy's facts,
// from a thread of its own ("report-problem"); returns at once. The system's
// version text is read on that thread when `facts` has none. Fails, and
// opens nothing, when the system refuses the thread.
Result<void> report_problem(SessionFacts facts, Opener open = desktop_opener());
// The same for the command of the menus: the current interface language and
// this copy's install kind.
Result<void> report_problem_now(Opener open = desktop_opener());

} // namespace tov::app::crash_link
