// The program's end while a file picker is open (a desktop portal's dialog
// the user has not answered): the end does not wait for the answer, and an
// answer that comes after it reaches nobody.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "app/core/actions/pickers.hpp"
#include "app/core/app/app.hpp"
#include "app/core/app/teardown.hpp"
#include "app_support.hpp"
#include "support/latch.hpp"
#include "worker_support.hpp"

namespace tov::app {
namespace {

using namespace std::chrono_literals;
using test::FakeDialogs;

class PickerAtExit : public test::AppTest {};

TEST_F(PickerAtExit, TheEndDoesNotWaitForAPickerNobodyAnswers) {
  auto app = make();
  auto dialogs = std::make_shared<FakeDialogs>(dir_ / "late.torrent", /*hold=*/true);
  app->file_dialogs = dialogs;
  start_picker(*app, "torrent-file", open_file_request("Open torrent", {}));
  dialogs->wait_shown(1);

  // The user answers only after 10 s: an end that waits for the picker
  // ends after that answer, not before it.
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  bool answered = false;
  std::thread user([&] {
    std::unique_lock lock(mutex);
    ended.wait_for(lock, 10s, [&] { return done; });
    answered = true;
    lock.unlock();
    dialogs->release();
  });
  app_teardown(std::move(app));
  bool answered_before_the_end = false;
  {
    std::lock_guard lock(mutex);
    answered_before_the_end = answered;
    done = true;
  }
  ended.notify_all();
  user.join();
  EXPECT_FALSE(answered_before_the_end) << "the end waited for the picker's answer";

  // The late answer went into the picker's own slot: its worker ends alone
  // and lets go of the dialogs.
  EXPECT_TRUE(tov::test::wait_until([&] { return dialogs.use_count() == 1; }, 10s));
}

} // namespace
} // namespace tov::app
