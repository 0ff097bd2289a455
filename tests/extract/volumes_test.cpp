// Volume names and the joined reader of a numbered set.

// Cases are tables of aggregates that leave later fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <gtest/gtest.h>

#include "archive_maker.hpp"
#include "extract/volumes.hpp"

namespace tov::extract {
namespace {

namespace fs = std::filesystem;

// Checks how a file name maps to a set name, volume number and kind, and how the volumes of a
// numbered set are read as one file. The names go through a table without touching the disk; the
// reader works on small files whose numbering has gaps.
TEST(VolumeNames, AreRecognisedByKind) {
  struct {
    const char* name;
    // No value means the name is not a volume. In the old scheme .rar is volume 1, so .rNN is NN +
    // 2: .r00 gives 2 and .r99 gives 101. Digit counts are strict, two after .r and three after
    // .7z or .zip, and a part number too large to hold is refused.
    std::optional<VolumeSet> set;
  } cases[] = {
      {"movie.part1.rar", VolumeSet{"movie", 1, VolumeKind::PartRar}},
      {"Movie.PART01.RAR", VolumeSet{"Movie", 1, VolumeKind::PartRar}},
      {"movie.part10.rar", VolumeSet{"movie", 10, VolumeKind::PartRar}},
      {"movie.rar", VolumeSet{"movie", 1, VolumeKind::OldRar}},
      {"movie.r00", VolumeSet{"movie", 2, VolumeKind::OldRar}},
      {"movie.r99", VolumeSet{"movie", 101, VolumeKind::OldRar}},
      {"movie.r1", std::nullopt},
      {"movie.r001", std::nullopt},
      {"movie.part.rar", VolumeSet{"movie.part", 1, VolumeKind::OldRar}},
      {"movie.partA.rar", VolumeSet{"movie.partA", 1, VolumeKind::OldRar}},
      {"movie.part99999999999.rar", std::nullopt},
      {"backup.7z.001", VolumeSet{"backup", 1, VolumeKind::Numbered}},
      {"backup.zip.012", VolumeSet{"backup", 12, VolumeKind::Numbered}},
      {"backup.7z.000", VolumeSet{"backup", 0, VolumeKind::Numbered}},
      {"backup.7z.1", std::nullopt},
      {"backup.7z.0001", std::nullopt},
      {".rar", VolumeSet{"", 1, VolumeKind::OldRar}},
      {"plain.zip", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(volumes::volume_set(c.name), c.set) << c.name;
}

TEST(SplitSet, ProbesPastGapsAndReportsTheMissingVolume) {
  tov::test::TempDir dir;
  tov::test::write_file(dir / "b.7z.001", "0123456789");
  tov::test::write_file(dir / "b.7z.002", "abcdef");
  tov::test::write_file(dir / "b.7z.014", "far");
  // Opening any volume finds the whole set: 10 + 6 = 16 bytes. Volume 14 lies behind eleven absent
  // numbers, 3 to 13, and is not taken as part of it.
  auto two = volumes::open_split_set(dir / "b.7z.002");
  ASSERT_TRUE(two);
  EXPECT_EQ(two->volume_count(), 2u);
  EXPECT_EQ(two->size(), 16u);
  // A read never crosses into the next volume.
  ASSERT_TRUE(two->seek(-10, SEEK_END));
  char buffer[16];
  EXPECT_EQ(two->read(buffer).value(), 4u);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(two->read(buffer).value(), 6u);
  EXPECT_EQ(two->read(buffer).value(), 0u);

  // Now ten numbers, 2 to 11, are absent before volume 12. That is within the probe's reach, so
  // the set counts as incomplete and the first gap is reported.
  tov::test::write_file(dir / "b.7z.012", "x");
  fs::remove(dir / "b.7z.002");
  auto missing = volumes::open_split_set(dir / "b.7z.001");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), ExtractError::volume_missing(2));
}

} // namespace
} // namespace tov::extract
