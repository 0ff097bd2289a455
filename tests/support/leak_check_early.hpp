#pragma once
// The leak check of a test program that opens GL windows runs once every
// test has ended, before the process exits: at exit, Mesa's rasteriser
// threads and the toolkit's workers end while the leak checker stops the
// world, and on a loaded machine its tracer can fault on a thread going
// away. Checked here, the world is still: every later check is skipped.
// Include it from one source of the test program.

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

namespace tov::test {

class LeakCheckBeforeExit final : public ::testing::Environment {
public:
  void TearDown() override { __lsan_do_leak_check(); }
};

inline ::testing::Environment* const k_leak_check_before_exit =
    ::testing::AddGlobalTestEnvironment(new LeakCheckBeforeExit);

} // namespace tov::test
#endif
