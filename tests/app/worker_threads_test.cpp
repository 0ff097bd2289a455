// The application's workers as the system shows them while they work: each
// runs on a thread with the name its kind has (or none) and the workers'
// 2 MiB stack, whichever window or step starts it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>

#include <sys/stat.h>

#include "app/core/app/commands.hpp"
#include "app/core/desktop/desktop_watch.hpp"
#include "app/dialogs/file_info/folder_check.hpp"
#include "app/dialogs/helpers/helper_choice.hpp"
#include "app_support.hpp"
#include "support/latch.hpp"
#include "support/temp_dir.hpp"
#include "support/thread_census.hpp"

namespace tov::app::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What an unnamed thread shows: the name of the thread that started it, here
// the test program's own.
std::string unnamed() {
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// Waits until at least `count` threads came since `before`, then looks at
// them all.
std::vector<tov::test::SeenThread> started_since(const std::set<pid_t>& before, std::size_t count) {
  EXPECT_TRUE(tov::test::wait_until([&] {
    auto now = tov::test::thread_ids();
    return std::ranges::count_if(now, [&](pid_t id) { return !before.contains(id); }) >=
           static_cast<std::ptrdiff_t>(count);
  }));
  return tov::test::threads_since(before);
}

// Waits for threads named `name` started since `before`, and looks at them.
std::vector<tov::test::SeenThread> named_since(const std::set<pid_t>& before, const std::string& name) {
  std::vector<tov::test::SeenThread> found;
  EXPECT_TRUE(tov::test::wait_until(
      [&] {
        found = tov::test::threads_named_since(before, name);
        return !found.empty();
      },
      10s))
      << "no thread named " << name;
  return found;
}

void expect_workers(const std::vector<tov::test::SeenThread>& threads, const std::string& name) {
  ASSERT_FALSE(threads.empty());
  for (const auto& thread : threads) {
    EXPECT_EQ(thread.name, name) << "thread " << thread.id;
    EXPECT_TRUE(tov::test::has_worker_stack(thread))
        << "thread " << thread.id << " (" << thread.name << ") runs on " << thread.stack << " bytes";
  }
}

// A program that answers its version only once the test lets it.
fs::path held_program(const fs::path& dir) {
  fs::path program = dir / "held-ytdlp";
  std::ofstream(program) << "#!/bin/sh\nwhile [ ! -e '" << (dir / "go").string()
                         << "' ]; do sleep 0.05; done\necho 2024.03.10\n";
  fs::permissions(program, fs::perms::owner_all);
  return program;
}

TEST(WorkerThreads, TheHelperCheckIsAWorker) {
  tov::test::TempDir dir;
  helpers::HelperChoice choice = helpers::new_helper_choice(dir.path());
  tov::test::keep_worker_stacks_ready();
  const auto before = tov::test::thread_ids();
  std::promise<void> woken;
  ASSERT_TRUE(helpers::check_picked(choice, tools::Helper::ytdlp, held_program(dir.path()),
                                    [&] { woken.set_value(); }));
  expect_workers(started_since(before, 1), unnamed());
  std::ofstream(dir.path() / "go") << "";
  ASSERT_EQ(woken.get_future().wait_for(60s), std::future_status::ready);
  EXPECT_TRUE(helpers::take_check(choice));
  EXPECT_FALSE(choice.error) << *choice.error;
}

TEST(WorkerThreads, TheFolderCheckIsAWorker) {
  auto go_on = std::make_shared<tov::test::Latch>();
  dialogs::FolderCheck check([go_on](const fs::path&) {
    go_on->wait();
    return true;
  });
  tov::test::keep_worker_stacks_ready();
  const auto before = tov::test::thread_ids();
  std::promise<void> woken;
  check.ask("/mnt/slow", [&] { woken.set_value(); });
  expect_workers(started_since(before, 1), unnamed());
  go_on->release();
  ASSERT_EQ(woken.get_future().wait_for(30s), std::future_status::ready);
  EXPECT_EQ(check.answer("/mnt/slow"), true);
}

class ClipboardThreadTest : public AppTest {};

TEST_F(ClipboardThreadTest, TheClipboardIsReadOnAWorkerNamedClipboardRead) {
  auto app = make();
  auto go_on = std::make_shared<tov::test::Latch>();
  // The system's clipboard, slow to answer.
  app->desktop.read_clipboard = [go_on]() -> std::optional<std::string> {
    go_on->wait();
    return std::string("some text");
  };
  tov::test::keep_worker_stacks_ready();
  const auto before = tov::test::thread_ids();
  clipboard_step(*app);
  expect_workers(named_since(before, "clipboard read"), "clipboard read");
  go_on->release();
  app->workers.join_all();
  app_teardown(std::move(app));
}

class ReportProblemThreadTest : public AppTest {};

// The menu's "Report a problem" opens the form from a thread of its own,
// named for it, on the workers' stack.
TEST_F(ReportProblemThreadTest, TheFormIsOpenedFromAThreadNamedReportProblem) {
  auto app = make();
  auto go_on = std::make_shared<tov::test::Latch>();
  auto opened = std::make_shared<tov::test::Latch>();
  // The desktop's opener, slow to answer.
  app->hooks.open_path = [go_on, opened](std::string address) {
    go_on->wait();
    if (address.find("/issues/new?template=bug.yml") != std::string::npos)
      opened->release();
  };
  tov::test::keep_worker_stacks_ready();
  const auto before = tov::test::thread_ids();
  run_command(*app, command::ReportProblem{});
  expect_workers(named_since(before, "report-problem"), "report-problem");
  go_on->release();
  EXPECT_TRUE(opened->wait());
  app_teardown(std::move(app));
}

} // namespace
} // namespace tov::app::test
