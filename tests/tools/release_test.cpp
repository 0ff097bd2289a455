// Finding a release's checksum list among its files.

#include "tools/release.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace tov::tools {
namespace {

Asset named(std::string name) {
  return {std::move(name), "https://example.com/dl"};
}

TEST(ChecksumsAsset, OnlyTheExactNameIsTheList) {
  EXPECT_TRUE(is_checksums_asset(named("checksums.sha256")));
  for (const char* other : {"CHECKSUMS.sha256", "Checksums.SHA256", "checksums.sha256.sig", "checksums.sha25",
                            "checksums.sha256 ", " checksums.sha256", "sha256sums", ""})
    EXPECT_FALSE(is_checksums_asset(named(other))) << other;
}

TEST(ChecksumsAsset, FindsTheFirstAndGoesOnAfterIt) {
  std::vector<Asset> assets{named("ffmpeg-win64.zip"), named("checksums.sha256"),
                            named("checksums.sha256.sig"), named("checksums.sha256")};
  auto first = find_checksums_asset(assets.begin(), assets.end());
  ASSERT_NE(first, assets.end());
  EXPECT_EQ(first - assets.begin(), 1);
  auto second = find_checksums_asset(std::next(first), assets.end());
  ASSERT_NE(second, assets.end());
  EXPECT_EQ(second - assets.begin(), 3);
  EXPECT_EQ(find_checksums_asset(std::next(second), assets.end()), assets.end());
}

TEST(ChecksumsAsset, NoneAmongOtherNamesOrNoAssets) {
  std::vector<Asset> assets{named("CHECKSUMS.SHA256"), named("checksums.sha256.asc")};
  EXPECT_EQ(find_checksums_asset(assets.begin(), assets.end()), assets.end());
  std::vector<Asset> none;
  EXPECT_EQ(find_checksums_asset(none.begin(), none.end()), none.end());
}

} // namespace
} // namespace tov::tools
