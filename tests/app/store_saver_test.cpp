/*
 * Runs a save slot on its own thread against a writer that keeps each text it is given, and checks
 * what gets written and which outcome is left. A test places a list in the slot, the thread passes
 * it to the writer, and wait_idle returns when that work is over. Holding the writer keeps one
 * write under way for as long as a test needs.
 */
#include "app/store/saver.hpp"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "store_support.hpp"

namespace tov::store::test {
namespace {

// A writer that records what it was given and can be held at its start.
class HeldWriter {
public:
  std::expected<void, i18n::IoError> operator()(const fs::path&, std::string_view bytes) {
    std::unique_lock lock(mutex_);
    // Counted before the wait, so wait_started can return while the write is still held. The wait
    // gives up the mutex, which lets the test call release.
    ++started_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_; });
    written_.emplace_back(bytes);
    if (bytes == "fail")
      return std::unexpected(i18n::IoError(i18n::IoErrorKind::storage_full, 28, "cannot save: disk full"));
    return {};
  }
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    changed_.notify_all();
  }
  void wait_started(int n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return started_ >= n; });
  }
  std::vector<std::string> written() {
    std::lock_guard lock(mutex_);
    return written_;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  int started_ = 0;
  std::vector<std::string> written_;
};

class Saver : public testing::Test {
protected:
  // The order matters: members are destroyed in reverse, so the thread is stopped and joined while
  // the slot and the writer it uses still exist.
  HeldWriter writer_;
  ListSaveSlot slot_{[this](const fs::path& p, std::string_view b) { return writer_(p, b); }};
  std::jthread thread_{[this](std::stop_token stop) { slot_.run(stop); }};
};

TEST_F(Saver, OnlyTheNewestPendingListIsWritten) {
  writer_.hold();
  slot_.place({"list", "first"});
  // Without this wait the thread might not have taken the first list yet, and a later one could
  // replace it.
  writer_.wait_started(1);
  for (const char* bytes : {"second", "third", "newest"})
    slot_.place({"list", bytes});
  writer_.release();
  slot_.wait_idle();
  EXPECT_EQ(writer_.written(), (std::vector<std::string>{"first", "newest"}));
  EXPECT_EQ(slot_.take_outcome(), SaveOutcome{Saved{}});
  EXPECT_EQ(slot_.take_outcome(), SaveOutcome{}) << "taken once";
}

TEST_F(Saver, FailureComesBackAsItsTextAndALaterOutcomeReplacesIt) {
  slot_.place({"list", "fail"});
  slot_.wait_idle();
  EXPECT_EQ(slot_.take_outcome(), SaveOutcome{SaveFailed{"cannot save: disk full"}});

  slot_.place({"list", "fail"});
  slot_.wait_idle();
  slot_.place({"list", "fine"});
  slot_.wait_idle();
  EXPECT_EQ(slot_.take_outcome(), SaveOutcome{Saved{}});
}

TEST_F(Saver, TeardownWaitCoversTheWriteUnderWay) {
  writer_.hold();
  slot_.place({"list", "slow"});
  writer_.wait_started(1);
  std::size_t seen = 0;
  std::thread teardown([&] {
    slot_.wait_idle();
    seen = writer_.written().size();
  });
  // The release may come before or after the other thread starts to wait; in both orders it must
  // see the one write.
  writer_.release();
  teardown.join();
  EXPECT_EQ(seen, 1u) << "the wait ends only after the write";
}

} // namespace
} // namespace tov::store::test
