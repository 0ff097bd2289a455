/*
 * Tests the choice of the data folder, and the lock that keeps a second instance out of it, on
 * real folders, links and processes. Most tests hand resolve_data_dir a DataDirInputs they fill
 * themselves; DataDirEnvTest goes through the environment variable and the process-wide override
 * instead. Resolving may probe a portable folder or move a legacy one, while acquire_instance_lock
 * is the step that makes a missing folder. Setting the override, giving up root and dying with the
 * lock happen in child processes, which report back by exit code or pipe, so later tests start
 * unaffected.
 */
#include "ipc/datadir.hpp"

#include <chrono>
#include <csignal>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/child.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

namespace tov::ipc {
namespace {

namespace fs = std::filesystem;
using tov::test::read_file;
using tov::test::write_file;

// A copy of the program in tmp/bin and a user data home in tmp/share.
class DataDirTest : public testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(tmp_ / "bin");
    fs::create_directories(tmp_ / "share");
  }
  // Only the path counts: no test puts a file here, and the portable folder is looked for beside
  // it.
  fs::path exe() const { return tmp_ / "bin" / "tolvane"; }
  fs::path portable() const { return tmp_ / "bin" / "data"; }
  fs::path share() const { return tmp_ / "share"; }
  DataDirInputs installed_inputs() const { return {std::nullopt, std::nullopt, exe(), share()}; }

  tov::test::TempDir tmp_;
};

enum class Expect { override_dir, env_dir, portable, installed, none };

// One row of facts for resolve_data_dir, with the rule that must win.
struct RuleCase {
  const char* name;
  bool override_set;
  // Three states matter: nullopt is an unset variable, "" a variable set to nothing, and other
  // text only marks it as set, since the test builds the real path itself.
  std::optional<std::string> env;
  enum { no_data, data_folder, data_file, data_unwritable } beside;
  bool has_exe;
  bool has_home;
  Expect expect;
};

TEST_F(DataDirTest, FirstRuleThatAppliesNamesTheFolder) {
  const RuleCase cases[] = {
      {"override beats the variable and a portable folder", true, "ENV", RuleCase::data_folder, true, true,
       Expect::override_dir},
      {"variable beats a portable folder", false, "ENV", RuleCase::data_folder, true, true, Expect::env_dir},
      {"empty variable is still a value", false, "", RuleCase::data_folder, true, true, Expect::env_dir},
      {"writable data folder beside the program", false, std::nullopt, RuleCase::data_folder, true, true,
       Expect::portable},
      {"portable folder needs no home", false, std::nullopt, RuleCase::data_folder, true, false,
       Expect::portable},
      {"a file named data is not portable", false, std::nullopt, RuleCase::data_file, true, true,
       Expect::installed},
      {"an unwritable data folder is not portable", false, std::nullopt, RuleCase::data_unwritable, true,
       true, Expect::installed},
      {"no data folder beside the program", false, std::nullopt, RuleCase::no_data, true, true,
       Expect::installed},
      {"unknown executable", false, std::nullopt, RuleCase::data_folder, false, true, Expect::installed},
      {"no home and nothing else", false, std::nullopt, RuleCase::no_data, true, false, Expect::none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh tree for each row, so that a data folder made for one row cannot decide the next.
    tov::test::TempDir tmp;
    fs::create_directories(tmp / "bin");
    fs::create_directories(tmp / "share");
    auto data = tmp / "bin" / "data";
    if (c.beside == RuleCase::data_folder)
      fs::create_directory(data);
    if (c.beside == RuleCase::data_file)
      write_file(data, "");
    if (c.beside == RuleCase::data_unwritable) {
      // A folder in place of the probe file makes the probe's write fail,
      // whoever runs the test.
      fs::create_directories(data / ".write-test");
    }
    // The folder named by the variable lies under "missing", which is not there, so the row passes
    // only if the variable is taken without a check that its folder exists. An empty value stays
    // empty and must come back as an empty path, not as nullopt.
    auto env_dir =
        c.env ? (c.env->empty() ? std::string() : (tmp / "missing" / "env").string()) : std::string();

    DataDirInputs inputs;
    if (c.override_set)
      inputs.override_dir = tmp / "override";
    if (c.env)
      inputs.env_data_dir = env_dir;
    // Without the executable's path the data folder cannot be found, even though the row creates
    // it, so the installed folder is expected.
    if (c.has_exe)
      inputs.executable = tmp / "bin" / "tolvane";
    if (c.has_home)
      inputs.user_data_home = tmp / "share";

    // Stays nullopt for Expect::none, which then demands that no folder be named.
    std::optional<fs::path> expected;
    switch (c.expect) {
    case Expect::override_dir:
      expected = tmp / "override";
      break;
    case Expect::env_dir:
      expected = fs::path(env_dir);
      break;
    case Expect::portable:
      expected = data;
      break;
    case Expect::installed:
      expected = tmp / "share" / "tolvane";
      break;
    case Expect::none:
      break;
    }
    EXPECT_EQ(resolve_data_dir(inputs), expected);
    // Resolving names a folder; it never creates one.
    EXPECT_FALSE(fs::exists(tmp / "override"));
    EXPECT_FALSE(fs::exists(tmp / "missing"));
    EXPECT_FALSE(fs::exists(tmp / "share" / "tolvane"));
    // Only this row kind can check for the probe file: in the data_unwritable row the test itself
    // put a folder of that name there.
    if (c.beside == RuleCase::data_folder) {
      EXPECT_FALSE(fs::exists(data / ".write-test")) << "the probe is deleted again";
    }
  }
}

TEST_F(DataDirTest, AFolderWithoutWriteRightsIsNotPortable) {
  // Mode 0555 lets others enter the folder but create nothing in it. Its parents get 0755 so that
  // the unprivileged child can reach it; otherwise it would be refused for the wrong reason.
  fs::create_directory(portable());
  ::chmod(tmp_.path().c_str(), 0755);
  ::chmod((tmp_ / "bin").c_str(), 0755);
  ::chmod(portable().c_str(), 0555);
  // Root passes permission bits, so the question is asked without root's rights. The child's
  // answer is its exit code: 1 if the folder was taken as portable, 0 if not.
  int code = tov::test::run_unprivileged([&] { return portable_data_dir_beside(exe()) ? 1 : 0; });
  if (code == tov::test::k_skipped)
    GTEST_SKIP() << "cannot give up root";
  EXPECT_EQ(code, 0);
}

TEST_F(DataDirTest, APlantedLinkCannotRedirectTheProbe) {
  fs::create_directory(portable());
  write_file(tmp_ / "victim", "precious");
  fs::create_symlink(tmp_ / "victim", portable() / ".write-test");
  // A link at the probe's name makes the folder count as not portable for this call, and the file
  // it points to keeps its text.
  EXPECT_EQ(portable_data_dir_beside(exe()), std::nullopt);
  EXPECT_EQ(read_file(tmp_ / "victim"), "precious");

  // Creating this link would throw if the first one were still there, so the line also shows that
  // the probe removed it. This time the target is missing: a probe that followed the link would
  // create it.
  fs::create_symlink(tmp_ / "created", portable() / ".write-test");
  EXPECT_EQ(portable_data_dir_beside(exe()), std::nullopt);
  EXPECT_FALSE(fs::exists(tmp_ / "created"));
  // The probe removed the link; the next probe sees a sound folder.
  EXPECT_EQ(portable_data_dir_beside(exe()), portable());
}

// One state of the user data home before resolving; moved says whether "pellmark" must have become
// "tolvane" afterwards.
struct LegacyCase {
  const char* name;
  bool tolvane_folder;
  enum { absent, folder, file } pellmark;
  bool moved;
};

TEST_F(DataDirTest, LegacyFolderIsMovedOnlyIntoAMissingFolder) {
  const LegacyCase cases[] = {
      {"only the legacy folder: moved", false, LegacyCase::folder, true},
      {"both folders: nothing moved", true, LegacyCase::folder, false},
      {"legacy name is a file: nothing moved", false, LegacyCase::file, false},
      {"neither: nothing to move", false, LegacyCase::absent, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tov::test::TempDir tmp;
    auto current = tmp / "tolvane";
    auto legacy = tmp / "pellmark";
    if (c.tolvane_folder) {
      fs::create_directory(current);
      write_file(current / "downloads.json", "new");
    }
    if (c.pellmark == LegacyCase::folder) {
      fs::create_directory(legacy);
      write_file(legacy / "downloads.json", "old");
    }
    if (c.pellmark == LegacyCase::file)
      write_file(legacy, "old");

    // With only the home given, no earlier rule can apply, and each row must resolve to the
    // "tolvane" folder whether or not anything was moved.
    DataDirInputs inputs{std::nullopt, std::nullopt, std::nullopt, tmp.path()};
    EXPECT_EQ(resolve_data_dir(inputs), current);
    if (c.moved) {
      EXPECT_FALSE(fs::exists(legacy));
      // The text "old" was written under the legacy name, so finding it here proves the content
      // moved along, not just that a folder was made.
      EXPECT_EQ(read_file(current / "downloads.json"), "old");
    } else {
      // Without a move both names must be as the row set them up: a legacy folder or file stays,
      // and no current folder appears.
      EXPECT_EQ(fs::exists(legacy), c.pellmark != LegacyCase::absent);
      EXPECT_EQ(fs::exists(current), c.tolvane_folder);
      if (c.tolvane_folder) {
        EXPECT_EQ(read_file(current / "downloads.json"), "new");
      }
    }
  }
}

// A missing folder is passed on as nullopt through each step, so callers need no check of their
// own between resolving, naming the endpoint and locking.
TEST_F(DataDirTest, WithoutAFolderThereIsNoEndpointAndNoLock) {
  DataDirInputs nothing{std::nullopt, std::nullopt, exe(), std::nullopt};
  auto dir = resolve_data_dir(nothing);
  EXPECT_EQ(dir, std::nullopt);
  EXPECT_EQ(endpoint_path(dir), std::nullopt);
  EXPECT_EQ(acquire_instance_lock(dir), std::nullopt);
  EXPECT_EQ(endpoint_path(share()), share() / "ipc.json");
}

// The real process: TOV_DATA_DIR set for one test, restored afterwards.
class DataDirEnvTest : public DataDirTest {
protected:
  void use_data_dir(const fs::path& folder) { data_dir_.emplace("TOV_DATA_DIR", folder.string()); }
  // Held as a member so that the variable stays set for the whole test body and is restored when
  // the fixture is destroyed.
  std::optional<tov::test::EnvGuard> data_dir_;
};

TEST_F(DataDirEnvTest, VariableNamesAMissingFolderThatTheLockCreates) {
  auto folder = tmp_ / "not" / "yet" / "there";
  use_data_dir(folder);
  EXPECT_EQ(data_dir(), folder);
  EXPECT_EQ(endpoint_path(), folder / "ipc.json");
  EXPECT_FALSE(fs::exists(tmp_ / "not"));

  auto lock = acquire_instance_lock();
  ASSERT_TRUE(lock);
  // Every level the lock had to create is private to the user, not just the last one.
  for (auto each : {tmp_ / "not", tmp_ / "not" / "yet", folder})
    EXPECT_EQ(tov::test::mode_of(each), 0700u) << each;
  EXPECT_EQ(tov::test::mode_of(folder / "instance.lock"), 0600u);
  // The lock is the hold on the file, not its content, so nothing is written into it.
  EXPECT_EQ(fs::file_size(folder / "instance.lock"), 0u);
}

TEST_F(DataDirEnvTest, OverrideIsSetOnceAndBeatsEverythingElse) {
  use_data_dir(tmp_ / "env");
  // The override can be set once per process and not taken back, so a child process uses it up.
  // Exit codes 1 to 4 tell which step failed.
  int code = tov::test::run_in_child([&] {
    if (data_dir() != tmp_ / "env")
      return 1;
    std::vector<std::thread> threads;
    std::atomic<int> won{0};
    // Eight threads race with eight different folders; exactly one set() may return true.
    for (int i = 0; i < 8; ++i)
      threads.emplace_back([&, i] {
        if (data_dir_override.set(tmp_ / ("override" + std::to_string(i))))
          ++won;
      });
    for (auto& t : threads)
      t.join();
    if (won != 1 || data_dir_override.get() == nullptr)
      return 2;
    auto first = *data_dir_override.get();
    // A later set() must fail and also leave the winner's value in place.
    if (data_dir_override.set(tmp_ / "later") || *data_dir_override.get() != first)
      return 3;
    return data_dir() == first ? 0 : 4;
  });
  EXPECT_EQ(code, 0);
}

TEST_F(DataDirTest, LockKeepsTheContentOfAnExistingFile) {
  // Opening the lock file must not truncate it, since the file may hold something the program did
  // not write.
  write_file(share() / "instance.lock", "left by someone");
  {
    auto lock = acquire_instance_lock(share());
    ASSERT_TRUE(lock);
  }
  EXPECT_EQ(read_file(share() / "instance.lock"), "left by someone");
}

TEST_F(DataDirTest, LockRefusesASecondHolderInTheSameProcess) {
  auto first = acquire_instance_lock(share());
  ASSERT_TRUE(first);
  // POSIX record locks belong to the process and would let this second call through, so the
  // refusal must come from a lock that also conflicts within one process.
  EXPECT_FALSE(acquire_instance_lock(share()));
  first.reset();
  EXPECT_TRUE(acquire_instance_lock(share()));
}

TEST_F(DataDirTest, LockRefusesWhenTheFolderOrFileCannotBeMade) {
  // A plain file where a parent folder is needed makes creating "data" below it fail, even for
  // root.
  write_file(tmp_ / "a-file", "");
  EXPECT_FALSE(acquire_instance_lock(tmp_ / "a-file" / "data"));
  // A link in place of the lock file must not create or lock a file elsewhere.
  fs::create_symlink(tmp_ / "elsewhere", share() / "instance.lock");
  EXPECT_FALSE(acquire_instance_lock(share()));
  EXPECT_FALSE(fs::exists(tmp_ / "elsewhere"));
}

// A second process that takes the lock, says whether it got it, and then
// waits until told to exit.
class LockHolder {
public:
  // Forks a child joined by two pipes: report carries its answer, go keeps it waiting. If a pipe
  // cannot be made, the members stay -1 and got_lock() returns false.
  explicit LockHolder(const fs::path& folder) {
    int report[2], go[2];
    if (::pipe(report) != 0 || ::pipe(go) != 0)
      return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(report[0]);
      ::close(go[1]);
      // The child leaves through _exit or a signal, so this object's destructor does not run; it
      // is the end of the process that frees the lock.
      auto lock = acquire_instance_lock(folder);
      char got = lock ? '1' : '0';
      (void)!::write(report[1], &got, 1);
      char ignored;
      (void)!::read(go[0], &ignored, 1);
      ::_exit(0);
    }
    ::close(report[1]);
    ::close(go[0]);
    report_ = report[0];
    go_ = go[1];
  }
  // Kills and reaps a child that end() has not already reaped, so that a failed assertion leaves
  // no process holding the lock.
  ~LockHolder() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(report_);
    ::close(go_);
  }
  // Waits for the child's single byte and consumes it, so call it once; a second call would block
  // while the child lives.
  bool got_lock() {
    char got = 0;
    return ::read(report_, &got, 1) == 1 && got == '1';
  }
  // Ends the holder, politely or not; its exit status.
  int end(bool kill) {
    // Needs a running child in pid_: kill with -1 would signal every process this one may signal.
    if (kill)
      ::kill(pid_, SIGKILL);
    else
      (void)!::write(go_, "x", 1);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Tells the destructor that the child is already reaped, as its number may by now belong to
    // another process.
    pid_ = -1;
    return status;
  }

private:
  pid_t pid_ = -1;
  int report_ = -1;
  int go_ = -1;
};

TEST_F(DataDirTest, AnotherProcessGetsNoLockUntilTheHolderEndsEvenByACrash) {
  for (bool kill : {false, true}) {
    SCOPED_TRACE(kill ? "holder killed" : "holder exits");
    LockHolder holder(share());
    ASSERT_TRUE(holder.got_lock());

    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(acquire_instance_lock(share()));
    // The holder keeps the lock until told to end, so an attempt that waited for it would hang or
    // exceed this bound.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << "refused at once";

    int status = holder.end(kill);
    if (kill) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
    // end() has waited for the child, so its lock must already be free here, with no retry.
    auto lock = acquire_instance_lock(share());
    EXPECT_TRUE(lock);

    // And the other way round: while we hold it, a new process is refused.
    LockHolder second(share());
    // Locals are destroyed in reverse order: second's child is gone before lock is released, so
    // the next round starts with a free folder.
    EXPECT_FALSE(second.got_lock());
  }
}

} // namespace
} // namespace tov::ipc
