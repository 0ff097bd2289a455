/*
 * Connects this process to the crash monitor. start launches the monitor, sends the session record
 * and then installs the crash handler; the client it returns is what the hang watch hooks and the
 * closing notice talk through. The crash handler and take_last_run_notice share one note path,
 * which is how a note from one run reaches the next.
 */
#include "app/core/crash_link.hpp"

#include <ctime>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "app/core/launch.hpp"
#include "base/log.hpp"
#include "crash/issue_link.hpp"
#include "platform/spawn.hpp"

namespace tov::app::crash_link {
namespace {

std::filesystem::path note_path(const std::filesystem::path& data_dir) {
  return data_dir / "crashes" / "unreported";
}

} // namespace

std::string session_record(const SessionFacts& facts, std::uint32_t pid, const std::string& exe,
                           std::int64_t started) {
  nlohmann::ordered_json record;
  record["version"] = TOV_VERSION;
  record["commit"] = "unknown";
  record["install"] = facts.install;
  record["os"] = "Linux";
  record["os_version"] = facts.os_version;
  record["arch"] = "x86_64";
  record["language"] = facts.language;
  record["dark"] = facts.dark;
  record["pid"] = pid;
  record["exe"] = exe;
  record["started"] = started;
  record["renderer"] = "";
  // Compact output. Bytes that aren't valid UTF-8, possible in a path such as exe, are replaced;
  // the default handler would throw.
  return record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Null when the program's own path can't be resolved or the monitor doesn't start, so callers must
// check before using the client. A crash handler that fails to install is only logged, and the
// client is still returned.
std::unique_ptr<crash::CrashClient> start(const std::filesystem::path& data_dir, const SessionFacts& facts) {
  auto log = log::logger("tolvane::crash");
  auto exe = platform::own_program_resolved();
  if (!exe) {
    log->warn("crash monitor didn't start: {}", exe.error().message());
    return nullptr;
  }
  auto client = crash::start_monitor(exe->parent_path() / "tolvane-crash-monitor", data_dir);
  if (!client)
    return nullptr;
  crash::send_message(*client, crash::MessageKind::session,
                      session_record(facts, static_cast<std::uint32_t>(::getpid()), exe->string(),
                                     static_cast<std::int64_t>(std::time(nullptr))));
  if (!crash::install_crash_handler(*client, note_path(data_dir)))
    log->warn("crash reports: native crashes won't be caught");
  else
    log->info("crash reports on");
  return client;
}

// The hooks keep a reference to the client, so it must outlive them and the thread that calls
// them.
HangWatchHooks hang_watch_hooks(const crash::CrashClient& client) {
  HangWatchHooks hooks;
  hooks.send = [&client](std::uint8_t kind, std::string payload) {
    // Kinds arrive 4 above the MessageKind values: 5 is sent as the kind with value 1.
    crash::send_message(client, static_cast<crash::MessageKind>(kind - 4), payload);
  };
  hooks.ping = [&client] { return crash::ping(client); };
  hooks.request_dump = [&client] { crash::request_dump_here(client); };
  return hooks;
}

void notify_closing(const crash::CrashClient& client, std::string_view reason) {
  log::logger("tolvane::crash")->info("closing: {}", reason);
  // Sent before the ping, whose answer is what the wait is for; its result is dropped because
  // closing goes on either way.
  crash::send_message(client, crash::MessageKind::closing, {});
  (void)crash::ping(client);
}

std::optional<std::string> take_last_run_notice(const std::filesystem::path& data_dir) {
  return crash::last_run_notice(crash::take_crash_note(note_path(data_dir)));
}

void open_issue_form(std::string_view repository_web, const crash::Report& report, std::string_view what) {
  launch::open_detached(crash::crash_issue_address(repository_web, report, what));
}

} // namespace tov::app::crash_link
