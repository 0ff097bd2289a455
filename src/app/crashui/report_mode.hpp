#pragma once
// The crash report mode: the copy of the program that the window start runs
// as its crash monitor. It serves the watched program's dump channel,
// watches whether the program still runs, and waits. After a crash, a panic
// or a freeze it shows the crash report window; when the program disappears
// without closing normally and without a dump it writes an end report
// silently; after a normal close it ends without a trace. It never runs the
// download list, the automation channel or any other service.
//
// Threads: the process's main thread, which becomes the window's UI thread;
// the dump server and the parent watch run on threads of their own and only
// send events.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "app/core/app/channel.hpp"
#include "app/crashui/crash_window.hpp"
#include "base/error.hpp"
#include "crash/monitor.hpp"

namespace tov::crashui {

struct MonitorArgs {
  std::filesystem::path socket;
  std::filesystem::path data_dir;
  std::uint32_t parent = 0;
  friend bool operator==(const MonitorArgs&, const MonitorArgs&) = default;
};

// The first "--crash-monitor", "--data" and "--parent", each with the
// argument after it; the parent a decimal number of 32 bits (one leading
// plus sign allowed). None when one is missing or the number does not read:
// the start then goes on as a normal window start.
std::optional<MonitorArgs> read_monitor_args(std::span<const std::string> args);

// Whether the process runs (a process that cannot be opened does not).
bool process_alive(std::uint32_t pid);

struct WatchDelays {
  std::chrono::milliseconds every{2000};
  std::chrono::milliseconds after_end{8000};
};
// Asks every `every` whether the parent runs; once it does not, waits
// `after_end` more and sends a clean end with an empty context.
void watch_parent(std::uint32_t pid, app::Sender<ModeEvent> events, WatchDelays delays = {});

// Starts the monitor's two threads, each with a clone of `events`: the dump
// server (crash::run_monitor, its failure told as ServerFailed) and the
// watch of `parent`. Fails only when the system refuses a thread.
Result<void> start_monitor_threads(crash::MonitorOptions options, app::Sender<ModeEvent> events,
                                   std::uint32_t parent);

// What the wait ends in when a report window is wanted.
struct ReportWanted {
  crash::CrashContext context;
  std::optional<std::filesystem::path> dump;
  crash::CrashKind kind = crash::CrashKind::crash;
};

// Takes events until one decides: a dump (or a failed one) wants the
// window; a clean end, a server failure, the end of a program that never
// introduced itself, or a closed queue end the mode; any other end writes
// the end report first.
std::optional<ReportWanted> wait_for_report(app::Receiver<ModeEvent>& events,
                                            const std::filesystem::path& data_dir);

// The whole mode; an error when the window could not run (the report is
// then written without it).
Result<void> run_report_mode(const MonitorArgs& args);

} // namespace tov::crashui
