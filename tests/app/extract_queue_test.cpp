// The extraction queue through the application object: finished archives
// (and complete volume sets) are queued, extracted one at a time by the
// worker, and reported in the download's log; password and 7-Zip failures
// prepare their prompts; the size budget.

// Cases are tables of aggregates that leave later fields at their defaults.
// Popped at the end: the sources built after this one in its batch keep the
// warning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pthread.h>

#include <gtest/gtest.h>

#include "app/core/extract/extract_queue.hpp"
#include "app/core/extract/extract_results.hpp"
#include "app/core/extract/extract_worker.hpp"
#include "app_support.hpp"
#include "base/thread.hpp"
#include "extract/archive_maker.hpp"
#include "support/env_guard.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t GiB = 1ULL << 30;
constexpr std::uint64_t MiB = 1ULL << 20;

// The 1 GB rows without a tighter limit get 200 times the archive. For 100 MB that would be
// 20,000,000,000 bytes, and the row expects slightly more, 20 GiB. Smaller archives are held to
// 1000 times their size: 10 MB gets 10 GB. For 1,000 bytes that would be just 1 MB, so 64 MiB is
// the least.
TEST(ExtractBudget, ScalesWithTheArchiveAndTheFreeSpace) {
  struct {
    std::uint64_t archive;
    // Free space caps the budget after 128 MiB are set aside. With 100 MiB free the result is 0,
    // not a subtraction that wraps round to a huge number. Without a value there is no cap, and an
    // archive of half the 64-bit range stops at UINT64_MAX where the product would overflow.
    std::optional<std::uint64_t> free;
    std::uint64_t budget;
  } cases[] = {
      {100'000'000, 500'000'000'000, 20 * GiB},
      {1'000'000'000, 500'000'000'000, 200'000'000'000},
      {1'000'000'000, 10'000'000'000, 10'000'000'000 - 128 * MiB},
      {1'000'000'000, 100 * MiB, 0},
      {1'000'000'000, std::nullopt, 200'000'000'000},
      {UINT64_MAX / 2, std::nullopt, UINT64_MAX},
      // A tiny archive no longer gets 20 GiB to expand into.
      {1'000, std::nullopt, 64 * MiB},
      {10'000'000, std::nullopt, 10'000'000'000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(extractq::byte_budget(c.archive, c.free), c.budget) << c.archive;
}

// Letter case doesn't matter, and a later volume counts as much as a first one. The digits must be
// complete: "b.zip.003" and "m.r00" are taken, "a.zip.1" and "movie.r1" are not. A bare ".rar"
// counts as an archive while a bare ".zip" doesn't.
TEST(ExtractNames, ArchivesAreRecognisedByName) {
  for (const char* name : {"a.zip", "archive.ZIP", "a.tar.gz", "a.tgz", "a.7z", "m.part2.rar", "m.r00",
                           "b.7z.001", "b.zip.003", "x.xz", "x.gz", ".rar"})
    EXPECT_TRUE(extractq::is_archive(name)) << name;
  for (const char* name : {".zip", "a.txt", "a.zip.1", "movie.r1"})
    EXPECT_FALSE(extractq::is_archive(name)) << name;
}

// Volume 0 stands for an unknown number, so its sentence names none. Details meant for the program
// stay out: neither "entries overlap" nor the failed "write" reaches the user, and ENOSPC becomes
// the plain sentence about the disk.
TEST(ExtractProblems, EachErrorHasItsSentence) {
  using extract::ExtractError;
  using K = extract::ExtractErrorKind;
  // In English the name needs no isolate around it.
  const std::string name = "movie.part1.rar";
  struct {
    ExtractError error;
    std::string why;
  } cases[] = {
      {ExtractError::of(K::NeedsPassword), "it needs a password"},
      {ExtractError::of(K::WrongPassword), "the password is wrong"},
      {ExtractError::volume_missing(0), "a volume of it is missing"},
      {ExtractError::volume_missing(3), "volume 3 of it is missing"},
      {ExtractError::damaged("entries overlap"), "it is damaged, or not the archive its name says"},
      {ExtractError::of(K::TooManyEntries), "it holds too many files or folders"},
      {ExtractError::of(K::NeedsSevenZip), "7z and RAR archives need 7-Zip, which isn't installed"},
      {ExtractError::of(K::NotAnArchive), "it is not an archive TOV extracts"},
      {ExtractError::of(K::Stopped), "it was stopped"},
      {ExtractError::from_errno(ENOSPC, "write"), "the disk is full"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(extractq::problem_text("movie.part1.rar", c.error), "Couldn't extract " + name + ": " + c.why)
        << c.why;
  // Only a fragment of this sentence is looked for, so its sizes and their wording are not fixed
  // here.
  EXPECT_NE(extractq::problem_text("a.zip", ExtractError::too_big(3 * GiB, GiB)).find("more than the"),
            std::string::npos);
}

// Counts the worker's wake-ups, so a test waits for an answer, not for time.
struct Wakes {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
  // The count changes under the mutex, so a wake can't slip in between the waiting test's look at
  // the count and its going to sleep.
  void wake() {
    std::lock_guard lock(mutex);
    ++count;
    changed.notify_all();
  }
  // Waits for a total since the start, not for the next wake, so an answer that came before the
  // call is counted too. It returns false after 30 seconds, which turns a worker that doesn't
  // answer into a failed test and not a hang.
  bool wait_for(int n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), [&] { return count >= n; });
  }
};

// Each test gets an application, two source files to pack and a "dl" folder where archives and
// extracted folders land. The tests play the part of the frame loop by calling extraction_step,
// while real workers do the extraction.
class ExtractQueue : public test::AppTest {
protected:
  void SetUp() override {
    app_ = make();
    // The hook holds its own share of the counter, so a worker that wakes the window late still
    // finds it alive.
    app_->wake = [w = wakes_] { w->wake(); };
    fs::create_directories(dir_ / "dl");
    fs::create_directories(dir_ / "src");
    tov::test::write_file(dir_ / "src/one.txt", "one");
    // Large enough to fill several volumes of 80 KiB when it is stored without compression; the
    // volume set test relies on that.
    tov::test::write_file(dir_ / "src/two.txt", std::string(200'000, '2'));
    seven_zip_.emplace("TOV_TEST_7ZIP", "7zz");
    trash_.emplace("TOV_TEST_TRASH_DIR", (dir_ / "trash").string());
  }
  void TearDown() override {
    seven_zip_.reset();
    trash_.reset();
    app_teardown(std::move(app_));
    AppTest::TearDown();
  }
  // Adds the download to the list and nothing else: the archive itself must be made with seven_zip
  // under the same name. Ids are chosen by the test and must differ, since find() and the queue go
  // by them.
  model::Item& add(std::uint64_t id, const std::string& name,
                   model::DownloadStatus status = model::DownloadStatus::complete) {
    auto item = test::plain_item(id);
    item.file_name = name;
    item.dest = dir_ / "dl" / name;
    item.status = status;
    app_->items.push_back(item);
    return app_->items.back();
  }
  // Packs the same two files every time, which is why the logs below say "Extracted 2 files". The
  // result is the archiver's exit code, 0 for success. The two fixed switches silence its output
  // and progress.
  int seven_zip(const std::string& archive, std::vector<std::string> switches) {
    std::vector<std::string> args{"a", "-bso0", "-bsp0"};
    args.insert(args.end(), switches.begin(), switches.end());
    args.insert(args.end(), {(dir_ / "dl" / archive).string(), (dir_ / "src/one.txt").string(),
                             (dir_ / "src/two.txt").string()});
    return extract::test::run("7zz", args);
  }
  // Starts the next job unless one runs, waits for its answer and handles
  // it in the next frame (which starts the job after it).
  void run_job() {
    // The step that handled the previous answer may already have started the next job. Then there
    // is nothing to start here, and only its answer is waited for.
    if (!app_->extraction_queue.current) {
      ASSERT_TRUE(extraction_step(*app_)) << "a job starts";
    }
    // One wake is expected for each job run through here, so the total rises by one per call. A
    // failed ASSERT ends this helper alone; the calling test goes on to its next line.
    ASSERT_TRUE(wakes_->wait_for(++expected_wakes_));
    ASSERT_TRUE(extraction_step(*app_));
  }
  // The id must be in the list, as the result of find() is used unchecked.
  std::vector<std::string> log_of(std::uint64_t id) {
    std::vector<std::string> lines;
    for (const auto& entry : app_->find(id)->log)
      lines.push_back(entry.text);
    return lines;
  }

  // The archiver and the trash folder the tests point the program at.
  std::optional<tov::test::EnvGuard> seven_zip_;
  std::optional<tov::test::EnvGuard> trash_;
  std::unique_ptr<App> app_;
  std::shared_ptr<Wakes> wakes_ = std::make_shared<Wakes>();
  // The total the Wakes counter must reach, kept in step by run_job. A job driven by hand without
  // a wake must not raise it.
  int expected_wakes_ = 0;
};

TEST_F(ExtractQueue, FinishedArchiveIsExtractedAndRecycled) {
  ASSERT_EQ(seven_zip("photos.zip", {"-tzip"}), 0);
  add(1, "photos.zip");
  app_->settings.extract_delete = true;
  // The last argument tells who asks: false for the automatic offer after a download, true for the
  // user's Extract command. The repeated call finds the job already waiting.
  extractq::queue_finished_archive(*app_, 1, false);
  extractq::queue_finished_archive(*app_, 1, false);
  ASSERT_EQ(app_->extraction_queue.waiting.size(), 1u) << "a second offer is ignored";

  run_job();

  auto folder = dir_ / "dl/photos";
  EXPECT_EQ(log_of(1), (std::vector<std::string>{
                           "Extracting the archive...",
                           "Extracted 2 files to " + folder.string(),
                           "The archive was moved to the Recycle Bin",
                       }));
  EXPECT_EQ(tov::test::read_file(folder / "two.txt"), std::string(200'000, '2'));
  // Recycling is checked by the file in the test's own trash folder, not by the log line alone.
  EXPECT_TRUE(fs::exists(dir_ / "trash/photos.zip"));
  EXPECT_FALSE(app_->extraction_queue.current);
  // Extracted once in this run: automatic offers are ignored, Extract is not.
  extractq::queue_finished_archive(*app_, 1, false);
  EXPECT_TRUE(app_->extraction_queue.waiting.empty());
}

TEST_F(ExtractQueue, EachArchiveRunsOnAThreadOfItsOwnNamedExtract) {
  // What the extraction asks of the system, which then starts the thread.
  auto asked = std::make_shared<std::vector<tov::ThreadOptions>>();
  // Puts a recorder in front of the real start: the options are copied before they are moved on,
  // and a true thread still runs the work.
  app_->workers.start_threads_with([asked](tov::ThreadOptions options, std::move_only_function<void()> work) {
    asked->push_back(options);
    return tov::start_thread(std::move(options), std::move(work));
  });
  // The worker wakes the window from its own thread once it has answered:
  // that is where the test looks at the thread.
  struct Seen {
    std::string name;
    std::size_t stack = 0;
    pthread_t thread{};
  };
  auto seen = std::make_shared<std::vector<Seen>>();
  // Runs on the worker's thread. The entry is added before w->wake(), whose mutex makes it visible
  // to the test once wait_for returns. The list needs no lock of its own, because the second
  // worker starts after the first answer is handled.
  app_->wake = [w = wakes_, seen] {
    Seen now;
    // Sixteen bytes hold the longest thread name Linux allows, with its closing zero.
    char name[16] = {};
    (void)pthread_getname_np(pthread_self(), name, sizeof name);
    now.name = name;
    pthread_attr_t attr;
    // Attributes that were fetched must be destroyed again, so both happen inside the condition.
    // If the fetch fails, the stack stays 0 and the size check below reports it.
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      (void)pthread_attr_getstacksize(&attr, &now.stack);
      pthread_attr_destroy(&attr);
    }
    now.thread = pthread_self();
    seen->push_back(now);
    w->wake();
  };
  ASSERT_EQ(seven_zip("a.zip", {"-tzip"}), 0);
  ASSERT_EQ(seven_zip("b.zip", {"-tzip"}), 0);
  add(1, "a.zip");
  add(2, "b.zip");
  extractq::queue_finished_archive(*app_, 1, false);
  extractq::queue_finished_archive(*app_, 2, false);
  run_job();
  run_job();
  ASSERT_EQ(asked->size(), 2u) << "one thread per archive";
  for (const auto& options : *asked) {
    EXPECT_EQ(options.name, "extract");
    EXPECT_EQ(options.stack_bytes, 2u * MiB);
  }
  ASSERT_EQ(seen->size(), 2u);
  for (const auto& thread : *seen) {
    EXPECT_EQ(thread.name, "extract");
    // At least what was asked (the system may reuse a larger stack).
    EXPECT_GE(thread.stack, 2u * MiB);
    EXPECT_FALSE(pthread_equal(thread.thread, pthread_self()));
  }
  EXPECT_EQ(log_of(2).back(), "Extracted 2 files to " + (dir_ / "dl/b").string());
}

TEST_F(ExtractQueue, AWorkerThatCannotStartFailsTheJobOnTheNextFrame) {
  // The system refuses the stack size, as it would refuse a thread when
  // memory or threads run out.
  app_->workers.start_threads_with([](tov::ThreadOptions options, std::move_only_function<void()> work) {
    // A stack of one byte is below the system's minimum, so the start fails with EINVAL, the
    // reason expected in the log below.
    options.stack_bytes = 1;
    return tov::start_thread(std::move(options), std::move(work));
  });
  ASSERT_EQ(seven_zip("photos.zip", {"-tzip"}), 0);
  add(1, "photos.zip");
  auto& queue = app_->extraction_queue;
  extractq::queue_finished_archive(*app_, 1, false);
  // The steps are called by hand, because run_job would wait for a wake that no thread is there to
  // send. The first step still makes the job current; the second finds the failure and clears it.
  ASSERT_TRUE(extraction_step(*app_)) << "the job is started";
  ASSERT_TRUE(queue.current);
  EXPECT_EQ(log_of(1), (std::vector<std::string>{"Extracting the archive..."}));

  ASSERT_TRUE(extraction_step(*app_)) << "its failure is there at once";
  EXPECT_FALSE(queue.current);
  ASSERT_EQ(log_of(1).size(), 2u);
  EXPECT_TRUE(log_of(1).back().starts_with("Couldn't extract photos.zip: ")) << log_of(1).back();
  EXPECT_NE(log_of(1).back().find(std::strerror(EINVAL)), std::string::npos)
      << "the system's reason: " << log_of(1).back();
  EXPECT_FALSE(fs::exists(dir_ / "dl/photos"));

  // A failed archive may be queued again, and runs once threads start.
  app_->workers.start_threads_with({});
  // Unlike an archive that was extracted, a failed one is not refused when it is offered
  // automatically again. The empty function set before this puts the normal thread start back.
  extractq::queue_finished_archive(*app_, 1, false);
  ASSERT_EQ(queue.waiting.size(), 1u);
  run_job();
  EXPECT_EQ(log_of(1).back(), "Extracted 2 files to " + (dir_ / "dl/photos").string());
  EXPECT_EQ(wakes_->count, 1) << "only the thread that ran woke the window";
}

TEST_F(ExtractQueue, VolumeSetWaitsForEveryVolumeAndStartsFromTheFirst) {
  // Without compression the two files take 200,003 bytes plus headers. Volumes of 80 KiB hold
  // 81,920 bytes, so the set has three.
  ASSERT_EQ(seven_zip("set.zip", {"-tzip", "-mx0", "-v80k"}), 0);
  ASSERT_TRUE(fs::exists(dir_ / "dl/set.zip.003"));
  // The ids deliberately don't follow the volume numbers: volume 1 has id 3. The expected order 3,
  // 1, 2 therefore shows that the job is sorted by volume, not by id or place in the list.
  add(1, "set.zip.002");
  add(2, "set.zip.003", model::DownloadStatus::downloading);
  add(3, "set.zip.001");
  extractq::queue_finished_archive(*app_, 1, false);
  EXPECT_TRUE(app_->extraction_queue.waiting.empty()) << "volume 3 is not finished";
  app_->find(2)->status = model::DownloadStatus::complete;
  // The offer comes from the last download to finish, volume 3, and yet the job's archive is the
  // first volume, where extraction has to begin.
  extractq::queue_finished_archive(*app_, 2, false);
  ASSERT_EQ(app_->extraction_queue.waiting.size(), 1u);
  EXPECT_EQ(app_->extraction_queue.waiting[0].ids, (std::vector<std::uint64_t>{3, 1, 2}));
  EXPECT_EQ(app_->extraction_queue.waiting[0].archive, dir_ / "dl/set.zip.001");

  run_job();

  EXPECT_EQ(log_of(3).back(), "Extracted 2 files to " + (dir_ / "dl/set").string());
  EXPECT_EQ(tov::test::read_file(dir_ / "dl/set/two.txt"), std::string(200'000, '2'));
}

// One step both handles an answer and starts the next job. So when secret.zip fails for want of a
// password, other.zip is already running, and the answer has to wait for it. The two run_job calls
// after the first answer finish other.zip and then try secret.zip with "Wrong".
TEST_F(ExtractQueue, WrongPasswordAsksAndTheAnswerRunsNext) {
  ASSERT_EQ(seven_zip("secret.zip", {"-tzip", "-mem=AES256", "-pRight"}), 0);
  ASSERT_EQ(seven_zip("other.zip", {"-tzip"}), 0);
  add(1, "secret.zip");
  add(2, "other.zip");
  extractq::queue_finished_archive(*app_, 1, false);
  extractq::queue_finished_archive(*app_, 2, false);
  auto& queue = app_->extraction_queue;

  run_job();
  ASSERT_TRUE(queue.password_job);
  // No password had been tried yet, so the prompt must not call one wrong. After the failed try it
  // does, and it offers the typed text again for correction.
  EXPECT_FALSE(queue.password_prompt.wrong);
  EXPECT_EQ(log_of(1).back(), "Couldn't extract secret.zip: it needs a password");
  EXPECT_EQ(queue.current->archive, dir_ / "dl/other.zip") << "the next archive started meanwhile";
  extractq::password_answer(*app_, "Wrong");
  ASSERT_EQ(queue.waiting.size(), 1u);
  EXPECT_EQ(queue.waiting.front().password, "Wrong");

  run_job();
  EXPECT_EQ(log_of(2).back(), "Extracted 2 files to " + (dir_ / "dl/other").string());
  run_job();
  ASSERT_TRUE(queue.password_job);
  EXPECT_TRUE(queue.password_prompt.wrong);
  EXPECT_EQ(queue.password_prompt.text, "Wrong");
  EXPECT_EQ(log_of(1).back(), "Couldn't extract secret.zip: the password is wrong");

  extractq::password_answer(*app_, "Right");
  run_job();
  EXPECT_EQ(log_of(1).back(), "Extracted 2 files to " + (dir_ / "dl/secret").string());
  // No value means that the prompt was closed without a password; nothing is queued for it.
  extractq::password_answer(*app_, std::nullopt);
  EXPECT_TRUE(queue.waiting.empty());
}

TEST_F(ExtractQueue, MissingSevenZipPromptsOnceForAutomaticJobs) {
  // Replacing the guard ends the old one before the new one sets its value, so "none" stands. The
  // seven_zip helper runs 7zz by name and can still make the archives.
  seven_zip_.emplace("TOV_TEST_7ZIP", "none");
  ASSERT_EQ(seven_zip("a.7z", {"-t7z"}), 0);
  ASSERT_EQ(seven_zip("b.7z", {"-t7z"}), 0);
  add(1, "a.7z");
  add(2, "b.7z");
  auto& queue = app_->extraction_queue;
  extractq::queue_finished_archive(*app_, 1, false);
  run_job();
  EXPECT_EQ(queue.seven_zip_prompt, "a.7z");
  // Clears the prompt as if it had been dealt with, so that the next check can only see a new one.
  queue.seven_zip_prompt.reset();
  extractq::queue_finished_archive(*app_, 2, false);
  run_job();
  EXPECT_FALSE(queue.seven_zip_prompt) << "automatic jobs prompt once per run";
  extractq::queue_finished_archive(*app_, 2, true);
  run_job();
  EXPECT_EQ(queue.seven_zip_prompt, "b.7z") << "the Extract command prompts every time";
  // The whole folder is compared, so a half-made output folder or temporary file from any of the
  // three failed jobs would show.
  EXPECT_EQ(extract::test::names_in(dir_ / "dl"), (std::vector<std::string>{"a.7z", "b.7z"}))
      << "nothing left behind";
}

} // namespace
} // namespace tov::app

#pragma GCC diagnostic pop
