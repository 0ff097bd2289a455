// The capped reader of small files: the cap holds, and nothing but regular
// files is read.

#include <cerrno>
#include <fstream>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/small_file.hpp"
#include "support/temp_dir.hpp"

namespace tov::platform {
namespace {

namespace fs = std::filesystem;

TEST(ReadSmallFile, ReadsUpToItsCapAndRefusesTheRest) {
  tov::test::TempDir dir;
  tov::test::write_file(dir / "four", "1234");
  tov::test::write_file(dir / "empty", "");
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    fs::path path;
    std::uint64_t cap;
    int error; // 0: read
  };
  const Case cases[] = {
      {dir / "four", 4, 0},
      {dir / "four", 3, EFBIG},
      {dir / "empty", 0, 0},
      {dir / "missing", 10, ENOENT},
      {dir / "folder", 10, EISDIR},
      // Never waits for a writer, and never reads an endless device.
      {dir / "fifo", 10, EINVAL},
      {"/dev/zero", 10, EINVAL},
  };
  for (const Case& c : cases) {
    auto read = read_small_file(c.path, c.cap);
    if (c.error == 0) {
      ASSERT_TRUE(read) << c.path << ": " << read.error().message();
      EXPECT_EQ(*read, tov::test::read_file(c.path));
    } else {
      ASSERT_FALSE(read) << c.path;
      EXPECT_EQ(read.error().code(), c.error) << c.path;
    }
  }
}

// A file that grows after it was opened is read to its new end, within the
// cap; past the cap it is refused.
TEST(ReadSmallFile, AFileThatGrowsWhileOpenIsReadWholeWithinItsCap) {
  tov::test::TempDir dir;
  const fs::path path = dir / "growing";
  tov::test::write_file(path, "1234");
  auto file = open_small_file(path, 100000);
  ASSERT_TRUE(file);
  const std::string more(50000, 'x');
  {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << more;
  }
  auto read = read_small_file(*file, 100000);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, "1234" + more);
  auto capped = read_small_file(*file, 40000);
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error().code(), EFBIG);
}

TEST(FileStamp, AnotherVersionOfTheFileHasAnotherStamp) {
  tov::test::TempDir dir;
  const fs::path path = dir / "list";
  tov::test::write_file(path, "first");
  const auto first = stamp_at(path);
  ASSERT_TRUE(first);
  auto opened = open_small_file(path, 100);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->stamp, *first);
  EXPECT_EQ(stamp_now(opened->fd.get()), first);
  EXPECT_EQ(first->size, 5u);

  tov::test::write_file(path, "second"); // in place, another length
  EXPECT_NE(stamp_at(path), first);
  const auto in_place = stamp_at(path);
  tov::test::write_file(dir / "new", "second");
  fs::rename(dir / "new", path); // replaced whole, same length
  EXPECT_NE(stamp_at(path), in_place);
  EXPECT_FALSE(stamp_at(dir / "missing"));
}

} // namespace
} // namespace tov::platform
