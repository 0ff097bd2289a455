#pragma once
// The crash report window's records and what its parts say and do, apart
// from their drawing: the report state the report job fills in while the
// window shows it, the headline, the status line, the buttons and their
// actions. Nothing is sent by itself: sending opens the filled-in issue
// form in the browser for the user to check and submit.
//
// Threads: the job writes the shared state on its own thread; the window
// copies it at the start of each frame on the UI thread and acts there.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.hpp"
#include "crash/issue_search.hpp"
#include "crash/report.hpp"
#include "crash/symbols.hpp"

namespace tov {
class Runtime;
}

namespace tov::crash {

struct ReportState {
  // Present while the symbols download runs: bytes done, and the total once known.
  std::optional<std::pair<std::uint64_t, std::optional<std::uint64_t>>> symbol_progress;
  std::optional<Report> report;
  std::optional<std::string> symbols_error;
  std::optional<FoundIssue> found;
  bool searching = false;
};

// The state shared by the job and the window; every change asks the window
// for a frame.
class SharedReportState {
public:
  explicit SharedReportState(std::function<void()> wake = {}) : wake_(std::move(wake)) {}
  ReportState copy() const {
    std::lock_guard lock(mutex_);
    return state_;
  }
  template <class Change> void change(Change&& apply) {
    {
      std::lock_guard lock(mutex_);
      apply(state_);
    }
    if (wake_)
      wake_();
  }

private:
  mutable std::mutex mutex_;
  ReportState state_;
  std::function<void()> wake_;
};

// What the job reaches the network through; tests give their own.
struct ReportJobHooks {
  std::function<Result<void>(Runtime& runtime, std::string_view version, const FetchProgress& progress)>
      fetch_symbols;
  std::function<std::optional<FoundIssue>(std::string_view signature)> search;
};
// The symbols come through the download engine with `net` (the network
// choices of the program's own requests) on a runtime of their own; the
// search is one request.
ReportJobHooks network_hooks(const std::filesystem::path& data_dir, SymbolSource symbols = {},
                             IssueSearchSource issues = {}, download::EngineSettings net = {});

struct ReportJob {
  CrashContext context;
  std::filesystem::path data_dir;
  std::optional<std::filesystem::path> dump;
  CrashKind kind = CrashKind::crash;
  std::shared_ptr<SharedReportState> state;
  ReportJobHooks hooks;
};

// The job: the report at once; then, for a released build whose stacks lack
// names, its symbols and the report again; then the search for an issue
// already filed with the report's signature (only the signature and the
// repository's name go out).
void build_report(const ReportJob& job);
// Runs build_report on a worker of its own (unnamed, the workers' stack),
// which is never joined: the job ends by itself, or with the process when
// the window closes. Fails only when the system refuses a thread.
Result<void> start_report_job(ReportJob job);

// Looks for an issue already filed with the report's signature; the job's
// last step. Blocks. A second call while one search runs does nothing.
void search_known_issue(SharedReportState& state, const ReportJobHooks& hooks);

// The window's own fields.
struct CrashWindow {
  CrashKind kind = CrashKind::crash;
  std::string note; // what the user was doing
  std::optional<std::string> notice;
  bool attach_dump = false;
  bool thawed = false;
};

std::string_view headline(CrashKind kind, bool alive, bool thawed);
// None: no status line.
std::optional<std::string> status_line(const ReportState& state, const std::optional<std::string>& notice);

struct CrashButtons {
  std::string_view send;
  bool send_enabled = false; // and the default button
  bool copy_enabled = false;
  std::optional<std::string_view> restart; // none: not shown
};
CrashButtons crash_buttons(const CrashWindow& window, const ReportState& state, bool alive);

// Whether the "attach the .dmp" box is shown: the report names a dump that
// is there.
bool dump_box_shown(const ReportState& state);

// The report, after what the user was doing when they said it.
std::string text_to_hand_on(const Report& report, std::string_view note);

enum class CrashAction : std::uint8_t { send, copy, open_folder, restart, close };

struct CrashWindowEffects {
  std::function<void(std::string_view address)> open;
  std::function<void(std::string_view text)> copy_text;
  std::function<void(const std::filesystem::path& file)> reveal;
  std::function<void()> end_program;   // the watched program, still running
  std::function<void()> start_program; // a new copy, not waited for
  std::function<void()> close;
};

inline constexpr std::string_view repository_web = "https://github.com/tolvane/tolvane";

void act(CrashAction action, CrashWindow& window, const ReportState& state, bool alive,
         const CrashWindowEffects& effects, std::string_view repository = repository_web);

} // namespace tov::crash
