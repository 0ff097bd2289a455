#include "app/core/video/helpers.hpp"

#include <atomic>
#include <cstdio>
#include <string>

#include "base/log.hpp"
#include "tools/install.hpp"
#include "tools/tools_folder.hpp"

namespace tov::helpers {
namespace {

std::atomic<bool> update_checked{false};

Task<void> update_ytdlp(std::filesystem::path tools, download::EngineSettings settings) {
  auto task = tools::install_ytdlp(std::move(tools), std::move(settings));
  auto installed = co_await std::move(task);
  if (!installed) {
    // Nothing is shown in the window; a user who started the program from a
    // terminal still sees why yt-dlp stayed as it was.
    const std::string text = installed.error().message();
    std::fprintf(stderr, "yt-dlp update check: %s\n", text.c_str());
    log::logger("tolvane::helpers")->warn("yt-dlp update check: {}", text);
  } else
    log::logger("tolvane::helpers")->info("yt-dlp update check: {} in use", installed->version);
}

} // namespace

bool check_ytdlp_update_once(Runtime& runtime, download::EngineSettings settings) {
  auto tools = tools::tools_dir();
  // Only the copy the program installed is updated; the user's own program
  // and the system's are theirs to keep. Reading the record runs no program.
  if (!tools || !tools::read_current_record(*tools, tools::Helper::ytdlp))
    return false;
  if (update_checked.exchange(true))
    return false;
  runtime.detach(update_ytdlp(*tools, std::move(settings)));
  return true;
}

namespace detail {
void forget_update_check() {
  update_checked.store(false);
}
} // namespace detail

} // namespace tov::helpers
