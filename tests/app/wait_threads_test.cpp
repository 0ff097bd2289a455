// Threads that wait on the system: the turn-off worker with real commands,
// and the watch on a real child process's end.

#include "app/core/health/wait_threads.hpp"

#include <csignal>
#include <thread>

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

// Runs real commands and a real sleeping child to check how failures and ends are reported. A
// power-off error becomes a notice in a queue, and a child's end becomes an event on a channel.
// POSIX leaves the declaration of environ to the program, and spawn_sleeper passes it on.
extern char** environ;

namespace tov::app::test {
namespace {

// The reason is the trimmed stderr text, else the exit code, else the error of the spawn itself.
// Success leaves the queue empty.
TEST(PowerOff, FailuresBecomeTheNotice) {
  struct Case {
    const char* name;
    PowerOffCommand command;
    std::optional<std::string> error;
  } cases[] = {
      {"succeeds", {"true", {}}, std::nullopt},
      {"refusal on stderr",
       {"sh", {"-c", "echo '  Interactive authentication required.  ' >&2; exit 1"}},
       "Interactive authentication required."},
      {"silent failure", {"sh", {"-c", "exit 1"}}, "exit code: 1"},
      {"cannot start", {"/nonexistent/poweroff", {}}, "posix_spawn: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(power_off_error(c.command), c.error);
    auto notices = std::make_shared<NoticeQueue>();
    power_off_thread(c.command, notices);
    auto shown = notices->take_all();
    ASSERT_EQ(shown.size(), c.error ? 1u : 0u);
    if (c.error) {
      EXPECT_EQ(shown[0].title, "Turn off computer");
      EXPECT_EQ(shown[0].message, "The computer could not be turned off: " + *c.error);
    }
  }
}

// The caller must kill and reap the child; the 30 seconds limit how long a forgotten one stays.
pid_t spawn_sleeper() {
  pid_t pid = 0;
  const char* argv[] = {"sleep", "30", nullptr};
  EXPECT_EQ(::posix_spawnp(&pid, "sleep", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  return pid;
}

TEST(ProcessEndWatch, EventFollowsTheEndOfARealChild) {
  pid_t child = spawn_sleeper();
  EXPECT_TRUE(process_alive(std::uint32_t(child)));
  auto [events, received] = make_channel<ProcessEnded>();
  std::jthread watch([child, events = std::move(events)]() mutable {
    process_end_watch(std::uint32_t(child), std::move(events), {std::chrono::milliseconds(0)});
  });
  EXPECT_EQ(received.try_receive().has_value(), false);
  ::kill(child, SIGKILL);
  // This blocks until the event comes, and it comes before waitpid, so the watch must notice a
  // child that has ended but isn't reaped.
  EXPECT_TRUE(received.receive().has_value());
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_FALSE(process_alive(std::uint32_t(child)));
}

TEST(ProcessEndWatch, ProcessThatCannotBeOpenedCountsAsEnded) {
  pid_t child = spawn_sleeper();
  ::kill(child, SIGKILL);
  // Reaping first frees the pid, so the watch finds no process to open and must still send its
  // event.
  int status = 0;
  ::waitpid(child, &status, 0);
  auto [events, received] = make_channel<ProcessEnded>();
  process_end_watch(std::uint32_t(child), std::move(events), {std::chrono::milliseconds(0)});
  EXPECT_TRUE(received.receive().has_value());
}

} // namespace
} // namespace tov::app::test
