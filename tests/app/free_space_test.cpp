// The free-space probe: the folder, or its nearest existing parent.

#include "app/core/health/free_space.hpp"

#include <gtest/gtest.h>

#include "app/core/app/app.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace tov::app::test {
namespace {

TEST(FreeSpaceProbe, AsksTheNearestExistingFolder) {
  tov::test::TempDir dir;
  std::filesystem::create_directories(dir / "made");
  struct Case {
    const char* name;
    std::filesystem::path folder;
    bool found;
  } cases[] = {
      {"existing folder", dir / "made", true},
      {"not made yet", dir / "not" / "made" / "yet", true},
      {"no folder on the way", "relative-that-does-not-exist/sub", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreeSpaceCache cache;
    cache.bytes = 1;
    free_space_probe(c.folder, cache);
    EXPECT_EQ(cache.bytes.has_value(), c.found);
    if (c.found) {
      EXPECT_GT(*cache.bytes, 1u);
    }
  }
}

// A test run's fixed reading stands for every drive; a value that is not a
// number of bytes is no reading, and the drive is asked.
TEST(FreeSpaceProbe, ATestRunsFixedReadingIsTheAnswer) {
  tov::test::TempDir dir;
  struct Case {
    const char* value;
    std::optional<std::uint64_t> answer; // none: the drive's own
  } cases[] = {{"80000000000", 80'000'000'000ULL}, {"0", 0}, {"80 GB", std::nullopt}, {"", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const tov::test::EnvGuard fixed("TOV_TEST_FREE_SPACE", c.value);
    FreeSpaceCache cache;
    free_space_probe(dir.path(), cache);
    ASSERT_TRUE(cache.bytes);
    if (c.answer) {
      EXPECT_EQ(*cache.bytes, *c.answer);
    } else {
      EXPECT_NE(*cache.bytes, 80'000'000'000ULL);
    }
  }
}

} // namespace
} // namespace tov::app::test
