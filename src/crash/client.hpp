#pragma once
// The application's side of the crash monitor link: starting the monitor,
// the context messages, pings, and the crash handler that asks the monitor
// for a dump when a fatal signal arrives.
//
// Every wait for the monitor is bounded: a monitor that died or hangs never
// keeps the application from going on or from ending.
//
// Threads: the messages and pings may come from any thread (one send call
// per frame); the crash handler runs on whichever thread got the signal and
// only uses async-signal-safe calls.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "crash/transport.hpp"
#include "platform/detached.hpp"
#include "platform/unique_fd.hpp"

namespace tov::crash {

inline constexpr std::chrono::milliseconds connect_limit{5000};
inline constexpr std::chrono::milliseconds connect_retry{25};
inline constexpr int ping_limit_ms = 2000;
// Long enough for the monitor to stop every thread and read their stacks.
inline constexpr int dump_limit_ms = 5000;

class CrashClient {
public:
  CrashClient(platform::UniqueFd socket, platform::DetachedProcess monitor)
      : socket_(std::move(socket)), monitor_(std::move(monitor)) {}

  int socket() const { return socket_.get(); }
  pid_t monitor_pid() const { return monitor_.pid; }
  const platform::DetachedProcess& monitor() const { return monitor_; }

private:
  platform::UniqueFd socket_;
  platform::DetachedProcess monitor_;
};

// Starts `monitor_program` as the monitor of this process and connects to
// it (attempts 25 ms apart for up to `limit`). None, with a WARN line, when
// it could not be started, ended before it listened, did not answer, or the
// process at the socket is not the monitor that was started.
std::unique_ptr<CrashClient> start_monitor(const std::filesystem::path& monitor_program,
                                           const std::filesystem::path& data_dir,
                                           std::chrono::milliseconds limit = connect_limit);

// One context message; a send error is dropped.
void send_message(const CrashClient& client, MessageKind kind, std::string_view payload);

// Sends a ping and waits (at most ping_limit_ms) for the pong.
bool ping(const CrashClient& client);

// Whether the process goes on after a requested dump (a freeze) or ends
// right after it (a panic): then the fatal signal of that end takes no
// second dump.
enum class DumpEnd : std::uint8_t { process_goes_on, process_ends };

// Asks for a dump of the calling thread as it is now (a panic or a freeze),
// waiting at most dump_limit_ms. True when the monitor answered that it
// dumped; anything else is logged as an invalid response.
bool request_dump_here(const CrashClient& client, DumpEnd end = DumpEnd::process_goes_on);

// Installs the handlers of the fatal signals (segmentation fault, bus error,
// illegal instruction, arithmetic error, abort, trap, bad system call) on an
// alternate stack, so a stack overflow is caught too. The handler asks the
// monitor for a dump, waits at most dump_limit_ms for its answer, and then
// lets the signal end the process as it would have. When the monitor did not
// answer, it leaves `note` (a file, written with a single call) for the next
// start. The client must outlive the process's run.
bool install_crash_handler(const CrashClient& client, const std::filesystem::path& note);

// Gives the calling thread its own alternate signal stack, for threads that
// may overflow their stack (the main thread gets one at installation).
void add_thread_signal_stack();

// The note a crash left when the monitor could not take its dump, removed
// as it is read; none when the last run left none.
std::optional<std::string> take_crash_note(const std::filesystem::path& note);

} // namespace tov::crash
