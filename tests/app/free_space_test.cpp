// The free-space probe: the folder, or its nearest existing parent.

#include "app/core/health/free_space.hpp"

#include <gtest/gtest.h>

#include "app/core/app/app.hpp"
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

} // namespace
} // namespace tov::app::test
