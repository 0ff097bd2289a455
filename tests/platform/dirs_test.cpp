/*
 * Runs create_private_dirs against real folders under a temporary directory and compares mode
 * bits, link handling and error codes. Folders the call makes must come out as 0700 whatever the
 * umask, while folders that were there before keep their mode.
 */
#include "platform/dirs.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace tov::platform {
namespace {

using tov::test::mode_of;

TEST(CreatePrivateDirs, EveryNewFolderIsPrivateAndExistingOnesStayAsTheyWere) {
  tov::test::TempDir tmp;
  auto shared = tmp / "shared";
  ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
  ::chmod(shared.c_str(), 0755);
  // A umask that would take the owner's bits away must not make the folders unusable.
  mode_t old_mask = ::umask(0277);
  // With this umask a plain mkdir of mode 0700 yields 0700 & ~0277 = 0500, an "a" in which its
  // owner cannot create "b". The umask belongs to the whole process, so it is put back before the
  // first ASSERT, which could leave the test early.
  auto made = create_private_dirs(shared / "a" / "b" / "c");
  ::umask(old_mask);
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_EQ(mode_of(shared), 0755u);
  for (auto path : {shared / "a", shared / "a" / "b", shared / "a" / "b" / "c"})
    EXPECT_EQ(mode_of(path), 0700u) << path;
}

TEST(CreatePrivateDirs, AcceptsExistingFoldersLinksAndTrailingSeparators) {
  tov::test::TempDir tmp;
  auto folder = tmp / "x";
  ASSERT_EQ(::mkdir(folder.c_str(), 0750), 0);
  ::chmod(folder.c_str(), 0750);
  std::filesystem::create_directory_symlink(folder, tmp / "link");
  // The third path ends in a separator and must still create "y"; the empty path names nothing to
  // create and counts as success.
  for (auto path : {folder, tmp / "link", tmp / "x" / "y" / "", std::filesystem::path()})
    EXPECT_TRUE(create_private_dirs(path)) << path;
  EXPECT_EQ(mode_of(folder), 0750u);
  EXPECT_TRUE(std::filesystem::is_directory(tmp / "x" / "y"));
}

TEST(CreatePrivateDirs, AFileInTheWayIsAnError) {
  tov::test::TempDir tmp;
  tov::test::write_file(tmp / "file", "keep");
  for (auto path : {tmp / "file", tmp / "file" / "below"}) {
    // A file as the last part and a file in the middle of the path give the same ENOTDIR, and its
    // content stays.
    auto made = create_private_dirs(path);
    ASSERT_FALSE(made) << path;
    EXPECT_EQ(made.error().code(), ENOTDIR) << path;
  }
  EXPECT_EQ(tov::test::read_file(tmp / "file"), "keep");
}

} // namespace
} // namespace tov::platform
