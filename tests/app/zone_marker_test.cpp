// Origin markers in extended attributes: sign-ins left out, skipped torrent
// files left alone.

#include "platform/zone_marker.hpp"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include "app/core/actions/origin_hook.hpp"
#include "app/core/torrents/torrent_marking.hpp"
#include "worker_support.hpp"

namespace tov::app::test {
namespace {

std::optional<std::string> attribute(const std::filesystem::path& file, const char* name) {
  char value[512];
  ssize_t got = ::getxattr(file.c_str(), name, value, sizeof value);
  if (got < 0)
    return std::nullopt;
  return std::string(value, std::size_t(got));
}

class ZoneMarker : public testing::Test {
protected:
  void SetUp() override {
    write_file(dir_ / "probe", "x");
    if (::setxattr((dir_ / "probe").c_str(), "user.tov.probe", "1", 1, 0) != 0)
      GTEST_SKIP() << "no user extended attributes on this file system";
  }
  tov::test::TempDir dir_;
};

TEST_F(ZoneMarker, AddressesWithoutSignIns) {
  struct Case {
    const char* name;
    std::string origin;
    std::optional<std::string> referrer;
    std::optional<std::string> want_origin;
    std::optional<std::string> want_referrer;
  } cases[] = {
      {"plain", "https://127.0.0.1/a.zip", "https://127.0.0.1/page", "https://127.0.0.1/a.zip",
       "https://127.0.0.1/page"},
      {"sign-in left out", "ftp://me:secret@127.0.0.1/a.iso", std::nullopt, "ftp://127.0.0.1/a.iso",
       std::nullopt},
      {"torrent files", "about:internet", std::nullopt, "about:internet", std::nullopt},
      {"ftp referrer left out", "https://127.0.0.1/a.zip", "ftp://127.0.0.1/list", "https://127.0.0.1/a.zip",
       std::nullopt},
      {"capitalised referrer left out", "https://127.0.0.1/a.zip", "HTTPS://127.0.0.1/page",
       "https://127.0.0.1/a.zip", std::nullopt},
      {"short referrer left out", "https://127.0.0.1/a.zip", "htt", "https://127.0.0.1/a.zip", std::nullopt},
      {"address cut at its line feed", "https://127.0.0.1/a.zip\nsecond=line", std::nullopt,
       "https://127.0.0.1/a.zip", std::nullopt},
      {"referrer cut at its carriage return", "https://127.0.0.1/a.zip", "http://127.0.0.1/p\r\nx",
       "https://127.0.0.1/a.zip", "http://127.0.0.1/p"},
      {"empty address", "", std::nullopt, "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = dir_ / c.name;
    write_file(file, "x");
    ASSERT_TRUE(platform::mark_origin(file, c.origin, c.referrer));
    EXPECT_EQ(attribute(file, "user.xdg.origin.url"), c.want_origin);
    EXPECT_EQ(attribute(file, "user.xdg.referrer.url"), c.want_referrer);
  }
}

// Marking a file again leaves only the second marker: no referrer of the
// first one stays beside the new address.
TEST_F(ZoneMarker, ASecondMarkingReplacesTheFirstWhole) {
  auto file = dir_ / "twice";
  write_file(file, "x");
  ASSERT_TRUE(platform::mark_origin(file, "https://127.0.0.1/first.zip", "https://127.0.0.1/page"));
  ASSERT_TRUE(platform::mark_origin(file, "https://127.0.0.1/second.zip", std::nullopt));
  EXPECT_EQ(attribute(file, "user.xdg.origin.url"), "https://127.0.0.1/second.zip");
  EXPECT_EQ(attribute(file, "user.xdg.referrer.url"), std::nullopt);
  ASSERT_TRUE(platform::mark_origin(file, "https://127.0.0.1/third.zip", "ftp://127.0.0.1/"));
  EXPECT_EQ(attribute(file, "user.xdg.referrer.url"), std::nullopt);
}

// A file the marker cannot reach is a failure told to the caller, which
// goes on without it.
TEST_F(ZoneMarker, AMissingFileIsToldNotThrown) {
  EXPECT_FALSE(platform::mark_origin(dir_ / "missing", "https://127.0.0.1/a.zip", std::nullopt));
}

TEST_F(ZoneMarker, OnlyWebDownloadsGetAPartFileHook) {
  struct Case {
    const char* address;
    bool hooked;
  };
  const Case cases[] = {{"http://127.0.0.1/a.zip", true},
                        {"https://127.0.0.1/a.zip", true},
                        {"ftp://127.0.0.1/a.zip", false},
                        {"ftps://127.0.0.1/a.zip", false},
                        {"ftpes://127.0.0.1/a.zip", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    auto address = url::Url::parse(c.address);
    ASSERT_TRUE(address);
    auto hook = origin_marker_hook(*address, std::nullopt);
    EXPECT_EQ(bool(hook), c.hooked);
    if (!hook)
      continue;
    auto file = dir_ / "part";
    write_file(file, "x");
    hook(file);
    EXPECT_EQ(attribute(file, "user.xdg.origin.url"), c.address);
    EXPECT_EQ(attribute(file, "user.xdg.referrer.url"), std::nullopt);
  }
}

TEST_F(ZoneMarker, TorrentMarksOnlyDownloadedFiles) {
  write_file(dir_ / "t" / "a.bin", "a");
  write_file(dir_ / "t" / "sub" / "b.bin", "b");
  write_file(dir_ / "t" / "skipped.bin", "s");
  mark_torrent_files(dir_ / "t", {{"a.bin"}, {"sub/b.bin"}, {"skipped.bin", true}, {"missing.bin"}});
  EXPECT_EQ(attribute(dir_ / "t" / "a.bin", "user.xdg.origin.url"), "about:internet");
  EXPECT_EQ(attribute(dir_ / "t" / "sub" / "b.bin", "user.xdg.origin.url"), "about:internet");
  EXPECT_EQ(attribute(dir_ / "t" / "skipped.bin", "user.xdg.origin.url"), std::nullopt);
}

} // namespace
} // namespace tov::app::test
