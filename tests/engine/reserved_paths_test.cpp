// The registry of claimed targets: one claim per path, released when the
// claim ends, safe to use from many threads at once.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/download/reserved_paths.hpp"
#include "support/temp_dir.hpp"

namespace tov::naming {
namespace {

TEST(ReservedPaths, ASecondClaimIsRefusedUntilTheFirstEnds) {
  ReservedPaths paths;
  const std::filesystem::path target = "/tov-test/claims/a.zip";
  auto first = paths.reserve(target);
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(paths.is_reserved(target));
  EXPECT_FALSE(paths.reserve(target).has_value());

  release_path(std::move(*first));
  first.reset();
  EXPECT_FALSE(paths.is_reserved(target));
  auto again = paths.reserve(target);
  EXPECT_TRUE(again.has_value());
}

TEST(ReservedPaths, AMovedClaimStillHoldsThePath) {
  ReservedPaths paths;
  const std::filesystem::path target = "/tov-test/claims/moved.bin";
  std::optional<PathClaim> kept;
  {
    auto claim = paths.reserve(target);
    ASSERT_TRUE(claim.has_value());
    kept.emplace(std::move(*claim));
  }
  EXPECT_TRUE(paths.is_reserved(target));
  kept.reset();
  EXPECT_FALSE(paths.is_reserved(target));
}

// Each program has its registry: a claim in one refuses nothing in another,
// and a claim still held when its registry goes releases nothing it should not.
TEST(ReservedPaths, RegistriesHoldTheirOwnClaims) {
  const std::filesystem::path target = "/tov-test/claims/shared-name.zip";
  ReservedPaths first, second;
  auto mine = first.reserve(target);
  ASSERT_TRUE(mine.has_value());
  EXPECT_FALSE(second.is_reserved(target));
  auto theirs = second.reserve(target);
  ASSERT_TRUE(theirs.has_value());
  EXPECT_FALSE(first.reserve(target).has_value());
  theirs.reset();
  EXPECT_TRUE(first.is_reserved(target));

  std::optional<PathClaim> outliving;
  {
    ReservedPaths gone;
    outliving = gone.reserve(target);
    ASSERT_TRUE(outliving.has_value());
  }
  outliving.reset(); // under ASan: no use of the registry's freed table
  EXPECT_TRUE(first.is_reserved(target));
}

struct SameCase {
  const char* name;
  std::string claimed;
  std::string asked;
  bool same;
};

class ReservedPathsCompare : public testing::TestWithParam<SameCase> {};

TEST_P(ReservedPathsCompare, ComparesComponentByComponent) {
  ReservedPaths paths;
  auto claim = paths.reserve(GetParam().claimed);
  ASSERT_TRUE(claim.has_value());
  EXPECT_EQ(paths.is_reserved(GetParam().asked), GetParam().same);
  EXPECT_EQ(!paths.reserve(GetParam().asked).has_value(), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReservedPathsCompare,
    testing::Values(SameCase{"identical", "/dl/a.zip", "/dl/a.zip", true},
                    SameCase{"doubled_separator", "/dl/a.zip", "/dl//a.zip", true},
                    SameCase{"dot_component", "/dl/a.zip", "/dl/./a.zip", true},
                    SameCase{"trailing_separator", "/dl/a.zip", "/dl/a.zip/", true},
                    SameCase{"letter_case_counts", "/dl/A.zip", "/dl/a.zip", false},
                    SameCase{"relative_from_another_folder", "/dl/a.zip", "dl/a.zip", false},
                    SameCase{"dot_dot_is_not_resolved", "/dl/a.zip", "/dl/x/../a.zip", false},
                    SameCase{"backslash_is_a_name_character", "/dl/a.zip", "/dl\\a.zip", false}),
    [](const auto& info) { return info.param.name; });

// A relative path is the same member as its absolute spelling from the
// current folder: a download given "a.zip" and another given the whole path
// write the same file.
TEST(ReservedPaths, ARelativePathIsTheSameAsItsAbsoluteSpelling) {
  test::TempDir dir;
  ReservedPaths paths;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  {
    auto relative = paths.reserve("a.zip");
    ASSERT_TRUE(relative.has_value());
    EXPECT_TRUE(paths.is_reserved(dir / "a.zip"));
    EXPECT_FALSE(paths.reserve(dir / "a.zip").has_value());
    auto absolute = paths.reserve(dir / "b.zip");
    ASSERT_TRUE(absolute.has_value());
    EXPECT_TRUE(paths.is_reserved("./b.zip"));
  }
  std::filesystem::current_path(before);
  EXPECT_FALSE(paths.is_reserved(dir / "a.zip"));
}

// Many threads race for the same few paths: each path has at most one claim
// at a time, and every claim is released in the end.
TEST(ReservedPaths, OneClaimPerPathUnderThreads) {
  ReservedPaths paths;
  constexpr int k_threads = 8;
  constexpr int k_rounds = 2000;
  constexpr int k_paths = 4;
  std::atomic<int> holders[k_paths] = {};
  std::atomic<bool> overlap{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < k_threads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < k_rounds; ++round) {
        const int index = (round + t) % k_paths;
        const std::string path = "/tov-test/race/" + std::to_string(index);
        if (auto claim = paths.reserve(path)) {
          if (holders[index].fetch_add(1) != 0)
            overlap = true;
          (void)paths.is_reserved(path);
          holders[index].fetch_sub(1);
        }
      }
    });
  for (auto& thread : threads)
    thread.join();
  EXPECT_FALSE(overlap.load());
  for (int index = 0; index < k_paths; ++index)
    EXPECT_FALSE(paths.is_reserved("/tov-test/race/" + std::to_string(index)));
}

} // namespace
} // namespace tov::naming
