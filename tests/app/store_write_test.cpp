/*
 * Saves small lists through the list writer and checks what the list file and its backups hold
 * afterwards. The lists differ only in next_id, so a backup tells by its text which save it came
 * from. The fixture moves the writer's clock to make numbered backups look old or new, and the
 * last test swaps the file calls under the writer to make each of them fail in turn.
 */
#include "app/store/write.hpp"

#include <cerrno>

#include <gtest/gtest.h>

#include "app/store/load.hpp"
#include "store_support.hpp"

namespace tov::store::test {
namespace {

using namespace std::chrono_literals;

std::string list_with_next_id(std::uint64_t next_id) {
  return fmt::format(R"({{"version": 2, "next_id": {}, "items": []}})", next_id);
}

class Write : public StoreTest {
protected:
  Write() {
    env_ = WriteEnv::system();
    // Reads offset_ at each call, so a test moves the clock by setting it. The real clock is the
    // base because the age of a backup is measured against file times.
    env_.now = [this] { return fs::file_time_type::clock::now() + offset_; };
  }

  void write(std::uint64_t next_id) {
    // A failed ASSERT leaves only this helper; the test that called it goes on.
    ASSERT_TRUE(write_list_file(env_, list_path(), list_with_next_id(next_id)));
  }
  // Number 0 is the plain backup, which follows each good save; 1 is the newest numbered one and 2
  // the one before it.
  std::string backup(unsigned n) { return read_text(backup_path(list_path(), n)); }
  bool has_backup(unsigned n) { return fs::exists(backup_path(list_path(), n)); }

  WriteEnv env_;
  std::chrono::seconds offset_{0};
};

TEST_F(Write, FirstSaveMakesNoBackupAndTheNextOnesKeepThePreviousList) {
  write(1);
  EXPECT_EQ(read_text(list_path()), list_with_next_id(1));
  EXPECT_FALSE(has_backup(0));
  EXPECT_FALSE(has_backup(1));

  write(2);
  EXPECT_EQ(backup(0), list_with_next_id(1));
  EXPECT_EQ(backup(1), list_with_next_id(1));
  EXPECT_FALSE(has_backup(2));

  // Within 600 seconds: the plain backup follows, the numbered ones stay.
  offset_ = 599s;
  write(3);
  EXPECT_EQ(backup(0), list_with_next_id(2));
  EXPECT_EQ(backup(1), list_with_next_id(1));
  EXPECT_FALSE(has_backup(2));

  // Later and changed: rotated.
  offset_ = 601s;
  write(4);
  // List 3 goes into the plain backup and into number 1, and list 1 moves from 1 to 2. List 2 was
  // only ever in the plain backup, so it is gone.
  EXPECT_EQ(backup(0), list_with_next_id(3));
  EXPECT_EQ(backup(1), list_with_next_id(3));
  EXPECT_EQ(backup(2), list_with_next_id(1));
  EXPECT_EQ(read_text(list_path()), list_with_next_id(4));
  // Only the owner may read or write the backup.
  EXPECT_EQ(fs::status(backup_path(list_path(), 0)).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// At 700 seconds the numbered backup is old enough to rotate, but the list about to be replaced is
// list 1, the same text it already holds. Rotating would only fill two places with one list.
TEST_F(Write, OldButEqualSnapshotIsLeftAlone) {
  write(1);
  write(1);
  ASSERT_EQ(backup(1), list_with_next_id(1));
  offset_ = 700s;
  write(2);
  EXPECT_EQ(backup(0), list_with_next_id(1));
  EXPECT_EQ(backup(1), list_with_next_id(1));
  EXPECT_FALSE(has_backup(2));
}

TEST_F(Write, SnapshotFromTheFutureIsRotated) {
  write(1);
  write(2);
  // The numbered backup now lies about 30 seconds ahead of the writer's clock. Such an age counts
  // as due; otherwise no rotation would happen until the clock caught up.
  offset_ = -30s; // the clock went back
  write(3);
  EXPECT_EQ(backup(1), list_with_next_id(2));
  EXPECT_EQ(backup(2), list_with_next_id(1));
}

TEST_F(Write, CurrentFileThatDoesNotParseIsNoBackup) {
  fs::create_directories(list_path().parent_path());
  // A text that breaks off must not push out the good list 8, nor start a numbered backup. The
  // save itself still goes through.
  write_text(list_path(), "{\"next_id\": ");
  write_text(backup_path(list_path(), 0), list_with_next_id(8));
  write(9);
  EXPECT_EQ(backup(0), list_with_next_id(8));
  EXPECT_FALSE(has_backup(1));
  EXPECT_EQ(read_text(list_path()), list_with_next_id(9));
}

// A save keeps the list it wrote itself as the backup without reading it
// again; a list changed since by anything else is read and checked first.
TEST_F(Write, AListChangedSinceTheLastSaveIsCheckedBeforeItIsKept) {
  write(1);
  write(2);
  ASSERT_EQ(backup(0), list_with_next_id(1));
  write_text(list_path(), "{\"next_id\": "); // in place, by someone else
  write(3);
  // The damaged text took the place of list 2, so the backup stays at list 1.
  EXPECT_EQ(backup(0), list_with_next_id(1));
  EXPECT_EQ(read_text(list_path()), list_with_next_id(3));

  // Replaced whole by a list that reads: kept.
  fs::remove(list_path());
  write_text(list_path(), list_with_next_id(70));
  write(4);
  EXPECT_EQ(backup(0), list_with_next_id(70));
}

// A list read whole at start is the version the first save keeps.
TEST_F(Write, TheListReadAtStartIsTheFirstSavesBackup) {
  fs::create_directories(list_path().parent_path());
  const std::string text = store_fixture("list_v1.json");
  write_text(list_path(), text);
  (void)load_list_file(list_path(), 0);
  write(5);
  // The backup is the old file's own text, not the list written out again in the present form.
  EXPECT_EQ(backup(0), text);
  EXPECT_EQ(backup(1), text);
}

TEST_F(Write, FolderThatCannotBeMadeIsTheError) {
  // A plain file under the folder's name makes creating the folder fail, whatever rights the user
  // running the test has.
  write_text(dir_ / "data", "a file where the folder should be");
  auto written = write_list_file(env_, list_path(), list_with_next_id(1));
  ASSERT_FALSE(written);
  EXPECT_EQ(read_text(dir_ / "data"), "a file where the folder should be");
}

// A save that fails at any of its system calls leaves the old list or the new
// one whole, never a mixture or nothing.
TEST_F(Write, InterruptedSaveLeavesAWholeList) {
  write(1);
  write(2);
  const std::string old_text = read_text(list_path());
  // The spaces leave the JSON valid but make it long: at 4096 bytes a call it takes at least 25
  // writes, so many of the failures fall in the middle of the file.
  const std::string new_text = list_with_next_id(3) + std::string(100000, ' ');
  bool finished = false;
  // Each round fails one call later than the round before. The loop ends when a save succeeds with
  // fewer calls than fail_at, which means that no call was left to fail; the bound of 64 stops a
  // save that never gets there.
  for (int fail_at = 1; !finished && fail_at < 64; ++fail_at) {
    int calls = 0;
    auto fails = [&] { return ++calls == fail_at; };
    i18n::detail::FileOps ops = i18n::detail::FileOps::system();
    auto base = ops;
    ops.open = [&](const char* path, int flags, mode_t mode) {
      return fails() ? (errno = EIO, -1) : base.open(path, flags, mode);
    };
    ops.write = [&](int fd, const void* data, std::size_t size) -> ssize_t {
      // A short write first, then the failure.
      if (fails()) {
        errno = ENOSPC;
        return -1;
      }
      return base.write(fd, data, std::min<std::size_t>(size, 4096));
    };
    ops.fsync = [&](int fd) { return fails() ? (errno = EIO, -1) : base.fsync(fd); };
    ops.rename = [&](const char* from, const char* to) {
      return fails() ? (errno = EIO, -1) : base.rename(from, to);
    };
    ops.sleep = [](std::chrono::milliseconds) {};
    WriteEnv env = env_;
    env.save = [&](const fs::path& path, std::string_view bytes) {
      return i18n::detail::save_atomic(ops, path, bytes);
    };
    auto written = write_list_file(env, list_path(), new_text);
    const std::string now = read_text(list_path());
    EXPECT_TRUE(now == old_text || now == new_text) << "failing call " << fail_at;
    finished = written.has_value() && calls < fail_at;
    if (written) {
      EXPECT_EQ(now, new_text);
    }
    // The next round must start from the old list again, or it could not tell the two apart.
    if (now == new_text)
      write_text(list_path(), old_text);
  }
  EXPECT_TRUE(finished);
  for (const auto& entry : fs::directory_iterator(list_path().parent_path()))
    EXPECT_FALSE(entry.path().string().ends_with(".wicker_tmp")) << entry.path();
}

} // namespace
} // namespace tov::store::test
