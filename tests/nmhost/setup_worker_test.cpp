// The main program's set-up worker that registers the browser host: it never waits past its
// limit for the host, and its end always reaches the windows.
#include <chrono>

#include <gtest/gtest.h>

#include "app/core/requests/host_registration.hpp"
#include "support/latch.hpp"

namespace {

using namespace std::chrono_literals;

TEST(SetUpWorker, AProgramPastItsLimitIsEndedAndAMissingOneIsNoFailure) {
  auto start = std::chrono::steady_clock::now();
  tov::launch::run_and_wait("/bin/sleep", {"30"}, 300ms);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  tov::launch::run_and_wait("/nonexistent/tolvane-nmhost", {"--register"}, 300ms);
}

TEST(SetUpWorker, TheEndIsToldEvenWithoutAHostBesideTheProgram) {
  // The test program has no tolvane-nmhost beside it.
  auto before = tov::extension::registrations_done.load();
  auto repainted = std::make_shared<tov::test::Latch>();
  tov::extension::register_hosts_in_background([repainted] { repainted->release(); });
  ASSERT_TRUE(repainted->wait());
  EXPECT_EQ(tov::extension::registrations_done.load(), before + 1);
  EXPECT_TRUE(tov::test::wait_until([] { return !tov::extension::registration_running(); }));
}

} // namespace
