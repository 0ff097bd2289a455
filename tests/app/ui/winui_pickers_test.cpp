// Pickers on real worker threads with dialogs the test holds open and
// answers: one dialog per id at a time, answers taken once, ids freed by a
// cancel, by a failed dialog and by a worker that cannot start, and the
// frame request that follows every answer.
#include "app/core/desktop/pickers.hpp"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/app/workers.hpp"
#include "support/latch.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;

// The dialogs' side: each job shows itself under its name and waits until
// the test replies (a path, a cancel, or a failure thrown by the dialog).
// Every wait is bounded, so a fault fails the test instead of hanging it.
class Desk {
public:
  struct Cancel {};
  struct Fail {};
  using Reply = std::variant<fs::path, Cancel, Fail>;

  DialogJob job(std::string name) {
    return [this, name]() -> std::optional<fs::path> {
      std::unique_lock lock(mutex_);
      shown_.push_back(name);
      changed_.notify_all();
      if (!changed_.wait_for(lock, tov::test::k_stage_bound, [&] { return replies_.contains(name); }))
        return std::nullopt; // never answered: the test has failed already
      Reply reply = replies_.extract(name).mapped();
      if (std::holds_alternative<Fail>(reply))
        throw std::runtime_error("the portal went away");
      if (auto* path = std::get_if<fs::path>(&reply))
        return *path;
      return std::nullopt;
    };
  }
  void reply(const std::string& name, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_.insert_or_assign(name, std::move(reply));
    changed_.notify_all();
  }
  bool wait_shown(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, tov::test::k_stage_bound, [&] { return shown_.size() >= count; });
  }
  std::vector<std::string> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> shown_;
  std::map<std::string, Reply> replies_;
};

class PickerTest : public testing::Test {
protected:
  void TearDown() override { workers_.join_all(); }
  WorkerStart real_threads() {
    return [this](std::function<void()> work) { return workers_.start(std::move(work)); };
  }

  // Each frame the workers asked for.
  std::function<void()> frame_request() {
    return [this] { frames_.add(); };
  }

  Desk desk_;
  tov::test::Count frames_;
  app::Workers workers_;
  Pickers pickers_{real_threads(), frame_request()};
};

TEST_F(PickerTest, AnIdNeverStartedAnswersNothingAndChangesNothing) {
  EXPECT_EQ(take_picked_path(pickers_, "app-import"), std::nullopt);
  EXPECT_EQ(take_pick_answer(pickers_, "app-import"), std::nullopt);
  EXPECT_EQ(pickers_.open(), 0u);
  EXPECT_EQ(frames_.value(), 0u);
}

TEST_F(PickerTest, TwoRequestsInOneFrameOpenOneDialog) {
  int dropped_ran = 0;
  pick_file_async(pickers_, "app-import", desk_.job("first"));
  pick_file_async(pickers_, "app-import", [&]() -> std::optional<fs::path> {
    ++dropped_ran;
    return fs::path("/never");
  });
  ASSERT_TRUE(desk_.wait_shown(1));
  // Still open: every frame's look answers nothing and keeps the slot.
  for (int frame = 0; frame < 3; ++frame)
    EXPECT_EQ(take_picked_path(pickers_, "app-import"), std::nullopt);
  EXPECT_TRUE(pickers_.holds("app-import"));
  desk_.reply("first", fs::path("/lists/a.txt"));
  ASSERT_TRUE(frames_.wait_for(1));
  EXPECT_EQ(take_picked_path(pickers_, "app-import"), fs::path("/lists/a.txt"));
  workers_.join_all();
  EXPECT_EQ(desk_.shown(), std::vector<std::string>{"first"});
  EXPECT_EQ(dropped_ran, 0);
}

TEST_F(PickerTest, AnAnsweredButUntakenPickerStillRefusesASecondDialog) {
  pick_file_async(pickers_, "app-export-ef2", desk_.job("one"));
  desk_.reply("one", fs::path("/out/downloads.ef2"));
  ASSERT_TRUE(frames_.wait_for(1));
  pick_file_async(pickers_, "app-export-ef2", desk_.job("two"));
  EXPECT_EQ(take_picked_path(pickers_, "app-export-ef2"), fs::path("/out/downloads.ef2"));
  workers_.join_all();
  EXPECT_EQ(desk_.shown(), std::vector<std::string>{"one"});
}

// What each way of ending a dialog answers, that it is answered once, and
// that the id opens a new dialog at the next request.
TEST_F(PickerTest, EveryEndAnswersOnceAndFreesTheId) {
  struct Case {
    const char* name;
    Desk::Reply reply;
    std::optional<std::optional<fs::path>> answer;
  };
  const Case cases[] = {
      {"chosen", fs::path("/home/u/film.torrent"), std::optional<fs::path>("/home/u/film.torrent")},
      {"cancelled", Desk::Cancel{}, std::optional<fs::path>()},
      {"dialog failed", Desk::Fail{}, std::optional<fs::path>()},
  };
  std::size_t frames = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pick_file_async(pickers_, "torrent-file", desk_.job(c.name));
    desk_.reply(c.name, c.reply);
    // The worker asks for a frame only once the answer is stored: the frame
    // it asked for finds it.
    ASSERT_TRUE(frames_.wait_for(++frames));
    EXPECT_EQ(take_pick_answer(pickers_, "torrent-file"), c.answer);
    EXPECT_EQ(take_pick_answer(pickers_, "torrent-file"), std::nullopt);
    EXPECT_EQ(take_picked_path(pickers_, "torrent-file"), std::nullopt);
    EXPECT_EQ(pickers_.open(), 0u);
  }
  pick_file_async(pickers_, "torrent-file", desk_.job("again"));
  ASSERT_TRUE(desk_.wait_shown(4));
  desk_.reply("again", Desk::Cancel{});
  ASSERT_TRUE(frames_.wait_for(++frames));
  EXPECT_EQ(take_picked_path(pickers_, "torrent-file"), std::nullopt);
  EXPECT_EQ(desk_.shown(), (std::vector<std::string>{"chosen", "cancelled", "dialog failed", "again"}));
}

TEST_F(PickerTest, TwoIdsAreOpenTogetherAndTakenApart) {
  pick_file_async(pickers_, "app-export-ef2", desk_.job("export"));
  pick_file_async(pickers_, "app-import", desk_.job("import"));
  ASSERT_TRUE(desk_.wait_shown(2));
  EXPECT_EQ(pickers_.open(), 2u);
  desk_.reply("import", fs::path("/lists/in.ef2"));
  ASSERT_TRUE(frames_.wait_for(1));
  EXPECT_EQ(take_picked_path(pickers_, "app-export-ef2"), std::nullopt);
  EXPECT_EQ(take_picked_path(pickers_, "app-import"), fs::path("/lists/in.ef2"));
  EXPECT_TRUE(pickers_.holds("app-export-ef2"));
  desk_.reply("export", fs::path("/out/downloads.ef2"));
  ASSERT_TRUE(frames_.wait_for(2));
  EXPECT_EQ(take_picked_path(pickers_, "app-import"), std::nullopt);
  EXPECT_EQ(take_picked_path(pickers_, "app-export-ef2"), fs::path("/out/downloads.ef2"));
  EXPECT_EQ(pickers_.open(), 0u);
}

// A worker that cannot start must not leave its id blocked: the id is free
// at once, the job never ran, and a later request shows its dialog.
TEST_F(PickerTest, AWorkerThatCannotStartFreesItsIdAtOnce) {
  bool refuse = true;
  int refused = 0;
  Pickers pickers(
      [&](std::function<void()> work) -> Result<void> {
        if (refuse) {
          ++refused;
          return std::unexpected(Error::from_errno(EAGAIN, "pthread_create"));
        }
        return workers_.start(std::move(work));
      },
      frame_request());
  for (const char* id : {"rss-folder", "rss-folder"}) {
    pick_file_async(pickers, id, desk_.job("refused"));
    EXPECT_FALSE(pickers.holds(id));
    EXPECT_EQ(take_pick_answer(pickers, id), std::nullopt);
  }
  EXPECT_EQ(refused, 2); // each request tried anew
  // No threads at all behaves the same.
  Pickers threadless;
  pick_file_async(threadless, "grabber-folder", desk_.job("threadless"));
  EXPECT_EQ(threadless.open(), 0u);

  refuse = false;
  pick_file_async(pickers, "rss-folder", desk_.job("started"));
  ASSERT_TRUE(desk_.wait_shown(1));
  desk_.reply("started", fs::path("/srv/feeds"));
  ASSERT_TRUE(frames_.wait_for(1));
  EXPECT_EQ(take_picked_path(pickers, "rss-folder"), fs::path("/srv/feeds"));
  EXPECT_EQ(desk_.shown(), std::vector<std::string>{"started"});
}

// The UI thread never waits for a dialog: with one held open, a thousand
// frames of looking pass, and the worker is the thread that shows it.
TEST_F(PickerTest, LookingNeverWaitsForTheDialog) {
  std::thread::id shown_on;
  pick_file_async(pickers_, "category-folder", [&]() -> std::optional<fs::path> {
    shown_on = std::this_thread::get_id();
    return desk_.job("held")();
  });
  ASSERT_TRUE(desk_.wait_shown(1));
  for (int frame = 0; frame < 1000; ++frame)
    ASSERT_EQ(take_picked_path(pickers_, "category-folder"), std::nullopt);
  desk_.reply("held", Desk::Cancel{});
  ASSERT_TRUE(frames_.wait_for(1));
  EXPECT_EQ(take_pick_answer(pickers_, "category-folder"), std::make_optional(std::optional<fs::path>()));
  workers_.join_all();
  EXPECT_NE(shown_on, std::this_thread::get_id());
}

} // namespace
} // namespace tov::app
