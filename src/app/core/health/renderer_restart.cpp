/*
 * Replaces this process with a fresh one: the caller's last work is done first, then the new
 * process is started, and this one ends whether or not that succeeded.
 */
#include "app/core/health/renderer_restart.hpp"

#include <unistd.h>

#include "app/core/health/crash_link.hpp"
#include "base/log.hpp"
#include "platform/detached.hpp"
#include "platform/spawn.hpp"

extern char** environ;

namespace tov::renderer {

std::vector<std::string> restart_environment(char** environment) {
  std::vector<std::string> kept;
  for (char** entry = environment; entry && *entry; ++entry) {
    std::string_view text = *entry;
    // The '=' is part of the match, so a variable whose name merely begins the same way is kept.
    if (!text.starts_with("TOV_RENDERER="))
      kept.emplace_back(text);
  }
  return kept;
}

void restart_with_fallback(std::string_view reason, const std::function<void()>& before_end) {
  auto log = log::logger("tolvane::renderer::gpu");
  log->warn("{}: starting TOV again", reason);
  if (before_end)
    before_end();
  bool started = false;
  if (auto program = platform::own_program_resolved())
    started = platform::start_detached(*program, {"/updated"}, restart_environment(environ)).has_value();
  if (!started)
    log->error("TOV couldn't start again");
  app::crash_link::notify_closing();
  // `_exit` runs no destructors or exit handlers, so the log has to be flushed by hand.
  log->flush();
  ::_exit(1);
}

} // namespace tov::renderer
