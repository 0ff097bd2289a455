/*
 * Checks the tasks that stand between the user interface and the four kinds of work: engine jobs,
 * helper programs, torrents and debrid transfers. Each test builds a task over a fake of that
 * work, then drives it through the shared calls to stop, limit and poll. What reaches the fake is
 * checked on one side and the snapshot that poll returns on the other. Fakes and tasks hold the
 * same shared cells, so a test can set a state behind the task's back. Work that runs detached or
 * on another thread is waited for before it is checked.
 */
#include "app/model/task.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/app/progress.hpp"
#include "app/model/item.hpp"
#include "app/model/task_debrid.hpp"
#include "app/model/task_tool.hpp"
#include "app/model/task_torrent.hpp"

namespace tov::model {
namespace {

using namespace std::chrono_literals;

url::Url address(std::string_view text = "https://example.com/file.zip") {
  // The text must parse, since the result is dereferenced unchecked.
  return *url::Url::parse(text);
}

// An engine job as the engine hands it over: a real token and a limit word.
struct FakeJob final : EngineJob {
  CancelToken token;
  // Starts at a value that no test stores, so a limit that never arrives shows up.
  std::atomic<std::uint64_t> limit{12345};
  std::atomic<int> cancels{0};

  void cancel() override {
    ++cancels;
    token.stop();
  }
  void store_speed_limit(std::uint64_t bytes_per_second) override { limit = bytes_per_second; }
  std::uint64_t speed_limit() const override { return limit; }
  std::shared_ptr<const download::JobSnapshot> snapshot() override {
    // A fixed state, 40 of 100 bytes, so a test can tell that a poll reached the job.
    download::JobSnapshot copy = new_snapshot(address());
    copy.status = download::k_downloading;
    copy.size = 100;
    copy.downloaded = 40;
    return std::make_shared<const download::JobSnapshot>(std::move(copy));
  }
};

TEST(EngineJobTask, StopCancelsAndLimitsReachTheJob) {
  auto job = std::make_shared<FakeJob>();
  EngineJobTask task(job);
  EXPECT_EQ(task.kind(), TaskKind::engine_job);

  // The job holds a plain number in which 0 means no limit. No limit and a limit of 0 are
  // therefore both stored as 0 and both read back as none, while 1 stays a real limit.
  const struct {
    SpeedLimit limit;
    std::uint64_t stored;
  } limits[] = {{500, 500}, {std::nullopt, 0}, {0, 0}, {1, 1}};
  for (const auto& c : limits) {
    task_set_limit(task, c.limit);
    EXPECT_EQ(job->limit, c.stored) << c.limit.value_or(999);
    // Read back as the work's current limit: none for the engine's 0.
    EXPECT_EQ(task.current_limit(), c.stored == 0 ? std::nullopt : SpeedLimit(c.stored));
  }

  task_stop(task);
  task_stop(task); // harmless: the token is already stopped
  EXPECT_TRUE(job->token.stopped());
  ASSERT_TRUE(task.poll());
  EXPECT_EQ(task.poll()->downloaded, 40u);
}

// ---- helper programs ------------------------------------------------------

struct FakeProcess final : ChildProcess {
  // Shared with the test, because a stop destroys the process and the count is read after that.
  std::shared_ptr<std::atomic<int>> terminated;
  std::shared_ptr<ToolRunCells> cells;
  std::shared_ptr<std::atomic<bool>> state_locked_meanwhile;

  void terminate() override {
    ++*terminated;
    // The state cell is never held while the process is ended.
    if (cells->state_mutex.try_lock())
      cells->state_mutex.unlock();
    else
      *state_locked_meanwhile = true;
  }
};

struct ToolRun {
  std::shared_ptr<ToolRunCells> cells = std::make_shared<ToolRunCells>();
  std::shared_ptr<std::atomic<int>> terminated = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<bool>> locked = std::make_shared<std::atomic<bool>>(false);

  ToolRun() {
    auto process = std::make_unique<FakeProcess>();
    process->terminated = terminated;
    // The process holds the cells and the cells hold the process. The ring is broken when a stop
    // takes the process out, so a test that builds a ToolRun should stop it.
    process->cells = cells;
    process->state_locked_meanwhile = locked;
    cells->process = std::move(process);
  }
  bool stopped() {
    // The state is read under its mutex, since a helper thread may be writing to it.
    std::lock_guard lock(cells->state_mutex);
    return std::holds_alternative<ToolProgress::Stopped>(cells->progress.state);
  }
};

TEST(ToolTasks, StopMarksTheRunStoppedAndEndsItsProcessOnce) {
  for (TaskKind kind : {TaskKind::video, TaskKind::gallery}) {
    ToolRun run;
    // Starts out failed, so that the checks below show the stop replacing the state together with
    // its failure text.
    run.cells->progress.state = ToolProgress::Failed{"helper exited"};
    std::unique_ptr<Task> task;
    if (kind == TaskKind::video)
      task = std::make_unique<VideoTask>(address(), run.cells);
    else
      task = std::make_unique<GalleryTask>(address(), run.cells);
    task->set_limit(1000); // no effect on helper programs
    task->stop();
    // The first stop took the process out of its cell, so the second finds nothing to end and the
    // count stays at 1.
    task->stop();
    EXPECT_TRUE(run.stopped());
    EXPECT_EQ(*run.terminated, 1);
    EXPECT_FALSE(*run.locked);
    EXPECT_EQ(run.cells->process, nullptr);
    const auto copy = task->poll();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->status, download::k_stopped);
    EXPECT_EQ(copy->failure, std::nullopt); // the failure text went with the state
  }
}

TEST(ToolTasks, AVideoWhoseProcessEndedIsOnlyMarkedStopped) {
  auto cells = std::make_shared<ToolRunCells>();
  // The cells hold no process here, so the stop has nothing to terminate; it still replaces Done
  // with Stopped.
  cells->progress.state = ToolProgress::Done{"/downloads/clip.mp4"};
  VideoTask task(address(), cells);
  task.stop();
  std::lock_guard lock(cells->state_mutex);
  EXPECT_TRUE(std::holds_alternative<ToolProgress::Stopped>(cells->progress.state));
}

TEST(ToolTasks, ProgressCopyOfAHelperRun) {
  using P = ToolProgress;
  const struct {
    const char* name;
    P progress;
    std::uint8_t status;
    std::optional<std::filesystem::path> final_path;
    std::optional<std::string> failure;
    // Each entry is start, place reached and end. With 250 of 1000 done it is {0, 250, 1000}; with
    // no known total there is no end to give and the list stays empty.
    std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> segments;
  } cases[] = {
      {"running, total known",
       {P::Running{}, 1000, 250, {}},
       download::k_downloading,
       {},
       {},
       {{0, 250, 1000}}},
      {"running, total unknown", {P::Running{}, std::nullopt, 250, {}}, download::k_downloading, {}, {}, {}},
      {"more done than the total",
       {P::Running{}, 100, 150, {}},
       download::k_downloading,
       {},
       {},
       {{0, 100, 100}}},
      {"done", {P::Done{"/d/v.mkv"}, 10, 10, {}}, download::k_complete, "/d/v.mkv", {}, {{0, 10, 10}}},
      {"failed",
       {P::Failed{"HTTP Error 403"}, std::nullopt, 0, {}},
       download::k_failed,
       {},
       "HTTP Error 403",
       {}},
      {"stopped", {P::Stopped{}, std::nullopt, 7, {}}, download::k_stopped, {}, {}, {}},
  };
  for (const auto& c : cases) {
    const download::JobSnapshot copy = tool_progress_snapshot(c.progress, address());
    EXPECT_EQ(copy.status, c.status) << c.name;
    EXPECT_EQ(copy.address, address()) << c.name;
    EXPECT_EQ(copy.size, c.progress.total) << c.name;
    // The count is passed on as it is, even above the total. With 150 done of 100 the snapshot
    // says 150, and only the segment is held to {0, 100, 100}.
    EXPECT_EQ(copy.downloaded, c.progress.done) << c.name;
    EXPECT_EQ(copy.final_path, c.final_path) << c.name;
    EXPECT_EQ(copy.failure, c.failure) << c.name;
    EXPECT_EQ(copy.segments, c.segments) << c.name;
    // A helper run takes up again where it stopped, in every state.
    EXPECT_EQ(copy.resumable, download::k_resumable) << c.name;
  }
  // Written into the download, the copy says so whatever the list knew.
  for (const std::optional<bool> known : {std::optional<bool>{}, std::optional<bool>{false}}) {
    Item item;
    item.resumable = known;
    (void)app::apply_snapshot(item, tool_progress_snapshot({P::Done{"/d/v.mkv"}, 10, 10, {}}, address()),
                              std::chrono::steady_clock::now());
    EXPECT_EQ(item.resumable, std::optional<bool>(true));
    EXPECT_EQ(item.downloaded, 10u);
  }
  ToolProgress talk;
  // Each message is a text and the two halves of its time. The log numbers them from 1 in their
  // order, so the second line is number 2 with time halves 3 and 4.
  talk.messages = {{"[download] Destination: a.mp4", 1, 2}, {"[download] 100%", 3, 4}};
  const auto copy = tool_progress_snapshot(talk, address());
  ASSERT_EQ(copy.log.size(), 2u);
  EXPECT_EQ(copy.log[0].text, "[download] Destination: a.mp4");
  EXPECT_EQ(copy.log[0].number, 1u);
  EXPECT_EQ(copy.log[1].number, 2u);
  EXPECT_EQ(copy.log[1].time_low, 3u);
  EXPECT_EQ(copy.log[1].time_high, 4u);
}

// The helper layer writes the run's cells from its own thread while the UI
// polls and stops (run under ThreadSanitizer).
TEST(ToolTasks, StopAndPollWhileTheHelperReports) {
  ToolRun run;
  VideoTask task(address(), run.cells);
  std::atomic<bool> done{false};
  std::thread helper([&] {
    // The helper goes on reporting after the stop, until done is set, so the later polls still
    // meet a running writer.
    for (std::uint64_t i = 0; !done; ++i) {
      {
        // The inner block lets go of the state mutex before the process mutex is taken; the helper
        // never holds both, so it cannot deadlock with a stop that takes them in another order.
        std::lock_guard lock(run.cells->state_mutex);
        run.cells->progress.done = i;
        run.cells->progress.messages.push_back({"line", 0, 0});
        // Keeps the log at ten messages or fewer, so that a long run does not grow it and make
        // each poll slower.
        if (run.cells->progress.messages.size() > 10)
          run.cells->progress.messages.clear();
      }
      std::lock_guard lock(run.cells->process_mutex);
      (void)run.cells->process;
    }
  });
  for (int i = 0; i < 200; ++i)
    (void)task.poll();
  task.stop();
  for (int i = 0; i < 50; ++i)
    (void)task.poll();
  done = true;
  helper.join();
  // Whether the state was locked during the terminate is not checked here: the helper thread may
  // well hold it at that moment.
  EXPECT_EQ(*run.terminated, 1);
  // The helper writes only the count and the messages, so the stopped state set by the UI side
  // stays.
  EXPECT_TRUE(run.stopped());
}

// ---- torrents -------------------------------------------------------------

torrent::TorrentState torrent_at(std::uint8_t kind, std::uint64_t have, std::uint64_t total) {
  torrent::TorrentState state;
  state.kind = kind;
  state.have = have;
  state.total = total;
  return state;
}

// Stands in for the torrent session and writes down each limit, pause and removal as one line of
// text. Pauses and removals run on the runtime's threads, hence the mutex around both the states
// and the calls.
struct FakeSession final : TorrentSession {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::string, torrent::TorrentState> torrents; // guarded by mutex
  std::vector<std::string> calls;                        // guarded by mutex

  std::optional<torrent::TorrentState> torrent_state(std::string_view key) override {
    std::lock_guard lock(mutex);
    auto found = torrents.find(std::string(key));
    // A key that is not in the map reads as no state, which is how a test shows a torrent that
    // left the session or cannot be read.
    if (found == torrents.end())
      return std::nullopt;
    return found->second;
  }
  void set_torrent_limits(std::string_view key, SpeedLimit down, SpeedLimit up) override {
    // A missing limit is written as a dash, so it cannot be mistaken for a limit of 0.
    record("limits " + std::string(key) + " " + (down ? std::to_string(*down) : "-") + " " +
           (up ? std::to_string(*up) : "-"));
  }
  // The key is taken by value, so the coroutine owns it; a view could dangle once the caller had
  // returned.
  tov::Task<void> pause_torrent(std::string key) override {
    record("pause " + key);
    co_return;
  }
  tov::Task<void> remove_torrent(std::string key) override {
    // Only the call is recorded. The torrent stays in the map, so later polls still find its state
    // unless the test clears it.
    record("remove " + key);
    co_return;
  }

  void record(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
    changed.notify_all();
  }
  // Waits (generously) for the detached work to have made `count` calls.
  std::vector<std::string> calls_after(std::size_t count) {
    std::unique_lock lock(mutex);
    // After ten seconds it returns what there is, so a call that never comes fails the comparison
    // and does not hang the test.
    changed.wait_for(lock, 10s, [&] { return calls.size() >= count; });
    return calls;
  }
};

// No session and no failure means that the start is still under way; a failure text means that it
// will not come.
struct FakeHolder final : TorrentSessionHolder {
  std::shared_ptr<FakeSession> running;
  std::optional<std::string> failed;
  std::shared_ptr<TorrentSession> session() const override { return running; }
  std::optional<std::string> failure() const override { return failed; }
};

class TorrentTaskTest : public testing::Test {
protected:
  // Declared first and so destroyed last, after the session and cells that its detached work uses.
  std::unique_ptr<Runtime> runtime = *Runtime::create({.task_threads = 2, .blocking_threads = 2});
  std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>();
  std::shared_ptr<FakeHolder> holder = std::make_shared<FakeHolder>();
  std::shared_ptr<TorrentFlags> flags = std::make_shared<TorrentFlags>();
  std::shared_ptr<TorrentLimits> limits = std::make_shared<TorrentLimits>();

  void SetUp() override { holder->running = session; }
  // Runs while all members still exist, so the runtime is stopped before the fakes are let go.
  void TearDown() override { runtime->stop(); }

  // Tasks made in one test share the same flags and limits, so a stop mark set through one is seen
  // by the next.
  TorrentTask task(std::string key = "abc") {
    return TorrentTask(*runtime, address("magnet:?xt=urn:btih:abc"), std::move(key), holder, flags, limits);
  }
};

// A seeding torrent has all its data and can leave the session; any other is paused so that it can
// go on later. A state that cannot be read counts as not finished.
TEST_F(TorrentTaskTest, StopRemovesAFinishedTorrentAndPausesAnyOther) {
  const struct {
    const char* name;
    std::optional<std::uint8_t> state;
    const char* call;
  } cases[] = {
      {"seeding", torrent::k_seeding, "remove abc"},
      {"downloading", torrent::k_downloading, "pause abc"},
      {"checking", torrent::k_checking, "pause abc"},
      {"state unreadable", std::nullopt, "pause abc"},
  };
  for (const auto& c : cases) {
    {
      std::lock_guard lock(session->mutex);
      session->torrents.clear();
      session->calls.clear();
      // With no state given the map stays empty, and the session answers that it does not know the
      // torrent.
      if (c.state)
        session->torrents["abc"] = torrent_at(*c.state, 100, 100);
    }
    // The flags outlive the task of the case before, whose stop left the mark set.
    flags->stop = false;
    TorrentTask torrent = task();
    torrent.stop();
    EXPECT_TRUE(torrent.stop_marked()) << c.name;
    // The pause or removal runs detached, so the call may be recorded only after stop has
    // returned.
    EXPECT_EQ(session->calls_after(1), std::vector<std::string>{c.call}) << c.name;
    // The next poll ends the task as stopped.
    const auto copy = torrent.poll();
    ASSERT_TRUE(copy) << c.name;
    // The fake still holds the torrent in its old state, seeding included, so this shows that the
    // stop mark wins over what the session says.
    EXPECT_EQ(copy->status, download::k_stopped) << c.name;
  }
}

TEST_F(TorrentTaskTest, WithoutARunningSessionOnlyTheStopMarkChanges) {
  holder->running = nullptr;
  TorrentTask torrent = task();
  torrent.stop();
  EXPECT_TRUE(torrent.stop_marked());
  // There is no session to tell, but the limit is still stored in the shared cell.
  torrent.set_limit(1000);
  std::lock_guard lock(limits->mutex);
  EXPECT_EQ(limits->download, 1000u);
  EXPECT_TRUE(session->calls.empty());
}

TEST_F(TorrentTaskTest, EachLimitKeepsTheOther) {
  // Set straight into the shared cell, so it makes no call of its own: the five calls below come
  // from the five setters.
  limits->upload = 77;
  TorrentTask torrent = task();
  torrent.set_limit(1000);
  torrent.set_limit(std::nullopt);
  // The upload limit, as the progress window's limiter sets it, reaches the
  // running torrent with its download limit kept.
  torrent.set_limit(500);
  task_set_upload_limit(torrent, 2048);
  task_set_upload_limit(torrent, std::nullopt);
  // The session takes both limits at once, so each change sends the other one along. Setting 1000
  // sends 1000 with the stored 77; lifting it sends a dash with 77; the upload change to 2048 goes
  // out with the 500 set just before.
  EXPECT_EQ(session->calls_after(5),
            (std::vector<std::string>{"limits abc 1000 77", "limits abc - 77", "limits abc 500 77",
                                      "limits abc 500 2048", "limits abc 500 -"}));
  std::lock_guard lock(limits->mutex);
  EXPECT_EQ(limits->download, 500u);
  EXPECT_EQ(limits->upload, std::nullopt);
}

TEST_F(TorrentTaskTest, PollMapsTheTorrentStates) {
  const struct {
    std::uint8_t torrent;
    std::uint8_t job;
  } cases[] = {
      {torrent::k_checking, download::k_verifying}, {torrent::k_downloading, download::k_downloading},
      {torrent::k_seeding, download::k_complete},   {torrent::k_paused, download::k_stopped},
      {torrent::k_error, download::k_failed},
  };
  // One task goes through all five states, so each status must follow what the session says now.
  // After the poll that sees it seeding, the same task must still report a pause as stopped.
  TorrentTask torrent = task();
  for (const auto& c : cases) {
    {
      std::lock_guard lock(session->mutex);
      // The counts stay at 200 of 500 in each case, seeding too, so the status can only come from
      // the kind of state.
      session->torrents["abc"] = torrent_at(c.torrent, 200, 500);
    }
    const auto copy = torrent.poll();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->status, c.job) << int(c.torrent);
    EXPECT_EQ(copy->size, 500u);
    EXPECT_EQ(copy->downloaded, 200u);
    EXPECT_EQ(copy->resumable, download::k_resumable) << int(c.torrent);
  }
}

TEST_F(TorrentTaskTest, PollEndsAFailedStartAndATorrentThatLeftTheSession) {
  const struct {
    const char* name;
    bool running;
    std::optional<std::string> failed;
    std::optional<std::uint64_t> have_before; // of 500, seen before it left
    // With neither a session nor a failure there is nothing to show yet, and poll returns null.
    std::optional<std::uint8_t> status;       // none: no snapshot yet
    std::optional<std::string> failure;
  } cases[] = {
      {"starting", false, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"start failed", false, "no data folder for torrents", std::nullopt, download::k_failed,
       "no data folder for torrents"},
      {"left finished", true, std::nullopt, 500, download::k_complete, std::nullopt},
      {"left unfinished", true, std::nullopt, 200, download::k_failed, "the torrent is no longer there"},
  };
  for (const auto& c : cases) {
    holder->running = c.running ? session : nullptr;
    holder->failed = c.failed;
    TorrentTask torrent = task();
    // The first poll lets the task see how far the torrent got before it is taken away. Having
    // seen 500 of 500 it reports complete; having seen 200 of 500 it reports a failure.
    if (c.have_before) {
      {
        // Each lock ends with its block, before the next poll. The poll asks the session for the
        // state, which takes the same mutex, so holding it on would deadlock.
        std::lock_guard lock(session->mutex);
        session->torrents["abc"] = torrent_at(torrent::k_downloading, *c.have_before, 500);
      }
      ASSERT_TRUE(torrent.poll()) << c.name;
      std::lock_guard lock(session->mutex);
      session->torrents.clear();
    }
    const auto copy = torrent.poll();
    ASSERT_EQ(copy != nullptr, c.status.has_value()) << c.name;
    if (!copy)
      continue;
    EXPECT_EQ(copy->status, *c.status) << c.name;
    EXPECT_EQ(copy->failure, c.failure) << c.name;
  }
}

TEST_F(TorrentTaskTest, AFinishedTorrentLeavesTheSessionOnceUnlessItKeepsSharing) {
  for (bool keep : {false, true}) {
    {
      std::lock_guard lock(session->mutex);
      session->calls.clear();
      session->torrents["abc"] = torrent_at(torrent::k_seeding, 500, 500);
    }
    // Built directly, because the fixture's helper does not pass the last argument, which tells
    // whether to keep sharing.
    TorrentTask torrent(*runtime, address("magnet:?xt=urn:btih:abc"), "abc", holder, flags, limits, keep);
    // Polled twice on purpose: both polls report complete, but only the first may ask for the
    // removal.
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(torrent.poll()->status, download::k_complete);
    if (!keep) {
      EXPECT_EQ(session->calls_after(1), std::vector<std::string>{"remove abc"});
    }
    // A second removal would show by now: the first one has been recorded.
    std::lock_guard lock(session->mutex);
    EXPECT_EQ(session->calls.size(), keep ? 0u : 1u) << keep;
  }
}

// ---- debrid transfers -----------------------------------------------------

TEST(DebridTask, WaitingInTheCloudHasNoJobToLimit) {
  auto shared = std::make_shared<DebridShared>();
  CancelToken transfer;
  DebridTask task(shared, transfer);
  task.set_limit(1000);
  // With no job yet there is no snapshot to give, and the limit set above has nowhere to go.
  EXPECT_EQ(task.poll(), nullptr);
  task.stop();
  // The stop still works at this stage, because it goes to the transfer's own token.
  EXPECT_TRUE(transfer.stopped());
}

TEST(DebridTask, OnceTheFinalFileDownloadsTheJobIsStoppedAndLimitedToo) {
  auto shared = std::make_shared<DebridShared>();
  auto job = std::make_shared<FakeJob>();
  shared->job = job;
  CancelToken transfer;
  DebridTask task(shared, transfer);
  task.set_limit(0);
  // The job started at 12345, so the 0 shows that the call arrived and lifted the limit.
  EXPECT_EQ(job->limit, 0u);
  task.set_limit(4096);
  EXPECT_EQ(job->limit, 4096u);
  ASSERT_TRUE(task.poll());
  task.stop();
  EXPECT_TRUE(transfer.stopped());
  // A stop has to end both: the transfer's token and, once there is one, the job that fetches the
  // file.
  EXPECT_TRUE(job->token.stopped());
}

// The debrid layer hands over the final file's job while the UI stops the
// transfer: either the job is cancelled by the stop, or it is started after
// the transfer was cancelled (and the layer sees that). Under ThreadSanitizer.
TEST(DebridTask, StopWhileTheJobIsHandedOver) {
  // Which thread comes first is left to chance, so the round is repeated to meet both orders.
  for (int round = 0; round < 20; ++round) {
    auto shared = std::make_shared<DebridShared>();
    auto job = std::make_shared<FakeJob>();
    CancelToken transfer;
    DebridTask task(shared, transfer);
    std::thread layer([&] {
      // Phase and job change under one lock, so whoever takes the same mutex sees both of them or
      // neither.
      std::lock_guard lock(shared->mutex);
      shared->phase = 2;
      shared->job = job;
    });
    task.stop();
    layer.join();
    // The transfer's token must be stopped in either order, whether or not the job was there in
    // time.
    EXPECT_TRUE(transfer.stopped());
    EXPECT_TRUE(job->token.stopped() || task.activity().phase == 2);
  }
}

} // namespace
} // namespace tov::model
