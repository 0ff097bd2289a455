// The capped reader of small files: the cap holds, and nothing but regular
// files is read.

#include <cerrno>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/small_file.hpp"
#include "support/temp_dir.hpp"

namespace tov::platform {
namespace {

namespace fs = std::filesystem;

TEST(ReadSmallFile, ReadsUpToItsCapAndRefusesTheRest) {
  test::TempDir dir;
  test::write_file(dir / "four", "1234");
  test::write_file(dir / "empty", "");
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
      EXPECT_EQ(*read, test::read_file(c.path));
    } else {
      ASSERT_FALSE(read) << c.path;
      EXPECT_EQ(read.error().code(), c.error) << c.path;
    }
  }
}

} // namespace
} // namespace tov::platform
