// The file information window's folder check: answers come from workers, and
// a path whose check hangs (a mount that does not answer) holds up no later
// path.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>

#include "app/dialogs/file_info/folder_check.hpp"
#include "support/latch.hpp"
#include "support/temp_dir.hpp"

namespace tov::dialogs {
namespace {

namespace fs = std::filesystem;

TEST(FolderCheck, AnswersWhatThePathIs) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "folder");
  std::ofstream(dir.path() / "file") << "x";
  struct Case {
    const char* name;
    fs::path path;
    bool folder;
  };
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
  EXPECT_EQ(probes->wakes, 1);
  // The hung check ends at last: the last to finish writes the answer.
  probes->go_on.release();
  ASSERT_TRUE(test::wait_until([&] { return check.answer(probes->hung).has_value(); }));
  EXPECT_EQ(check.answer(probes->hung), false);
  EXPECT_EQ(probes->wakes, 2);
}

} // namespace
} // namespace tov::dialogs
