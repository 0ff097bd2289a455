#pragma once
// The window program's side of crash reporting: starting the crash monitor
// beside this program and telling it who we are, the hang watch's line to
// it, the closing notice, what the next start says about a crash that left
// no report, and opening the report form when the user asks for it.
//
// Threads: start and the notice on the main thread at start-up; the hooks
// from the hang watch's thread; closing from the main thread at the end.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/hang_watch.hpp"
#include "crash/client.hpp"
#include "crash/report.hpp"

namespace tov::app::crash_link {

struct SessionFacts {
  std::string install;  // the install kind's text
  std::string language; // stored, "system", or the first start's choice
  bool dark = false;
  std::string os_version;
};

// The Session record as compact JSON, keys in their fixed order.
std::string session_record(const SessionFacts& facts, std::uint32_t pid, const std::string& exe,
                           std::int64_t started);

// Starts the monitor ("tolvane-crash-monitor" beside this program), sends
// the session and installs the crash handler. None when there is no monitor:
// the program then runs without crash dumps.
std::unique_ptr<crash::CrashClient> start(const std::filesystem::path& data_dir, const SessionFacts& facts);

// What the hang watch reaches the monitor through.
HangWatchHooks hang_watch_hooks(const crash::CrashClient& client);

// Tells the monitor the end is a normal one, and waits (bounded) until it
// has taken note.
void notify_closing(const crash::CrashClient& client, std::string_view reason);

// The note the last run's crash left when its monitor did not answer, as
// the sentence to show; taken once.
std::optional<std::string> take_last_run_notice(const std::filesystem::path& data_dir);

// Only on the user's request: opens the filled-in issue form in the browser.
void open_issue_form(std::string_view repository_web, const crash::Report& report, std::string_view what);

} // namespace tov::app::crash_link
