// Release feeds, checksum lists and version texts.

#include "tools/release.hpp"

#include <string>

#include <gtest/gtest.h>

#include "base/ascii.hpp"
#include "support/temp_dir.hpp"

namespace tov::tools {
namespace {

const std::string k_hex_a = std::string(64, 'a');
const std::string k_hex_b = "B" + std::string(63, 'b');

std::string hex(const std::optional<Sha256>& digest) {
  return digest ? ascii::encode_hex(*digest) : "none";
}

TEST(ReleaseFeed, ReadsTagAndAssetsStrictly) {
  auto release = parse_release(R"({"url": "x", "tag_name": "2024.08.06", "assets": [
      {"name": "yt-dlp", "size": 3, "browser_download_url": "https://e.com/yt-dlp"}]})");
  ASSERT_TRUE(release) << release.error().message();
  EXPECT_EQ(release->tag_name, "2024.08.06");
  ASSERT_EQ(release->assets.size(), 1u);
  EXPECT_EQ(find_asset(*release, "yt-dlp")->browser_download_url, "https://e.com/yt-dlp");
  EXPECT_EQ(find_asset(*release, "YT-DLP"), nullptr);

  for (const char* bad : {R"({"assets": []})", R"({"tag_name": 5, "assets": []})",
                          R"({"tag_name": "a", "tag_name": "b", "assets": []})",
                          R"({"tag_name": "a", "assets": [{"name": "x"}]})", "[]", ""}) {
    auto refused = parse_release(bad);
    EXPECT_FALSE(refused) << bad;
    if (!refused) {
      EXPECT_NE(refused.error().message().find("line"), std::string::npos) << refused.error().message();
    }
  }
}

TEST(ReleaseFeed, BuildsFeedIsAnArrayWithOptionalDigests) {
  auto releases = ffmpeg::parse_releases(R"([
    {"published_at": "2024-08-01T00:00:00Z", "assets": [
      {"name": "ffmpeg-linux64.tar.xz", "browser_download_url": "https://e.com/f", "digest": "sha256:ab"},
      {"name": "checksums.sha256", "browser_download_url": "https://e.com/c", "digest": null}]},
    {"published_at": "2024-07-01T00:00:00Z", "assets": []}])");
  ASSERT_TRUE(releases) << releases.error().message();
  ASSERT_EQ(releases->size(), 2u);
  EXPECT_EQ((*releases)[0].assets[0].digest, "sha256:ab");
  EXPECT_FALSE((*releases)[0].assets[1].digest);
  EXPECT_EQ((*releases)[1].published_at, "2024-07-01T00:00:00Z");
  EXPECT_FALSE(ffmpeg::parse_releases(R"({"published_at": "x", "assets": []})"));
}

TEST(ChecksumList, FindsTheFirstUsableLineForTheExactName) {
  struct Case {
    const char* label;
    std::string list;
    std::string want;
  } cases[] = {
      {"two spaces", k_hex_a + "  yt-dlp\n", k_hex_a},
      {"binary mark", k_hex_a + " *yt-dlp\n", k_hex_a},
      {"upper-case digits, CRLF", k_hex_b + "  yt-dlp\r\n", "b" + std::string(63, 'b')},
      {"tab and no-break space", "\t" + k_hex_a + "\xC2\xA0yt-dlp  \n", k_hex_a},
      {"first of two", k_hex_a + "  yt-dlp\n" + k_hex_b + "  yt-dlp\n", k_hex_a},
      {"bad line first", std::string(63, 'a') + "  yt-dlp\n" + k_hex_b + "  yt-dlp",
       "b" + std::string(63, 'b')},
      {"not hex", std::string(64, 'g') + "  yt-dlp\n", "none"},
      {"other names", k_hex_a + "  yt-dlp.exe\n" + k_hex_a + "  YT-DLP\n" + k_hex_a + "\n\n", "none"},
      {"long digest", k_hex_a + "aa  yt-dlp", "none"},
      {"empty", "", "none"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hex(sha256_from_list(c.list, "yt-dlp")), c.want) << c.label;
}

TEST(ChecksumList, DigestOfAFileMatchesTheDigestOfItsBytes) {
  tov::test::TempDir dir;
  std::string body(200'000, 'x');
  body[70'000] = 'y';
  tov::test::write_file(dir / "f", body);
  auto digest = sha256_file(dir / "f");
  ASSERT_TRUE(digest);
  EXPECT_EQ(*digest, sha256_bytes(body));
  EXPECT_EQ(ascii::encode_hex(sha256_bytes("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_FALSE(sha256_file(dir / "missing"));
}

TEST(Versions, NewerAndTriples) {
  struct Older {
    const char* a;
    const char* b;
    bool a_newer;
  } cases[] = {{"2024.08.06", "2024.07.25", true},
               {"2024.07.25", "2024.08.06", false},
               {"1.2", "1.2", false},
               {"1.2.1", "1.2", true},
               {"1.2", "1.2.1", false},
               {"1.10", "1.9", true},
               {"v1.3", "1.2", true} /* "v1" does not read: 3 against 1.2 */};
  for (const Older& c : cases)
    EXPECT_EQ(version_older(c.a, c.b), c.a_newer) << c.a << " vs " << c.b;

  using T = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;
  EXPECT_EQ(parse_version_triple(" v1.25 "), (T{1, 25, 0}));
  EXPECT_EQ(parse_version_triple("vv1.20.3"), (T{1, 20, 3}));
  EXPECT_EQ(parse_version_triple("1.27.1-dev"), (T{1, 27, 1})) << "a piece's number is its leading digits";
  EXPECT_EQ(parse_version_triple("2024.08.06"), (T{2024, 8, 6}));
  EXPECT_EQ(parse_version_triple("1.2rc1.x"), (T{1, 2, 0}));
  EXPECT_FALSE(parse_version_triple("1.99999999999"));
  EXPECT_FALSE(parse_version_triple("1"));
  EXPECT_FALSE(parse_version_triple("nightly"));
  EXPECT_FALSE(parse_version_triple("1.x.2"));
}

} // namespace
} // namespace tov::tools
