#pragma once
// The common spine of every helper run (yt-dlp, gallery-dl): command lines
// with their fixed arguments, starting a helper in its own process group that
// dies with this program and is stopped as a group, collecting its standard
// error, short captured runs under a time limit, and the one sentence a
// failed run is reported with.
//
// Threads: worker threads and background tasks, never the UI thread. A
// ToolChild is owned by one run; its StderrLog is shared with the reader
// thread.

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "base/error.hpp"
#include "platform/unique_fd.hpp"
#include "tools/release.hpp"
#include "tools/temp_file.hpp"
#include "tools/tools_folder.hpp"

namespace tov::tools::proc {

using platform::UniqueFd;

// The error of any helper run.
struct RunError {
  enum class Kind : std::uint8_t { Adapter, BadArgument, Start, TimedOut, Failed };
  Kind kind = Kind::Failed;
  std::string program; // "yt-dlp", "gallery-dl", "the network adapter's relay"
  std::string detail;  // the adapter's text, the system's text or the message

  static RunError adapter(std::string text) { return {Kind::Adapter, {}, std::move(text)}; }
  static RunError bad_argument() { return {Kind::BadArgument, {}, {}}; }
  static RunError start(std::string program, std::string text) {
    return {Kind::Start, std::move(program), std::move(text)};
  }
  static RunError timed_out(std::string program) { return {Kind::TimedOut, std::move(program), {}}; }
  static RunError failed(std::string program, std::string message) {
    return {Kind::Failed, std::move(program), std::move(message)};
  }

  std::string message() const;
};

// A helper's command line and the changes to the environment it inherits.
struct Command {
  std::filesystem::path program;
  std::vector<std::string> args;
  // Variables set (a value) or removed (none), applied in order.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  // Texts that must never reach a message or a log line (proxy sign-ins):
  // standard error lines have them masked before anyone reads them.
  std::vector<std::string> secrets;

  void set_env(std::string name, std::string value) { env.emplace_back(std::move(name), std::move(value)); }
  void remove_env(std::string name) { env.emplace_back(std::move(name), std::nullopt); }
};

// What the standard error reader of one run collected.
struct StderrLog {
  std::mutex lines_mutex;
  std::deque<std::string> lines; // the last 20, oldest first
  std::mutex warnings_mutex;
  std::vector<std::string> warnings; // at most 50
  std::atomic<bool> done{false};
};

inline constexpr std::size_t k_kept_lines = 20;
inline constexpr std::size_t k_kept_warnings = 50;

// A started helper: the leader of its own process group. Dropping it kills
// the whole group and reaps the leader.
class ToolChild {
public:
  ToolChild(pid_t pid, UniqueFd out, std::shared_ptr<StderrLog> log, std::string program)
      : pid_(pid), out_(std::move(out)), log_(std::move(log)), program_(std::move(program)) {}
  ToolChild(ToolChild&& other) noexcept;
  ToolChild& operator=(ToolChild&& other) noexcept;
  ToolChild(const ToolChild&) = delete;
  ToolChild& operator=(const ToolChild&) = delete;
  ~ToolChild();

  pid_t pid() const { return pid_; }
  const std::string& program() const { return program_; }
  const std::shared_ptr<StderrLog>& log() const { return log_; }
  // The read end of standard output, handed to the run's reader.
  UniqueFd take_stdout() { return std::move(out_); }

  // None while the helper runs; its exit code (128 + signal) once it ended.
  Result<std::optional<int>> try_wait();
  // Ends the helper and every process of its group, and reaps the helper.
  void kill();

private:
  void release();
  pid_t pid_ = -1;
  std::optional<int> exit_;
  UniqueFd out_;
  std::shared_ptr<StderrLog> log_;
  std::string program_;
};

// Refuses a text holding a carriage return, a line feed or NUL.
std::expected<std::string, RunError> check_argument(std::string_view text);

// A command for the helper with PYTHONIOENCODING=utf-8.
Command python_command(const std::filesystem::path& program);

void append_args(Command& command, const std::vector<std::string>& args);

// The yt-dlp command for look-ups and listings (see the .cpp for the order).
std::expected<Command, RunError> ytdlp_command(const std::filesystem::path& ytdlp,
                                               const std::vector<std::string>& extra,
                                               std::string_view address);
// The gallery-dl command for probes and gallery runs.
std::expected<Command, RunError> command(const Installed& gallery_dl, const std::vector<std::string>& extra,
                                         std::string_view address);

// The arguments naming yt-dlp's JavaScript runtime, worked out once per
// process from PATH.
const std::vector<std::string>& js_runtime_args();
// The same from the PATH folders and the home folder given.
std::vector<std::string> js_runtime_args_in(const std::vector<std::filesystem::path>& folders,
                                            const std::optional<std::filesystem::path>& home);
// js_runtime_args() for a yt-dlp that understands them (2025.11.12 on); none
// for an older one, which would refuse the unknown option. The version it
// answers is kept for the process's life; a failed question is asked again.
std::vector<std::string> js_runtime_args_for(const std::filesystem::path& ytdlp);
// The first folder holding `name` as a regular file.
std::optional<std::filesystem::path> find_program(const std::vector<std::filesystem::path>& folders,
                                                  std::string_view name);

// Starts the helper: standard input the null device, output and error piped,
// its own process group, killed when this program dies.
std::expected<ToolChild, RunError> spawn(const Command& command, std::string_view program_name);

// Runs the helper to its end and gives its standard output.
std::expected<std::string, RunError> run_capture(const Command& command, std::string_view program_name,
                                                 unsigned limit_seconds);

// The Failed error of a run that ended badly, from its collected stderr.
RunError failure_message(const ToolChild& child);

// The cookie hint of one stderr line, when it names a cookie problem that
// the message does not already hold.
std::optional<std::string> cookie_hint(std::string_view line, std::string_view message);

struct InputFlags {
  bool no_input = true;
  bool user_agent_option = true;
};
InputFlags supports_no_input(std::string_view version);

// Masks every secret in `line`.
std::string mask_secrets(std::string line, const std::vector<std::string>& secrets);

} // namespace tov::tools::proc

namespace tov::tools {

struct VersionTriple {
  std::uint32_t major = 0, minor = 0, patch = 0;
  friend auto operator<=>(const VersionTriple&, const VersionTriple&) = default;
};
// parse_version_triple (tools/release.hpp) as a comparable record.
std::optional<VersionTriple> version_triple(std::string_view text);
bool version_newer(std::string_view latest, std::string_view installed);

} // namespace tov::tools
