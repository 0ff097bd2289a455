#pragma once
// The crash monitor's side: the handler that keeps the application's crash
// context and names the dump files, and the server that accepts the one
// application it watches and serves its frames.
//
// Threads: the handler runs on the server thread; events go out through the
// callback given at creation (the monitor's main loop).

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <variant>

#include "base/error.hpp"
#include "crash/context.hpp"
#include "platform/unique_fd.hpp"

namespace tov::crash {

struct DumpWritten {
  CrashContext context;
  std::filesystem::path path;
  CrashKind kind;
};
struct DumpFailed {
  CrashContext context;
  std::string error;
  CrashKind kind;
};
struct RecoveredEvent {};
struct ClientGone {
  CrashContext context;
  bool closing = false;
};
using MonitorEvent = std::variant<DumpWritten, DumpFailed, RecoveredEvent, ClientGone>;

// "%Y-%m-%d_%H-%M-%S-{kind}" in local time.
std::string dump_file_stem(CrashKind kind, std::chrono::system_clock::time_point when);

struct DumpFile {
  platform::UniqueFd fd;
  std::filesystem::path path;
};

// A new dump file in `folder` (0700, created when missing): {stem}.dmp, or
// {stem}-2.dmp and so on (or another extension, for reports without a dump) when a dump of the same second is
// already there, never replacing one. The file is 0600.
Result<DumpFile> create_dump_file(const std::filesystem::path& folder, const std::string& stem,
                                  std::string_view extension = ".dmp");

class Handler {
public:
  Handler(std::filesystem::path data_dir, std::function<void(MonitorEvent)> send);

  // A context message (the frame's kind minus 4).
  void on_message(std::uint32_t kind, std::string_view payload);
  Result<DumpFile> create_minidump_file();
  // The end of writing a dump: its path, or the error.
  void on_minidump_created(const Result<std::filesystem::path>& written);
  // False when no application is left and the server should stop.
  bool on_client_gone(std::size_t still_connected);

  CrashContext context_snapshot() const;
  const std::filesystem::path& crashes_folder() const { return crashes_; }

private:
  void send_event(MonitorEvent event);

  std::filesystem::path crashes_;
  mutable std::mutex context_lock_;
  CrashContext context_;
  std::mutex send_lock_;
  std::function<void(MonitorEvent)> send_;
};

struct MonitorOptions {
  std::filesystem::path socket;
  std::filesystem::path data_dir;
  pid_t parent = 0;
  // How long the monitor waits for its application to connect.
  std::chrono::milliseconds connect_limit{10000};
};

// Listens on the socket, accepts only `parent` (this user, that process),
// serves it until it goes away, and gives the handler's events to `events`.
// Fails when the socket cannot be made or the application never connects.
Result<void> run_monitor(const MonitorOptions& options, std::function<void(MonitorEvent)> events);

} // namespace tov::crash
