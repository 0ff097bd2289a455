// The tests' own session bus ends on every way out of its test: at the end
// of its owner, and with a test program that dies without ending it (the
// code under test crashed). A daemon left behind holds the test's output
// open and answers on a bus no test means to use.

#include "support/private_bus.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/latch.hpp"
#include "support/processes.hpp"
#include "support/program.hpp"

namespace tov::test {
namespace {

constexpr const char* k_inside = "TOV_TEST_BUS_INSIDE";

bool ended(pid_t pid) {
  auto stat = process_stat(pid);
  return !stat || stat->state == 'Z';
}

// The bus daemon this program started (its one child of that name).
pid_t daemon_of_this_program() {
  for (const ProcessStat& process : all_processes()) {
    if (process.parent != ::getpid() || process.state == 'Z')
      continue;
    std::ifstream comm("/proc/" + std::to_string(process.pid) + "/comm");
    std::string name;
    if (std::getline(comm, name) && name == "dbus-daemon")
      return process.pid;
  }
  return -1;
}

// Run in a program of its own by the cases below: starts a bus, says its
// daemon's process, and dies on the spot, with no destructor run.
TEST(DISABLED_BusOwner, StartsABusAndDies) {
  if (!std::getenv(k_inside))
    GTEST_SKIP();
  SessionBus bus;
  ASSERT_FALSE(bus.address().empty());
  std::printf("daemon %d\n", static_cast<int>(daemon_of_this_program()));
  std::fflush(stdout);
  ::kill(::getpid(), SIGKILL);
}

TEST(PrivateBus, EndsWithItsOwner) {
  pid_t daemon = -1;
  {
    SessionBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start (scripts/setup installs dbus)";
    daemon = daemon_of_this_program();
    ASSERT_GT(daemon, 0);
    EXPECT_FALSE(ended(daemon));
  }
  EXPECT_TRUE(ended(daemon));
}

TEST(PrivateBus, EndsWithATestProgramThatDies) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const ProgramRun run =
      run_program({self, "--gtest_also_run_disabled_tests", "--gtest_filter=DISABLED_BusOwner.*"},
                  with_env(all_shards({{k_inside, "1"}})));
  ASSERT_EQ(run.signal, SIGKILL) << run.out << run.err;
  const auto at = run.out.find("daemon ");
  ASSERT_NE(at, std::string::npos) << run.out << run.err;
  const pid_t daemon = static_cast<pid_t>(std::stol(run.out.substr(at + 7)));
  ASSERT_GT(daemon, 0);
  const bool gone = wait_until([&] { return ended(daemon); });
  if (!gone)
    ::kill(daemon, SIGKILL);
  EXPECT_TRUE(gone) << "the bus of a test program that died runs on";
}

} // namespace
} // namespace tov::test
