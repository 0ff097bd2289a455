/*
 * Starts a detached yt-dlp install task, with an atomic flag to hold it to one start.
 */
#include "app/media/helpers.hpp"

#include <atomic>
#include <cstdio>

#include <fmt/format.h>

#include "app/settings/net_config.hpp"
#include "tools/install.hpp"
#include "tools/tools_folder.hpp"

namespace tov::helpers {
namespace {

std::atomic<bool> update_checked{false};

// Takes the path by value, because the detached coroutine outlives its caller's local.
Task<void> update_ytdlp(std::filesystem::path tools) {
  auto task = tools::install_ytdlp(std::move(tools), settings::current_net_config());
  auto installed = co_await std::move(task);
  if (!installed)
    fmt::print(stderr, "yt-dlp update check: {}\n", installed.error().message());
}

} // namespace

bool check_ytdlp_update_once(Runtime& runtime) {
  auto tools = tools::tools_dir();
  if (!tools || !tools::installed_ytdlp(*tools))
    return false;
  // Reads and sets the flag in one step, so two concurrent calls cannot both start.
  if (update_checked.exchange(true))
    return false;
  runtime.detach(update_ytdlp(*tools));
  return true;
}

} // namespace tov::helpers
