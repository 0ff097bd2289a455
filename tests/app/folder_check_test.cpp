// The file information window's folder check: answers come from workers, and
// a path whose check hangs (a mount that does not answer) holds up no later
// path.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "app/dialogs/file_info/folder_check.hpp"
#include "support/latch.hpp"
#include "support/temp_dir.hpp"

namespace tov::dialogs {
namespace {

namespace fs = std::filesystem;

struct Case {
  const char* name;
  fs::path path;
  bool folder;
};

TEST(FolderCheck, AnswersWhatThePathIs) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "folder");
  std::ofstream(dir.path() / "file") << "x";
  const Case cases[] = {
      {"a folder", dir.path() / "folder", true},
      {"a file", dir.path() / "file", false},
      {"nothing", dir.path() / "missing", false},
      {"under a file", dir.path() / "file" / "sub", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FolderCheck check;
    EXPECT_EQ(check.answer(c.path), std::nullopt) << "nothing before it was asked";
    check.ask(c.path, {});
    ASSERT_TRUE(test::wait_until([&] { return check.answer(c.path).has_value(); }));
    EXPECT_EQ(check.answer(c.path), c.folder);
    EXPECT_EQ(check.answer(c.path / "other"), std::nullopt) << "an answer is for its own path";
  }
}

// The window waits a moment for a new check, so that a folder that answers
// at once is told in the frame that asked: the answer is there when the ask
// returns, or the ask waited its whole moment for it.
TEST(FolderCheck, AQuickAnswerIsThereWhenTheAskReturns) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "folder");
  const Case cases[] = {
      {"a folder", dir.path() / "folder", true},
      {"nothing", dir.path() / "missing", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A drive that takes a few milliseconds, well within the wait.
    FolderCheck check([](const fs::path& path) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::error_code ec;
      return fs::is_directory(path, ec);
    });
    const auto asked = std::chrono::steady_clock::now();
    check.ask(c.path, {});
    const auto waited = std::chrono::steady_clock::now() - asked;
    if (auto answer = check.answer(c.path))
      EXPECT_EQ(*answer, c.folder);
    else
      EXPECT_GE(waited, FolderCheck::k_quick_answer)
          << "the ask returned before the answer or the wait's end";
  }
}

// A probe that hangs on one path until the test lets it go, and counts the
// checks of each kind.
struct Probes {
  fs::path hung = "/mnt/gone";
  test::Latch go_on;
  std::atomic<int> hung_checks{0};
  std::atomic<int> other_checks{0};
  std::atomic<int> wakes{0};
};

FolderCheck::Probe probe_of(std::shared_ptr<Probes> probes) {
  return [probes](const fs::path& path) {
    if (path == probes->hung) {
      ++probes->hung_checks;
      probes->go_on.wait();
      return false;
    }
    ++probes->other_checks;
    return path == "/home";
  };
}

TEST(FolderCheck, AHungCheckHoldsUpOnlyItsOwnPath) {
  auto probes = std::make_shared<Probes>();
  FolderCheck check(probe_of(probes));
  auto wake = [probes] { ++probes->wakes; };
  check.ask(probes->hung, wake);
  ASSERT_TRUE(test::wait_until([&] { return probes->hung_checks == 1; }));
  // The window asks again every frame: the hung path is not checked twice.
  check.ask(probes->hung, wake);
  check.ask(probes->hung, wake);
  // A path typed after it is answered all the same.
  check.ask("/home", wake);
  ASSERT_TRUE(test::wait_until([&] { return check.answer("/home").has_value(); }));
  EXPECT_EQ(check.answer("/home"), true);
  check.ask("/home", wake);
  EXPECT_EQ(probes->other_checks, 1) << "an answered path is not checked again";
  EXPECT_EQ(check.answer(probes->hung), std::nullopt);
  EXPECT_EQ(probes->hung_checks, 1);
  // The worker wakes the window after it stored the answer.
  EXPECT_TRUE(test::wait_until([&] { return probes->wakes == 1; }));
  // The hung check ends at last: the last to finish writes the answer.
  probes->go_on.release();
  ASSERT_TRUE(test::wait_until([&] { return check.answer(probes->hung).has_value(); }));
  EXPECT_EQ(check.answer(probes->hung), false);
  EXPECT_TRUE(test::wait_until([&] { return probes->wakes == 2; }));
}

} // namespace
} // namespace tov::dialogs
