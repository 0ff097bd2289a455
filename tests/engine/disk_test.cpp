/*
 * Checks whether a file of a given size is let onto a drive, how sizes and refusals read as text,
 * and how a folder's free space is found. The room cases feed made-up drive figures to check_room
 * and too_big_for_drive, which must agree, so no real drive has to be full or FAT. The FreeSpace
 * tests are the ones that ask the real file system.
 */
#include "engine/core/disk.hpp"

#include <cstdint>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace tov::disk {
namespace {

using download::EngineError;

// The units are 64-bit, so products such as 500 * GiB don't overflow, and 4 * GiB is exactly
// 4294967296, one byte more than the largest file FAT32 can hold.
constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;
constexpr std::uint64_t GiB = 1024 * MiB;
constexpr std::uint64_t k_max = std::numeric_limits<std::uint64_t>::max();

struct RoomCase {
  const char* name;
  const char* file_system;
  std::uint64_t free;
  std::uint64_t size;
  // No value means that the file must be accepted.
  std::optional<EngineError> error;
  std::uint64_t drive = 0; // the drive's size; 0: not known
};

class CheckRoom : public testing::TestWithParam<RoomCase> {};

TEST_P(CheckRoom, FatLimitFirstThenFreeSpaceWithAMargin) {
  const auto& c = GetParam();
  auto room = check_room(DiskInfo{c.file_system, c.free, c.drive}, c.size);
  if (!c.error) {
    EXPECT_TRUE(room.has_value()) << room.error().message();
    EXPECT_EQ(too_big_for_drive(DiskInfo{c.file_system, c.free, c.drive}, c.size), std::nullopt);
    return;
  }
  ASSERT_FALSE(room.has_value());
  EXPECT_EQ(room.error(), *c.error);
  // Despite its name, too_big_for_drive is held to the same error for a lack of space too, not
  // just for the FAT limit.
  EXPECT_EQ(too_big_for_drive(DiskInfo{c.file_system, c.free, c.drive}, c.size), c.error);
}

// The margin is the smaller of 128 MiB and a 64th of the drive, or 128 MiB if the drive's size is
// unknown. With 1 GiB free, 896 + 128 = 1024 MiB just fits and 900 + 128 = 1028 does not. A 16 MiB
// drive keeps 16 MiB / 64 = 256 KiB, while a 64th of 500 GiB is far over the cap. In sum_saturates
// a plain 64-bit sum would wrap round to about 128 MiB and look as if it fitted.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckRoom,
    testing::Values(
        RoomCase{"fat32_four_gib", "FAT32", k_max, 4 * GiB, EngineError::TooBigForDrive{4 * GiB, "FAT32"}},
        RoomCase{"fat32_just_below", "FAT32", k_max, 4 * GiB - 1, std::nullopt},
        RoomCase{"fat32_just_below_short_of_space", "FAT32", 4 * GiB, 4 * GiB - 1,
                 EngineError::NoSpace{4 * GiB - 1, 4 * GiB, 128 * MiB}},
        RoomCase{"lower_case_keeps_its_name", "fat32", k_max, 5 * GiB,
                 EngineError::TooBigForDrive{5 * GiB, "fat32"}},
        RoomCase{"vfat", "vfat", k_max, 4 * GiB, EngineError::TooBigForDrive{4 * GiB, "vfat"}},
        RoomCase{"msdos", "MsDos", k_max, 4 * GiB, EngineError::TooBigForDrive{4 * GiB, "MsDos"}},
        RoomCase{"fat", "FAT", k_max, 4 * GiB, EngineError::TooBigForDrive{4 * GiB, "FAT"}},
        RoomCase{"exfat_is_not_fat", "exFAT", k_max, 5 * GiB, std::nullopt},
        RoomCase{"fat_with_no_space_says_too_big", "FAT32", 0, 4 * GiB,
                 EngineError::TooBigForDrive{4 * GiB, "FAT32"}},
        // 128 MiB stay free beside the file; the error tells the drive's real free bytes.
        RoomCase{"less_free_than_the_margin", "ext4", 100 * MiB, KiB,
                 EngineError::NoSpace{KiB, 100 * MiB, 128 * MiB}},
        RoomCase{"just_the_margin_free", "ext4", 128 * MiB, 1, EngineError::NoSpace{1, 128 * MiB, 128 * MiB}},
        RoomCase{"exactly_enough", "ext4", 10 * MiB + 128 * MiB, 10 * MiB, std::nullopt},
        RoomCase{"one_byte_short", "ext4", 10 * MiB + 128 * MiB - 1, 10 * MiB,
                 EngineError::NoSpace{10 * MiB, 10 * MiB + 128 * MiB - 1, 128 * MiB}},
        RoomCase{"a_gib_free_refuses_900_mib", "ext4", GiB, 900 * MiB,
                 EngineError::NoSpace{900 * MiB, GiB, 128 * MiB}},
        RoomCase{"a_gib_free_takes_896_mib", "ext4", GiB, 896 * MiB, std::nullopt},
        RoomCase{"sum_saturates", "", k_max - 1, k_max - 10,
                 EngineError::NoSpace{k_max - 10, k_max - 1, 128 * MiB}},
        RoomCase{"unknown_file_system", "", 1 * GiB, 0, std::nullopt},
        // A small drive keeps a 64th of its size free, not 128 MiB.
        RoomCase{"a_small_drive_takes_a_file_that_fits", "tmpfs", 16 * MiB, 3 * MiB, std::nullopt, 16 * MiB},
        RoomCase{"a_small_drive_keeps_a_64th", "tmpfs", 3 * MiB, 3 * MiB,
                 EngineError::NoSpace{3 * MiB, 3 * MiB, 256 * KiB}, 16 * MiB},
        RoomCase{"a_large_drive_keeps_128_mib", "ext4", 100 * MiB, KiB,
                 EngineError::NoSpace{KiB, 100 * MiB, 128 * MiB}, 500 * GiB}),
    [](const auto& info) { return info.param.name; });

// The drive's figures as a free-space query would give them: the text says
// what the file needs, what the drive has free and what is kept free.
TEST(CheckRoom, NoSpaceSaysWhatTheFileNeedsWhatIsFreeAndWhatIsKept) {
  struct Case {
    std::uint64_t free;
    std::uint64_t size;
    const char* text;
  };
  // The last case shows that even an empty file is refused while less than the margin is free. No
  // drive size is passed below, so the full 128 MiB margin applies.
  const Case cases[] = {
      {100 * MiB, KiB, "not enough disk space: 1.00 KB needed, 100 MB free (128 MB are kept free)"},
      {200 * MiB, 100 * MiB, "not enough disk space: 100 MB needed, 200 MB free (128 MB are kept free)"},
      {GiB, 900 * MiB, "not enough disk space: 900 MB needed, 1.00 GB free (128 MB are kept free)"},
      {0, 0, "not enough disk space: 0 bytes needed, 0 bytes free (128 MB are kept free)"},
  };
  for (const auto& c : cases) {
    auto room = check_room(DiskInfo{"ext4", c.free}, c.size);
    ASSERT_FALSE(room.has_value());
    EXPECT_EQ(room.error().message(), c.text);
  }
}

struct SizeCase {
  std::uint64_t bytes;
  const char* text;
};

class HumanSize : public testing::TestWithParam<SizeCase> {};

// Below 1024 the count of bytes is shown whole. Above that, a value under 10 gets two decimals,
// under 100 one, and from 100 none. The decimals and the unit follow the value before rounding,
// which is why 1048575 / 1024 = 1023.999 reads 1024 KB and not 1.00 MB.
TEST_P(HumanSize, BinaryUnitsWithDecimalsByMagnitude) {
  EXPECT_EQ(human_size(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, HumanSize,
                         testing::Values(SizeCase{0, "0 bytes"}, SizeCase{1023, "1023 bytes"},
                                         SizeCase{1024, "1.00 KB"}, SizeCase{1536, "1.50 KB"},
                                         SizeCase{10 * KiB, "10.0 KB"}, SizeCase{100 * KiB, "100 KB"},
                                         // 1023.999 KB stays below 1024: no next unit, no decimals.
                                         SizeCase{1'048'575, "1024 KB"}, SizeCase{MiB, "1.00 MB"},
                                         SizeCase{15'728'640, "15.0 MB"}, SizeCase{5 * GiB, "5.00 GB"},
                                         SizeCase{1'099'511'627'776, "1.00 TB"},
                                         SizeCase{1'125'899'906'842'624, "1.00 PB"},
                                         // PB is the last unit: values go past 1024.
                                         SizeCase{k_max, "16384 PB"}));

TEST(DiskTexts, ErrorsShowSizesAsText) {
  // Without a third value the text leaves out the part about what is kept free.
  EXPECT_EQ(EngineError(EngineError::NoSpace{1023, 1024}).message(),
            "not enough disk space: 1023 bytes needed, 1.00 KB free");
  EXPECT_EQ(EngineError(EngineError::TooBigForDrive{5 * GiB, "FAT32"}).message(),
            "5.00 GB is too big for this FAT32 drive (files up to 4 GB)");
}

TEST(FreeSpace, AFolderNotYetMadeIsAnsweredByItsNearestParent) {
  test::TempDir dir;
  auto here = free_space(dir.path());
  ASSERT_TRUE(here);
  EXPECT_GT(here->free, 0u);
  // Three missing levels make the query climb more than one step before it meets a folder that
  // exists.
  auto deeper = free_space(dir / "not" / "made" / "yet");
  ASSERT_TRUE(deeper);
  EXPECT_EQ(deeper->file_system, here->file_system);
  // Other programs may write meanwhile; the same volume still answers alike.
  std::uint64_t difference =
      deeper->free > here->free ? deeper->free - here->free : here->free - deeper->free;
  // The two queries run one after the other, so equal figures can't be demanded; 64 MiB is the
  // drift allowed between them.
  EXPECT_LT(difference, 64 * MiB);
}

TEST(FreeSpace, EmptyPathIsTheCurrentFolder) {
  EXPECT_TRUE(free_space(""));
}

} // namespace
} // namespace tov::disk
