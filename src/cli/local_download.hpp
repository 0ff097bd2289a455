#pragma once
// `get` and `resume`: one download with the engine in this process, watched
// until it ends, with progress, Ctrl+C pausing and the resume hint.
//
// Threads: the tasks run on the runtime the command-line mode drives; the
// pure helpers may be called from any thread.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/runtime.hpp"
#include "cli/account_lookup.hpp"
#include "cli/cli_command.hpp"
#include "cli/output.hpp"
#include "engine/download/engine_settings.hpp"
#include "engine/download/job.hpp"
#include "engine/net/net.hpp"

namespace tov::cli {

using CommandResult = std::expected<void, RunError>;

// Both download with `context`'s services and ask its account lookup.
Task<CommandResult> run_get(Get get, download::EngineContextRef context, bool json);
Task<CommandResult> run_resume(Resume resume, download::EngineContextRef context, bool json);

// "Name: value" texts as a header map (repeated names keep every value), or
// the first text's fault.
std::expected<download::HeaderMap, std::string> parse_headers(const std::vector<std::string>& texts);

// None: any adapter; otherwise the adapter the choice names among the
// computer's, or a missing one of that name.
net::AdapterBinding adapter_binding(const std::optional<std::string>& choice);

// The engine's defaults with the connection count given.
download::EngineSettings engine_settings(std::uint32_t connections);

// The account route: asks the lookup unless `direct`; an account's unlocker
// goes into the settings and is announced; a failure is a warning.
Task<download::EngineSettings> print_warning(download::EngineSettings settings, url::Url address,
                                             AccountLookup lookup, bool direct, bool json);

// Where `get -o OUTPUT` saves: into OUTPUT when it is a folder or names
// one (ends in a slash), else as the file OUTPUT.
download::Destination output_destination(const std::filesystem::path& output);

// Watches the job to its end, printing progress, and reports the result; a
// failure of the server's sign-in (FTP 530) ends with `refused_sign_in` after
// the engine's text when it is given.
Task<CommandResult> run_download(download::JobHandle handle, bool json, std::string refused_sign_in = {});

// What one progress report shows.
struct Progress {
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> size;
  double speed = 0.0;
  std::size_t connections = 0;
  std::size_t segments = 0;
};

Progress progress_of(const download::JobSnapshot& snapshot, double speed);
// "\r 42.0% 1.00 MB / 2.38 MB  0.50 MB/s  conns 3  segs 4   "
std::string progress_line(const Progress& progress);
JsonObject progress_event(const Progress& progress);

// The lines printed when the job ended.
std::string saved_line(const std::filesystem::path& path, std::uint64_t size, double seconds);
std::string paused_lines(const std::filesystem::path& state);

} // namespace tov::cli
