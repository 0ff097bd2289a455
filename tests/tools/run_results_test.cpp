// A helper run's status as the download list shows it, and the remarks of
// a completed video run.

#include <gtest/gtest.h>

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
  EXPECT_EQ(first.resumable, download::k_resumable);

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

} // namespace
} // namespace tov::tools
