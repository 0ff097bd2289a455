// The file move of a finished download: a rename on one file system, a
// flushed copy under a temporary name across file systems, never a replaced
// file, and the source kept whenever the move fails.

#include "app/core/actions/move_worker.hpp"

#include <cerrno>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.hpp"
#include "worker_support.hpp"

namespace tov::app::test {
namespace {

namespace fs = std::filesystem;

dev_t device_of(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_dev : 0;
}

TEST(MoveWorker, MovesWithinAndAcrossFileSystems) {
  tov::test::TempDir here(fs::current_path());
  tov::test::TempDir memory("/dev/shm");
  if (memory.path().empty() || device_of(memory.path()) == device_of(here.path()))
    GTEST_SKIP() << "/dev/shm is not a file system of its own here";
  struct Case {
    const char* name;
    const tov::test::TempDir& from;
    const tov::test::TempDir& to;
  } cases[] = {
      {"same volume", here, here}, {"memory to disk", memory, here}, {"disk to memory", here, memory}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path source = c.from / (std::string(c.name) + ".bin");
    fs::path target = c.to / c.name / "moved.out";
    fs::create_directories(target.parent_path());
    std::string bytes(300000, 'x');
    bytes[12345] = 'y';
    write_file(source, bytes);
    ::chmod(source.c_str(), 0640);

    EXPECT_EQ(move_file(platform::FileCalls::system(), source, target), std::nullopt);
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(read_file(target), bytes);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{target.filename().string()});
  }
}

TEST(MoveWorker, NeverReplacesAFileAtTheTarget) {
  tov::test::TempDir dir;
  write_file(dir / "a.zip", "new");
  write_file(dir / "b.zip", "already there");
  auto outcome = move_file(platform::FileCalls::system(), dir / "a.zip", dir / "b.zip");
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(read_file(dir / "a.zip"), "new");
  EXPECT_EQ(read_file(dir / "b.zip"), "already there");
}

// A copy across file systems that fails at each step leaves the source as it
// was and nothing in the target folder.
TEST(MoveWorker, FailedCopyLeavesTheSourceIntact) {
  enum class Fail { write, flush, final_rename, remove_source };
  struct Case {
    const char* name;
    Fail fail;
  } cases[] = {{"disk full while copying", Fail::write},
               {"flush fails", Fail::flush},
               {"temporary cannot take the name", Fail::final_rename},
               {"source cannot be removed", Fail::remove_source}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tov::test::TempDir dir;
    fs::path source = dir / "src" / "a.bin";
    fs::path target = dir / "dst" / "a.bin";
    write_file(source, std::string(200000, 'z'));
    fs::create_directories(target.parent_path());

    platform::FileCalls calls = platform::FileCalls::system();
    int renames = 0;
    // The first rename is the move itself: as between two drives.
    calls.rename_noreplace = [&](const char* from, const char* to) {
      if (++renames == 1 || c.fail == Fail::final_rename) {
        errno = renames == 1 ? EXDEV : EIO;
        return -1;
      }
      return platform::FileCalls::system().rename_noreplace(from, to);
    };
    calls.link = [](const char*, const char*) {
      errno = EXDEV;
      return -1;
    };
    if (c.fail == Fail::write)
      calls.pwrite = [](int, const void*, std::size_t, off_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
      };
    if (c.fail == Fail::flush)
      calls.fdatasync = [](int) {
        errno = EIO;
        return -1;
      };
    if (c.fail == Fail::remove_source)
      calls.unlink = [&](const char* path) {
        if (fs::path(path) == source) {
          errno = EACCES;
          return -1;
        }
        return ::unlink(path);
      };

    auto outcome = move_file(calls, source, target);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->empty());
    EXPECT_EQ(read_file(source), std::string(200000, 'z'));
    EXPECT_TRUE(names_in(target.parent_path()).empty());
  }
}

} // namespace
} // namespace tov::app::test
