/*
 * Holds blocking waits meant for threads of their own: one runs a turn-off command and queues a
 * notice if it fails, the other waits for a process to end and then sends an event.
 * `process_alive` asks the same question as the watch, but without waiting.
 */
#include "app/core/health/wait_threads.hpp"

#include <thread>

#include <cerrno>

#include <poll.h>
#include <signal.h>

#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"
#include "platform/process_watch.hpp"
#include "platform/run_command.hpp"

namespace tov::app {

std::optional<std::string> power_off_error(const PowerOffCommand& command) {
  auto ran = platform::run_and_wait(command.program, command.args);
  if (!ran)
    return ran.error().message();
  if (ran->exit_code == 0)
    return std::nullopt;
  // The command's own words are the better explanation; the exit code is used when it printed
  // nothing but white space.
  std::string text(text::trim(utf8::sanitized(ran->err)));
  if (!text.empty())
    return text;
  // Codes with the top bit set read better in hexadecimal: -1 becomes "0xffffffff", while 1 stays
  // "1".
  auto code = std::uint32_t(ran->exit_code);
  return "exit code: " + (code & 0x80000000u ? fmt::format("0x{:x}", code) : std::to_string(code));
}

void power_off_thread(PowerOffCommand command, std::shared_ptr<NoticeQueue> notices) {
  auto error = power_off_error(command);
  if (!error || !notices)
    return;
  notices->queue_notice({.title = std::string(i18n::tr("Turn off computer")),
                         .message = i18n::format_named(
                             i18n::tr("The computer could not be turned off: {error}"), {{"error", *error}}),
                         .by_itself = true});
}

bool process_alive(std::uint32_t pid) {
  auto opened = platform::open_process(pid);
  if (opened.outcome != platform::ProcessOpen::opened)
    return false;
  pollfd fd{opened.handle.get(), POLLIN, 0};
  // A pidfd becomes readable when its process ends. With a timeout of 0, a result of 0 therefore
  // means it has not ended.
  return ::poll(&fd, 1, 0) == 0;
}

void process_end_watch(std::uint32_t pid, Sender<ProcessEnded> events, ProcessWatchDelays delays) {
  // A pidfd wakes this thread when the process ends, in place of asking
  // every 2 seconds; a process that cannot be opened counts as ended.
  auto opened = platform::open_process(pid);
  // Where no pidfd is to be had, signal 0 tests for existence without sending anything. EPERM
  // means the process exists but belongs to someone else, so the loop goes on.
  if (opened.outcome == platform::ProcessOpen::opened)
    (void)platform::wait_process_end(opened.handle);
  else if (opened.outcome == platform::ProcessOpen::unavailable)
    while (::kill(pid_t(pid), 0) == 0 || errno == EPERM)
      std::this_thread::sleep_for(std::chrono::seconds(2));
  std::this_thread::sleep_for(delays.after_end);
  events.send(ProcessEnded{});
}

} // namespace tov::app
