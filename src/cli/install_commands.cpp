/*
 * Fetches one helper program into the tools folder and reports the result. The engine settings are
 * bound to the run's context before `install_helper` downloads with them, and a missing folder or
 * a failed install ends the task with a `RunError` and no result line.
 */
#include "cli/install_commands.hpp"

#include <fmt/format.h>

#include "tools/client_config.hpp"
#include "tools/install.hpp"

namespace tov::cli {

Task<std::expected<void, RunError>> run_install(tools::Helper helper, download::EngineContextRef context,
                                                bool json) {
  const auto tools_dir = tools::tools_dir();
  if (!tools_dir)
    co_return std::unexpected(RunError("no data folder"));
  // The console has no network options: the engine's defaults under the
  // program's own user agent.
  download::EngineSettings settings = download::with_context(tools::engine_client_config(), context);
  const std::filesystem::path folder = *tools_dir;
  auto installed = co_await tools::install_helper(helper, folder, settings);
  if (!installed)
    co_return std::unexpected(RunError(installed.error().message()));
  // Success prints a single result, as a JSON object or as text, and both forms carry the tool,
  // its version and its path.
  const std::string_view name = tools::folder_name(helper);
  if (json)
    write_json_line(
        JsonObject{{"path", installed->exe.string()}, {"tool", name}, {"version", installed->version}});
  else
    write_text(
        fmt::format("{} {} verified and installed: {}\n", name, installed->version, installed->exe.string()));
  co_return std::expected<void, RunError>{};
}

} // namespace tov::cli
