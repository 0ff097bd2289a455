/*
 * Checks the free space of a folder's volume, the error for a missing folder, and file system
 * names.
 */
#include "platform/volume.hpp"

#include <cerrno>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace tov::platform {
namespace {

TEST(VolumeSpace, ExistingFolderHasFreeBytes) {
  tov::test::TempDir dir;
  auto space = volume_space(dir.path());
  ASSERT_TRUE(space) << space.error().message();
  EXPECT_GT(space->free, 0u);
}

TEST(VolumeSpace, MissingFolderIsTheSystemsError) {
  auto space = volume_space("/tov-no-such-folder/inside");
  ASSERT_FALSE(space);
  EXPECT_EQ(space.error().code(), ENOENT);
  EXPECT_EQ(space.error().call(), "statvfs");
}

// ext2 and ext3 report 0xEF53 as well, so "ext4" stands for all three. An unknown number gives an
// empty name.
TEST(VolumeSpace, FileSystemNamesFromMagicNumbers) {
  EXPECT_EQ(file_system_name(0xEF53), "ext4");
  EXPECT_EQ(file_system_name(0x4d44), "vfat");
  EXPECT_EQ(file_system_name(0x2011BAB0), "exfat");
  EXPECT_EQ(file_system_name(0x12345678), "");
}

} // namespace
} // namespace tov::platform
