// The session cannot be used without the thread that reads its engine's
// alerts: when the system refuses that thread, opening the session fails
// with the reason, and the next open, given threads again, works.
#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "base/runtime.hpp"
#include "base/thread.hpp"
#include "support/temp_dir.hpp"
#include "torrent/loopback_session.hpp"
#include "torrent/session.hpp"

namespace tov::torrent {
namespace {

TEST(SessionAlertThread, ARefusedAlertThreadIsTheOpenError) {
  test::TempDir dir;
  auto runtime = Runtime::create({.task_threads = 1, .blocking_threads = 1});
  ASSERT_TRUE(runtime) << runtime.error().message();
  {
    // The alert thread is unnamed.
    RefuseThreads refused("");
    auto opened = (*runtime)->block_on(TorrentSession::open(test::loopback_session_config(dir.path())));
    ASSERT_TRUE(opened) << "the job ran";
    ASSERT_FALSE(*opened) << "no session without its alert thread";
    const std::string told = opened->error().message();
    EXPECT_TRUE(told.starts_with("the session's alert thread could not start: ")) << told;
    EXPECT_NE(told.find(std::strerror(EAGAIN)), std::string::npos) << told;
  }
  EXPECT_NE(test::open_loopback_session(**runtime, dir.path()), nullptr) << "opened once threads are given";
  (*runtime)->stop();
}

} // namespace
} // namespace tov::torrent
