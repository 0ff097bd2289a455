// Part-file system calls: no link followed, nothing but regular files, and a
// rename that never replaces, also where the file system lacks one.

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/files.hpp"
#include "support/temp_dir.hpp"

namespace tov::platform {
namespace {

namespace fs = std::filesystem;

TEST(OpenPart, RefusesLinksAndOtherKindsOfFile) {
  tov::test::TempDir dir;
  tov::test::write_file(dir / "victim", "keep");
  fs::create_symlink(dir / "victim", dir / "link");
  // The two modes refuse the link with different codes: new_only finds the name taken (EEXIST),
  // and existing_only meets a link it will not follow (ELOOP).
  for (Create create : {Create::new_only, Create::existing_only}) {
    auto opened = open_part(FileCalls::system(), dir / "link", create);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code(), create == Create::new_only ? EEXIST : ELOOP);
  }
  EXPECT_EQ(tov::test::read_file(dir / "victim"), "keep");

  // A hard link: writing the file would change the other name's too.
  fs::create_hard_link(dir / "victim", dir / "hard");
  // The name is a regular file here, so only its link count of 2 tells it apart; it is refused
  // with EMLINK.
  auto hard = open_part(FileCalls::system(), dir / "hard", Create::existing_only);
  ASSERT_FALSE(hard);
  EXPECT_EQ(hard.error().code(), EMLINK);
  EXPECT_EQ(tov::test::read_file(dir / "victim"), "keep");

  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // Opening a FIFO can block until its other end is opened, so this checks that the call returns
  // at all as well as its EINVAL.
  auto fifo = open_part(FileCalls::system(), dir / "fifo", Create::existing_only);
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().code(), EINVAL);
}

TEST(OpenPart, ExistingOnlyKeepsTheFileAndCreatesNone) {
  tov::test::TempDir dir;
  auto missing = open_part(FileCalls::system(), dir / "absent", Create::existing_only);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code(), ENOENT);
  EXPECT_FALSE(fs::exists(dir / "absent"));

  tov::test::write_file(dir / "p", "kept");
  // Opening an existing part must not truncate it, since its bytes are what a later run continues
  // from.
  auto fd = open_part(FileCalls::system(), dir / "p", Create::existing_only);
  ASSERT_TRUE(fd);
  EXPECT_EQ(tov::test::read_file(dir / "p"), "kept");
}

TEST(OpenPart, OneHolderAtATime) {
  tov::test::TempDir dir;
  auto first = open_part(FileCalls::system(), dir / "p", Create::new_only);
  ASSERT_TRUE(first);
  // Both opens happen in one process, so the hold has to belong to the open file and not to the
  // process, as a classic fcntl record lock would. Resetting the first descriptor ends the hold,
  // and the same open then succeeds.
  auto second = open_part(FileCalls::system(), dir / "p", Create::existing_only);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().code(), EWOULDBLOCK);
  first->reset();
  EXPECT_TRUE(open_part(FileCalls::system(), dir / "p", Create::existing_only));
}

TEST(OpenPart, AFileMovedAwayWhileItWasOpenedIsNotTaken) {
  // Its holder renamed it into place and let go just as this open ran.
  tov::test::TempDir dir;
  tov::test::write_file(dir / "p", "finished");
  FileCalls calls = FileCalls::system();
  // The real open runs first and the rename follows, so the caller gets a valid descriptor whose
  // name has already gone. The hook works for one call only: a second would find no "p", and
  // fs::rename would throw.
  calls.open = [&dir](const char* path, int flags, mode_t mode) {
    const int fd = ::open(path, flags, mode);
    fs::rename(path, dir / "done");
    return fd;
  };
  auto opened = open_part(calls, dir / "p", Create::existing_only);
  ASSERT_FALSE(opened);
  // The code is the same as for a part that someone else holds, so callers see both cases as "not
  // available".
  EXPECT_EQ(opened.error().code(), EWOULDBLOCK);
  EXPECT_EQ(tov::test::read_file(dir / "done"), "finished");
}

TEST(UnlinkIfSame, RemovesTheNameOnlyWhileItLeadsToTheOpenFile) {
  tov::test::TempDir dir;
  auto fd = open_part(FileCalls::system(), dir / "p", Create::new_only);
  ASSERT_TRUE(fd);
  fs::rename(dir / "p", dir / "moved");
  tov::test::write_file(dir / "p", "theirs");
  // "p" now leads to a different file than the descriptor, so it has to stay. The second call
  // names the descriptor's own file under its new name, and that one is removed.
  unlink_if_same(FileCalls::system(), fd->get(), dir / "p");
  EXPECT_EQ(tov::test::read_file(dir / "p"), "theirs");
  unlink_if_same(FileCalls::system(), fd->get(), dir / "moved");
  EXPECT_FALSE(fs::exists(dir / "moved"));
}

TEST(RenameNoReplace, RefusesAnExistingTargetWithAndWithoutTheSystemCall) {
  // The second round makes the system call fail, so rename_no_replace has to reach the same
  // results by another way.
  for (bool fallback : {false, true}) {
    SCOPED_TRACE(fallback);
    tov::test::TempDir dir;
    FileCalls calls = FileCalls::system();
    if (fallback)
      calls.rename_noreplace = [](const char*, const char*) {
        errno = EINVAL; // a file system without RENAME_NOREPLACE
        return -1;
      };
    tov::test::write_file(dir / "from", "new");
    tov::test::write_file(dir / "taken", "theirs");
    // A refusal must leave both files as they were: neither the target overwritten nor the source
    // lost.
    auto refused = rename_no_replace(calls, dir / "from", dir / "taken");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code(), EEXIST);
    EXPECT_EQ(tov::test::read_file(dir / "taken"), "theirs");
    EXPECT_EQ(tov::test::read_file(dir / "from"), "new");

    ASSERT_TRUE(rename_no_replace(calls, dir / "from", dir / "free"));
    EXPECT_EQ(tov::test::read_file(dir / "free"), "new");
    EXPECT_FALSE(fs::exists(dir / "from"));
  }
}

TEST(WriteAt, ShortWritesAndInterruptionsAreContinued) {
  tov::test::TempDir dir;
  auto fd = open_part(FileCalls::system(), dir / "p", Create::new_only);
  ASSERT_TRUE(fd);
  FileCalls calls = FileCalls::system();
  int call = 0;
  // Odd calls fail with EINTR and even ones write at most 2 bytes, so the 7 bytes need at least
  // four successful writes, each after an interruption. A retry that forgot to advance the data or
  // the offset would garble the text.
  calls.pwrite = [&call](int f, const void* data, std::size_t size, off_t offset) -> ssize_t {
    if (++call % 2 == 1) {
      errno = EINTR;
      return -1;
    }
    return ::pwrite(f, data, std::min<std::size_t>(size, 2), offset);
  };
  std::string text = "abcdefg";
  ASSERT_TRUE(
      write_at(calls, fd->get(), 3, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), 7)));
  // Writing began at offset 3 of an empty file, so the three bytes before the text read as zeros.
  EXPECT_EQ(tov::test::read_file(dir / "p"), std::string(3, '\0') + text);
}

TEST(ReserveSpace, TakesTheRoomWhereItIsCheapAndLeavesOtherFileSystemsAlone) {
  constexpr std::uint64_t k_length = 8 * 1048576;
  // The test's own folder (a disk here) and a memory file system, whose
  // room would be memory filled with zeros.
  std::vector<fs::path> bases = {""};
  if (fs::is_directory("/dev/shm"))
    bases.push_back("/dev/shm");
  // The folder with the empty base is the default temporary one; /dev/shm joins only where it
  // exists. What is expected of the blocks depends on the file system found, not on the folder's
  // name.
  for (const fs::path& base : bases) {
    SCOPED_TRACE(base.empty() ? "TMPDIR" : base.string());
    auto folder =
        base.empty() ? std::make_unique<tov::test::TempDir>() : std::make_unique<tov::test::TempDir>(base);
    auto fd = open_part(FileCalls::system(), *folder / "p", Create::new_only);
    ASSERT_TRUE(fd);
    // The length is set first, so the file starts out as one hole of 8 MiB and any blocks counted
    // below come from the reservation.
    ASSERT_TRUE(set_length(FileCalls::system(), fd->get(), k_length));
    ASSERT_TRUE(reserve_space(FileCalls::system(), fd->get(), k_length));
    struct stat status {};
    ASSERT_EQ(::fstat(fd->get(), &status), 0);
    EXPECT_EQ(static_cast<std::uint64_t>(status.st_size), k_length);
    struct statfs where {};
    ASSERT_EQ(::fstatfs(fd->get(), &where), 0);
    if (where.f_type == 0xEF53 || where.f_type == 0x58465342) { // ext4, xfs: the blocks are taken
      // st_blocks counts units of 512 bytes, so 8 MiB, or 8388608 bytes, needs at least 16384 of
      // them.
      EXPECT_GE(static_cast<std::uint64_t>(status.st_blocks) * 512, k_length);
    } else if (where.f_type == 0x01021994) { // tmpfs: no memory is filled
      EXPECT_EQ(status.st_blocks, 0);
    }
    // On any file system the reserved room must read as zeros and the size must stay as set.
    EXPECT_EQ(tov::test::read_file(*folder / "p"), std::string(k_length, '\0'));
  }

  tov::test::TempDir dir;
  auto fd = open_part(FileCalls::system(), dir / "p", Create::new_only);
  ASSERT_TRUE(fd);
  struct Case {
    const char* name;
    std::vector<int> errors; // one per call; 0 succeeds
    int expected;            // 0: no error
  };
  // An interruption is tried again. EOPNOTSUPP and ENOSYS count as success, because the file can
  // still be written without a reservation; ENOSPC and EDQUOT are passed on, because the writes
  // themselves would run out of room.
  const Case cases[] = {
      {"interrupted, then done", {EINTR, 0}, 0},
      {"no reservation on this file system", {EOPNOTSUPP}, 0},
      {"no such call", {ENOSYS}, 0},
      {"a full drive", {ENOSPC}, ENOSPC},
      {"over the quota", {EDQUOT}, EDQUOT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileCalls calls = FileCalls::system();
    std::size_t call = 0;
    calls.allocate = [&](int, off_t, off_t) {
      // at() throws when there are more calls than the case lists, so an unwanted retry fails the
      // test instead of reading past the end.
      const int error = c.errors.at(call++);
      errno = error;
      return error == 0 ? 0 : -1;
    };
    auto reserved = reserve_space(calls, fd->get(), k_length);
    // The count also catches too few calls: {EINTR, 0} demands exactly two, the other cases
    // exactly one.
    EXPECT_EQ(call, c.errors.size());
    if (c.expected == 0) {
      EXPECT_TRUE(reserved) << reserved.error().message();
    } else {
      ASSERT_FALSE(reserved);
      EXPECT_EQ(reserved.error().code(), c.expected);
    }
  }
}

} // namespace
} // namespace tov::platform
