#include "platform/process_watch.hpp"

#include <chrono>
#include <climits>
#include <csignal>
#include <memory>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/console.hpp"
#include "support/child.hpp"
#include "support/latch.hpp"
#include "support/thread_census.hpp"

namespace {

using namespace std::chrono_literals;
using tov::platform::ProcessOpen;

// A child that waits until it is killed; killed and collected on destruction.
class Sleeper {
public:
  Sleeper() {
    pid_ = ::fork();
    if (pid_ == 0) {
      while (true)
        ::pause();
    }
  }
  Sleeper(const Sleeper&) = delete;
  Sleeper& operator=(const Sleeper&) = delete;
  ~Sleeper() { kill(); }

  pid_t pid() const { return pid_; }
  void kill() {
    if (pid_ <= 0)
      return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

private:
  pid_t pid_ = -1;
};

// The id of a process that has ended and been collected.
std::uint32_t ended_pid() {
  pid_t pid = ::fork();
  if (pid == 0)
    ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return static_cast<std::uint32_t>(pid);
}

TEST(ProcessWatch, OpensOnlyRunningProcesses) {
  EXPECT_EQ(tov::platform::open_process(static_cast<std::uint32_t>(::getpid())).outcome, ProcessOpen::opened);
  struct Case {
    const char* what;
    std::uint32_t pid;
  };
  const Case cases[] = {
      {"ended and collected", ended_pid()},
      {"zero", 0},
      {"above the pid_t range", static_cast<std::uint32_t>(INT_MAX) + 1},
      {"the largest 32-bit number", UINT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto opened = tov::platform::open_process(c.pid);
    EXPECT_EQ(opened.outcome, ProcessOpen::not_running);
    EXPECT_FALSE(opened.handle.valid());
  }
}

TEST(ProcessWatch, CallsBackWhenTheProcessIsKilledAndNotBefore) {
  Sleeper sleeper;
  auto opened = tov::platform::open_process(static_cast<std::uint32_t>(sleeper.pid()));
  ASSERT_EQ(opened.outcome, ProcessOpen::opened);
  // Shared: the detached watch may outlive this test if it fails.
  auto ended = std::make_shared<tov::test::Latch>();
  ASSERT_TRUE(tov::platform::watch_process_end(std::move(opened.handle), [ended] { ended->release(); }));

  // Nothing to wait for but a while without a call: the time is the point.
  EXPECT_FALSE(ended->wait(200ms)) << "called back while the process still runs";
  auto killed_at = std::chrono::steady_clock::now();
  sleeper.kill();
  ASSERT_TRUE(ended->wait(2s));
  EXPECT_LT(std::chrono::steady_clock::now() - killed_at, 1s);
}

// The launcher watch of the command-line mode and the crash monitor's watch
// of its program are this thread.
TEST(ProcessWatch, TheWatchIsAWorkerWithTheWorkersStack) {
  Sleeper sleeper;
  auto opened = tov::platform::open_process(static_cast<std::uint32_t>(sleeper.pid()));
  ASSERT_EQ(opened.outcome, ProcessOpen::opened);
  tov::test::keep_worker_stacks_ready();
  const auto before = tov::test::thread_ids();
  auto ended = std::make_shared<tov::test::Latch>();
  ASSERT_TRUE(tov::platform::watch_process_end(std::move(opened.handle), [ended] { ended->release(); }));
  ASSERT_TRUE(tov::test::wait_until([&] { return tov::test::thread_ids().size() > before.size(); }));
  auto threads = tov::test::threads_since(before);
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_TRUE(tov::test::has_worker_stack(threads[0])) << threads[0].stack << " bytes";
  EXPECT_FALSE(ended->wait(100ms)) << "the look at the thread is no end of the process";
  sleeper.kill();
  EXPECT_TRUE(ended->wait(2s));
}

TEST(ProcessWatch, AnEndedButUncollectedProcessEndsTheWaitAtOnce) {
  pid_t zombie = ::fork();
  if (zombie == 0)
    ::_exit(3);
  // Ended, but its parent (this test) has not collected it yet.
  auto opened = tov::platform::open_process(static_cast<std::uint32_t>(zombie));
  ASSERT_EQ(opened.outcome, ProcessOpen::opened);
  EXPECT_TRUE(tov::platform::wait_process_end(opened.handle));
  ::waitpid(zombie, nullptr, 0);
}

// attach_console ends the whole process, so each case runs in a child.
TEST(LauncherWatch, EndsTheProgramWithOneWhenTheLauncherIsKilled) {
  auto started = std::chrono::steady_clock::now();
  int code = tov::test::run_in_child([] {
    Sleeper launcher;
    if (!tov::platform::attach_console(static_cast<std::uint32_t>(launcher.pid())))
      return 10;
    launcher.kill();
    ::sleep(5); // time for the watch to end the program: its not doing so is the fault
    return 0;   // the watch did not end the program
  });
  EXPECT_EQ(code, 1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

// An id that names no running process (typed by hand, or a launcher that
// ended first) is not watched: the run goes on to its own end.
TEST(LauncherWatch, AnIdOfAnEndedProcessLeavesTheRunUnwatched) {
  std::uint32_t gone = ended_pid();
  EXPECT_EQ(tov::test::run_in_child([gone] { return tov::platform::attach_console(gone) ? 0 : 10; }), 0);
}

TEST(LauncherWatch, WithoutALauncherNothingIsWatched) {
  EXPECT_EQ(tov::test::run_in_child([] { return tov::platform::attach_console(std::nullopt) ? 0 : 10; }), 0);
}

} // namespace
