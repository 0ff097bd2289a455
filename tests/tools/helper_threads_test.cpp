// The threads a helper program's run starts, as the system shows them while
// the program works: the process starter, the video information worker, the
// readers of the program's output and errors, the threads of gallery,
// playlist and video runs and the media servers' probes are workers, each
// on the workers' 2 MiB stack.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "base/runtime.hpp"
#include "support/latch.hpp"
#include "support/temp_dir.hpp"
#include "support/thread_census.hpp"
#include "tools/gallery.hpp"
#include "tools/playlist.hpp"
#include "tools/proc.hpp"
#include "tools/servers.hpp"
#include "tools/video_run.hpp"
#include "tools/video_worker.hpp"

namespace tov::tools {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A program that writes to both pipes and ends only once the test lets it.
fs::path held_program(const fs::path& dir) {
  fs::path program = dir / "held";
  std::ofstream(program) << "#!/bin/sh\necho started >&2\nwhile [ ! -e '" << (dir / "go").string()
                         << "' ]; do sleep 0.05; done\necho '{}'\n";
  fs::permissions(program, fs::perms::owner_all);
  return program;
}

std::vector<test::SeenThread> started_since(const std::set<pid_t>& before, std::size_t count) {
  EXPECT_TRUE(test::wait_until([&] { return test::thread_ids().size() >= before.size() + count; }, 30s));
  return test::threads_since(before);
}

void expect_workers(const std::vector<test::SeenThread>& threads, std::size_t count) {
  EXPECT_EQ(threads.size(), count);
  for (const auto& thread : threads)
    EXPECT_TRUE(test::has_worker_stack(thread))
        << "thread " << thread.id << " (" << thread.name << ") runs on " << thread.stack << " bytes";
}

TEST(HelperThreads, ARunsPipeReadersAreWorkers) {
  test::TempDir dir;
  // What every run shares (the process starter) is there before the count.
  ASSERT_TRUE(proc::run_capture(proc::python_command("/bin/true"), "yt-dlp", 20));
  auto go = std::make_shared<test::Latch>();
  std::promise<bool> captured;
  std::thread caller([&, program = held_program(dir.path())] {
    go->wait();
    captured.set_value(proc::run_capture(proc::python_command(program), "yt-dlp", 60).has_value());
  });
  test::keep_worker_stacks_ready();
  const auto before = test::thread_ids();
  go->release();
  expect_workers(started_since(before, 2), 2);
  std::ofstream(dir.path() / "go") << "";
  caller.join();
  EXPECT_TRUE(captured.get_future().get());
}

TEST(HelperThreads, TheVideoInformationWorkerIsAWorker) {
  test::TempDir dir;
  ASSERT_TRUE(proc::run_capture(proc::python_command("/bin/true"), "yt-dlp", 20));
  auto created = Runtime::create({.task_threads = 1, .blocking_threads = 1});
  ASSERT_TRUE(created);
  std::shared_ptr<Runtime> runtime = std::move(*created);
  auto slot = std::make_shared<video::LookUpSlot>();
  std::promise<void> woken;
  test::keep_worker_stacks_ready();
  const auto before = test::thread_ids();
  video::start_video_lookup(runtime, {held_program(dir.path()), "http://127.0.0.1:9/page.html"}, slot,
                            [&] { woken.set_value(); });
  // The worker, and its run's two readers.
  expect_workers(started_since(before, 3), 3);
  std::ofstream(dir.path() / "go") << "";
  ASSERT_EQ(woken.get_future().wait_for(60s), std::future_status::ready);
  std::lock_guard lock(slot->mutex);
  EXPECT_TRUE(slot->answer);
}

// The threads that came since `before` and still run: one that ended while
// it was looked at tells nothing.
std::vector<test::SeenThread> running_since(const std::set<pid_t>& before) {
  std::vector<test::SeenThread> running;
  for (auto& thread : test::threads_since(before))
    if (fs::exists("/proc/self/task/" + std::to_string(thread.id)))
      running.push_back(std::move(thread));
  return running;
}

bool all_workers(const std::vector<test::SeenThread>& threads) {
  bool all = !threads.empty();
  for (const auto& thread : threads)
    if (!test::has_worker_stack(thread)) {
      std::fprintf(stderr, "thread %d (%s) runs on %zu bytes\n", thread.id, thread.name.c_str(),
                   thread.stack);
      all = false;
    }
  return all;
}

// The one thread that starts every helper lives as long as the program, so
// it is looked at in a program of its own: the first run starts it.
TEST(HelperThreadsDeathTest, TheProcessStarterIsAWorker) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        test::keep_worker_stacks_ready();
        const auto before = test::thread_ids();
        const bool ran = proc::run_capture(proc::python_command("/bin/true"), "yt-dlp", 20).has_value();
        std::exit(ran && all_workers(running_since(before)) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A helper that tells its version and otherwise holds until the test lets
// it, after writing "held" once it runs.
fs::path holding_helper(const fs::path& dir) {
  fs::path program = dir / "helper";
  std::ofstream(program) << "#!/bin/sh\nif [ \"$1\" = --version ]; then echo 2024.12.23; exit 0; fi\n"
                         << "echo $$ > '" << (dir / "held").string() << "'\n"
                         << "while [ ! -e '" << (dir / "go").string() << "' ]; do sleep 0.05; done\n";
  fs::permissions(program, fs::perms::owner_all);
  return program;
}

// Each kind of long helper run, started as the application and the console
// start it; the handle it gives is kept until the run has been looked at.
struct RunKind {
  const char* name;
  std::function<std::shared_ptr<void>(const fs::path& helper, const fs::path& folder)> start;
};

TEST(HelperThreads, EveryLongRunsThreadsAreWorkers) {
  const RunKind kinds[] = {
      {"gallery run",
       [](const fs::path& helper, const fs::path& folder) -> std::shared_ptr<void> {
         auto run =
             gallery::download_gallery({"1.30.0", helper}, "http://127.0.0.1:9/gallery", folder, {}, {});
         EXPECT_TRUE(run) << run.error().message();
         return run ? std::make_shared<gallery::GalleryRun>(std::move(*run)) : nullptr;
       }},
      {"playlist listing",
       [](const fs::path& helper, const fs::path&) -> std::shared_ptr<void> {
         auto run = playlist::list_playlist(helper, "http://127.0.0.1:9/list", {}, 1, std::nullopt);
         EXPECT_TRUE(run) << run.error().message();
         return run ? std::make_shared<playlist::PlaylistRun>(std::move(*run)) : nullptr;
       }},
      {"video download",
       [](const fs::path& helper, const fs::path& folder) -> std::shared_ptr<void> {
         video::VideoRequest request;
         request.ytdlp = helper;
         request.address = "http://127.0.0.1:9/watch";
         request.choice = "22";
         request.folder = folder;
         request.stem = "v";
         auto run = video::download_video(request);
         EXPECT_TRUE(run) << run.error().message();
         return run ? std::make_shared<video::VideoRun>(std::move(*run)) : nullptr;
       }},
  };
  ASSERT_TRUE(proc::run_capture(proc::python_command("/bin/true"), "yt-dlp", 20));
  for (const RunKind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    test::TempDir dir;
    const fs::path helper = holding_helper(dir.path());
    test::keep_worker_stacks_ready();
    const auto before = test::thread_ids();
    auto run = kind.start(helper, dir.path() / "saved");
    ASSERT_TRUE(run);
    ASSERT_TRUE(test::wait_until([&] { return fs::exists(dir.path() / "held"); }, 30s));
    // The run's own thread and the two readers of the helper it holds.
    EXPECT_TRUE(test::wait_until([&] { return running_since(before).size() >= 2; }, 10s));
    EXPECT_TRUE(all_workers(running_since(before)));
    std::ofstream(dir.path() / "go") << "";
    run.reset();
  }
  video::wait_for_runs();
}

TEST(HelperThreads, TheMediaServerProbesAreWorkers) {
  auto go_on = std::make_shared<test::Latch>();
  std::atomic<int> probing{0};
  servers::ReachProbe reach = [&](const std::set<std::string>&, const std::string&) {
    ++probing;
    go_on->wait();
    return false;
  };
  nlohmann::json tree = {
      {"formats",
       {{{"format_id", "18"}, {"url", "https://rr1---a.googlevideo.com/videoplayback?itag=18&mn=a,b,c"}}}}};
  test::keep_worker_stacks_ready();
  // The ids are taken on the checking thread, so that only the probes come
  // after them.
  std::promise<std::set<pid_t>> counted;
  std::thread check([&] {
    counted.set_value(test::thread_ids());
    (void)servers::check_servers_with(tree, {}, reach, {});
  });
  const auto before = counted.get_future().get();
  EXPECT_TRUE(test::wait_until([&] { return probing.load() >= 3; }, 10s));
  auto probes = test::threads_since(before);
  go_on->release();
  check.join();
  EXPECT_EQ(probes.size(), 3u);
  for (const auto& probe : probes)
    EXPECT_TRUE(test::has_worker_stack(probe)) << probe.name << " runs on " << probe.stack << " bytes";
}

} // namespace
} // namespace tov::tools
