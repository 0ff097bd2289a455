// A helper run's status as the download list shows it, and what a completed
// video or gallery run adds: remarks and the origin marks of its files.

#include <sys/xattr.h>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "tools/run_results.hpp"

namespace tov::tools {
namespace {

url::Url address(const char* text) {
  return url::Url::parse(text).value();
}

TEST(RunResults, SnapshotOfEachState) {
  ToolProgress running;
  running.bytes_done = 500;
  auto first = tool_progress_snapshot(running, address("https://v.example/w"));
  EXPECT_EQ(first.status, download::k_downloading);
  EXPECT_EQ(first.size, std::nullopt);
  EXPECT_TRUE(first.segments.empty()) << "no total: no segments";
  EXPECT_EQ(first.downloaded, 500u);
  EXPECT_EQ(first.resumable, download::k_resumable) << "a helper run takes up again where it stopped";

  running.total_bytes = 400;
  running.add_message("one");
  running.add_message("two");
  running.add_message("three");
  auto second = tool_progress_snapshot(running, address("https://v.example/w"));
  ASSERT_EQ(second.segments.size(), 1u);
  EXPECT_EQ(second.segments[0], (std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>{0, 400, 400}));
  ASSERT_EQ(second.log.size(), 3u);
  EXPECT_EQ(second.log[2].number, 3u);
  EXPECT_EQ(second.log[2].text, "three");
  EXPECT_GT(second.log[0].time(), 116444736000000000ULL);

  ToolProgress done;
  done.state = ToolDone{"/v/clip.mp4"};
  EXPECT_EQ(tool_progress_snapshot(done, address("https://v.example/w")).final_path, "/v/clip.mp4");
  EXPECT_EQ(tool_progress_snapshot(done, address("https://v.example/w")).status, download::k_complete);
  ToolProgress failed;
  failed.state = ToolFailed{"yt-dlp failed: gone"};
  EXPECT_EQ(tool_progress_snapshot(failed, address("https://v.example/w")).failure, "yt-dlp failed: gone");
  ToolProgress stopped;
  stopped.state = ToolStopped{};
  EXPECT_EQ(tool_progress_snapshot(stopped, address("https://v.example/w")).status, download::k_stopped);
  for (const ToolProgress* each : {&running, &done, &failed, &stopped})
    EXPECT_EQ(tool_progress_snapshot(*each, address("https://v.example/w")).resumable, download::k_resumable);
}

TEST(RunResults, SubtitleRemarksNameTheSiteWithoutWww) {
  ToolProgress fresh;
  fresh.state = ToolDone{"/nonexistent/clip.mp4"};
  fresh.subtitles = {{"de", "Deutsch", std::nullopt, true},
                     {"fr", "Français", std::nullopt, false},
                     {"es", "Español", "HTTP Error 404", false}};
  auto remarks = complete_video_run(fresh, address("https://www.www.v.example/watch"), std::nullopt);
  std::vector<std::string> expected{
      "Subtitles in Deutsch came on a second try: they're beside the video, not in it.",
      "Subtitles in Français couldn't be downloaded: v.example refused (too many requests).",
      "Subtitles in Español couldn't be downloaded: HTTP Error 404"};
  EXPECT_EQ(remarks, expected);
  EXPECT_TRUE(complete_video_run(fresh, address("file:///v/clip.mp4"), std::nullopt).empty());
}

std::optional<std::string> attribute(const std::filesystem::path& file, const char* name) {
  char value[512];
  const ssize_t got = ::getxattr(file.c_str(), name, value, sizeof value);
  if (got < 0)
    return std::nullopt;
  return std::string(value, static_cast<std::size_t>(got));
}

// Every file a completed run wrote says where it came from: the video, its
// subtitles beside it and a gallery's files; a run of a local address marks
// nothing, and a file that is gone does not stop the others.
TEST(RunResults, CompletedRunsMarkTheOriginOfEveryFileTheyWrote) {
  tov::test::TempDir dir;
  tov::test::write_file(dir / "probe", "x");
  if (::setxattr((dir / "probe").c_str(), "user.tov.probe", "1", 1, 0) != 0)
    GTEST_SKIP() << "no user extended attributes on this file system";
  const char* origin = "user.xdg.origin.url";
  const char* referrer = "user.xdg.referrer.url";
  for (const char* name : {"clip.mp4", "clip.en.srt", "local.mp4", "a.png", "b.png"})
    tov::test::write_file(dir / name, "x");

  ToolProgress video;
  video.state = ToolDone{dir / "clip.mp4"};
  video.files = {dir / "gone.vtt", dir / "clip.en.srt"};
  EXPECT_TRUE(
      complete_video_run(video, address("https://127.0.0.1/watch?v=1"), "https://127.0.0.1/list").empty());
  for (const char* name : {"clip.mp4", "clip.en.srt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(attribute(dir / name, origin), "https://127.0.0.1/watch?v=1");
    EXPECT_EQ(attribute(dir / name, referrer), "https://127.0.0.1/list");
  }

  ToolProgress local;
  local.state = ToolDone{dir / "local.mp4"};
  complete_video_run(local, address("file:///v/local.mp4"), std::nullopt);
  EXPECT_EQ(attribute(dir / "local.mp4", origin), std::nullopt);

  complete_gallery_run({dir / "a.png", dir / "gone.png", dir / "b.png"}, address("http://127.0.0.1/album"));
  for (const char* name : {"a.png", "b.png"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(attribute(dir / name, origin), "http://127.0.0.1/album");
    EXPECT_EQ(attribute(dir / name, referrer), std::nullopt) << "a gallery's files have no referrer";
  }
}

} // namespace
} // namespace tov::tools
