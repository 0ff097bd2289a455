// The threads a helper program's run starts, as the system shows them while
// the program works: the video information worker and the readers of the
// program's output and errors are workers, each on the workers' 2 MiB stack.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "base/runtime.hpp"
#include "support/latch.hpp"
#include "support/temp_dir.hpp"
#include "support/thread_census.hpp"
#include "tools/proc.hpp"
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

} // namespace
} // namespace tov::tools
