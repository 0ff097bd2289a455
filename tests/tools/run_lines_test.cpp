// What a video run makes of yt-dlp's progress lines and warnings, the saved
// file it looks for, the subtitle options, and what a gallery run makes of
// gallery-dl's file lines and its end.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/temp_dir.hpp"
#include "tools/download_process.hpp"
#include "tools/gallery.hpp"
#include "tools/subtitles.hpp"
#include "tools/video_run.hpp"

namespace tov::tools {
namespace {

using namespace std::chrono_literals;

TEST(ProgressLines, FieldsAndUnknownValues) {
  video::ByteTotals totals;
  ToolProgress p;
  video::apply_progress("1048576 NA 5242880.5 20971.3", totals, p);
  EXPECT_EQ(p.bytes_done, 1048576u);
  EXPECT_EQ(totals.current_total, 5242880u);
  EXPECT_DOUBLE_EQ(p.speed, 20971.3);
  video::apply_progress("NA NA NA NA", totals, p);
  EXPECT_EQ(p.bytes_done, 5242880u) << "a line without a count reads as the start of a new file";
  EXPECT_EQ(p.speed, 0);
  EXPECT_EQ(totals.done_before, 5242880u);
}

TEST(ProgressLines, TotalsAcrossTwoFiles) {
  video::ByteTotals totals;
  ToolProgress p;
  video::apply_progress("450 900 NA 10", totals, p);
  EXPECT_EQ(p.total_bytes, 900u);
  video::apply_progress("900 900 NA 10", totals, p);
  EXPECT_EQ(p.bytes_done, 900u);
  EXPECT_EQ(p.total_bytes, 901u) << "the total stays above what is done while the run goes on";
  video::apply_progress("0 100 NA 10", totals, p);
  video::apply_progress("10 100 NA 10", totals, p);
  EXPECT_EQ(p.bytes_done, 910u);
  EXPECT_EQ(p.total_bytes, 1000u);
}

TEST(ProgressLines, ExpectedSizeAndHugeNumbersNeverWrap) {
  video::ByteTotals totals;
  totals.expected = 2000;
  ToolProgress p;
  video::apply_progress("500 NA NA 1", totals, p);
  EXPECT_EQ(p.total_bytes, 2000u);
  video::apply_progress("1e30 1e30 NA -5", totals, p);
  EXPECT_EQ(p.bytes_done, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(p.speed, -5) << "the speed is shown as given; the console clamps it";
  video::apply_progress("0 5 NA 1", totals, p);
  EXPECT_EQ(p.bytes_done, std::numeric_limits<std::uint64_t>::max()) << "sums saturate at the largest number";
}

TEST(SavedFile, FoundThroughTheOutputTemplate) {
  tov::test::TempDir dir;
  auto templ = video::output_template(dir.path(), "50% off");
  EXPECT_EQ(templ.filename(), "50%% off.%(ext)s");
  std::vector<std::string> args{"-f", "b", "-o", templ.string()};
  EXPECT_EQ(video::find_output_file(args), std::nullopt);
  tov::test::write_file(dir / "50% off.mp4", "a");
  tov::test::write_file(dir / "50% off.webm", "b");
  auto now = std::filesystem::file_time_type::clock::now();
  std::filesystem::last_write_time(dir / "50% off.mp4", now);
  std::filesystem::last_write_time(dir / "50% off.webm", now);
  EXPECT_EQ(video::find_output_file(args), dir / "50% off.webm") << "equal times: the later in the list";
  std::filesystem::last_write_time(dir / "50% off.mp4", now + 1h);
  EXPECT_EQ(video::find_output_file(args), dir / "50% off.mp4");
  EXPECT_EQ(video::find_output_file({"-f", "b"}), std::nullopt);
  // Each doubled sign of the template stands for one sign of the name.
  auto doubled = video::output_template(dir.path(), "100%% sure");
  EXPECT_EQ(doubled.filename(), "100%%%% sure.%(ext)s");
  tov::test::write_file(dir / "100% sure.mp4", "c");
  tov::test::write_file(dir / "100%% sure.mp4", "d");
  EXPECT_EQ(video::find_output_file({"-o", doubled.string()}), dir / "100%% sure.mp4");
}

TEST(Subtitles, OptionsOfTheDownload) {
  using video::Subs;
  using Args = std::vector<std::string>;
  EXPECT_EQ(video::subtitle_args(Subs{}, true), Args{});
  EXPECT_EQ(video::subtitle_args(Subs{{"all"}, false, false}, false),
            (Args{"--write-subs", "--sub-langs", "all,-live_chat", "--sub-format", "srt/vtt/best",
                  "--ignore-errors"}));
  EXPECT_EQ(video::subtitle_args(Subs{{"all", "en"}, true, true}, true),
            (Args{"--write-auto-subs", "--sub-langs", "all,en", "--sub-format", "srt/best", "--convert-subs",
                  "srt", "--embed-subs", "--ignore-errors"}));
  EXPECT_EQ(video::subtitle_args(Subs{{"de"}, false, true}, true),
            (Args{"--sub-langs", "de", "--sub-format", "srt/best", "--convert-subs", "srt", "--embed-subs",
                  "--ignore-errors"}));
  video::SubtitleRunOptions options{{"-o", "x.%(ext)s", "--no-playlist"}, false, true, true};
  EXPECT_EQ(video::subtitle_retry_args(options, {"de", "fr"}),
            (Args{"-o", "x.%(ext)s", "--no-playlist", "--skip-download", "--write-subs", "--sub-langs",
                  "de,fr", "--sub-format", "srt/best", "--convert-subs", "srt", "--ignore-errors"}));
}

TEST(Subtitles, FailuresInTheWarnings) {
  auto failures = video::subtitle_failures({
      "Unable to download video subtitles for 'de': HTTP Error 429: Too Many Requests",
      "Unable to download video subtitles for 'fr':: Unable to connect ",
      "Unable to download video subtitles for 'fr': second reason",
      "Unable to download video subtitles for 'broken",
      "something else",
  });
  std::vector<video::SubtitleFailure> expected{{"de", std::nullopt}, {"fr", "Unable to connect"}};
  EXPECT_EQ(failures, expected);
  const std::pair<const char*, std::uint64_t> delays[] = {
      {"0", 0}, {"5s", 20}, {"+5", 5}, {"", 20}, {"+", 20}, {"-1", 20}, {"99999999999999999999", 20}};
  for (auto [text, seconds] : delays)
    EXPECT_EQ(video::subtitle_retry_seconds(text), seconds) << text;
  EXPECT_EQ(video::subtitle_retry_seconds(nullptr), 20u);
  auto tree = nlohmann::json::parse(
      R"({"subtitles":{"en":[{"name":" English "}]},"automatic_captions":{"de":[{}]}})");
  EXPECT_EQ(video::subtitle_name(tree, "en"), "English");
  EXPECT_EQ(video::subtitle_name(tree, "de"), "de");
}

TEST(Subtitles, FilesBesideTheVideo) {
  tov::test::TempDir dir;
  for (const char* name :
       {"clip.mp4", "clip.en.srt", "clip.de.VTT", "clip.x.txt", "clipper.en.srt", "other.srt"})
    tov::test::write_file(dir / name, "x");
  std::filesystem::create_directory(dir / "clip.dir.srt");
  std::vector<std::filesystem::path> expected{dir / "clip.de.VTT", dir / "clip.en.srt"};
  EXPECT_EQ(video::subtitle_files(dir / "clip.mp4"), expected);
}

TEST(GalleryLines, WhatCounts) {
  EXPECT_EQ(gallery::classify_line("# /data/a.jpg"), gallery::LineKind::already_there);
  EXPECT_EQ(gallery::classify_line("/data/a.jpg"), gallery::LineKind::saved);
  EXPECT_EQ(gallery::classify_line("a.jpg"), gallery::LineKind::other);
  EXPECT_EQ(gallery::classify_line(""), gallery::LineKind::other);
  EXPECT_EQ(gallery::default_folder_name("https://www.www.example.com/albums/Summer_Trip"),
            "example.com - Summer Trip");
  EXPECT_EQ(gallery::default_folder_name("https://example.com/"), "example.com");
}

// A scripted gallery-dl: prints file lines for files it makes, then exits.
struct ScriptedGallery {
  tov::test::TempDir dir;
  std::shared_ptr<SharedProgress> status = std::make_shared<SharedProgress>();
  std::shared_ptr<ChildSlot> slot = std::make_shared<ChildSlot>();

  void start(const std::string& body) {
    std::filesystem::path path = dir / "gallery-dl";
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    auto child = proc::spawn(proc::python_command(path), "gallery-dl");
    ASSERT_TRUE(child);
    auto out = child->take_stdout();
    slot->child = std::move(*child);
    std::thread(gallery::read_output, std::move(out), status, slot, dir.path(), std::nullopt).detach();
  }
  ToolProgress wait_end() {
    auto until = std::chrono::steady_clock::now() + 60s;
    while (status->copy().running() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(10ms);
    return status->copy();
  }
};

TEST(GalleryRun, SomeFilesFailedStillEndsDone) {
  ScriptedGallery g;
  std::string d = g.dir.path().string();
  g.start(fmt::format(
      "for n in 1 2 3; do printf abc > \"{0}/f$n\"; printf \"{0}/f$n\\r\\n\"; done; echo '# {0}/old1'; "
      "echo '# {0}/old2'; echo progress text; echo 'ERROR: two files failed' >&2; exit 1",
      d));
  ToolProgress end = g.wait_end();
  ASSERT_TRUE(std::holds_alternative<ToolDone>(end.state));
  EXPECT_EQ(end.new_files, 3u);
  EXPECT_EQ(end.existing_files, 2u);
  EXPECT_EQ(end.bytes_done, 9u);
  EXPECT_EQ(end.files.size(), 3u);
  ASSERT_EQ(end.messages.size(), 2u);
  EXPECT_EQ(end.messages[0].second, "gallery-dl saved 3 files (2 already there)");
  EXPECT_EQ(end.messages[1].second, "Some files failed: gallery-dl failed: two files failed");
}

TEST(GalleryRun, NothingSavedIsAFailure) {
  ScriptedGallery g;
  g.start("echo 'ERROR: no gallery here' >&2; exit 1");
  ToolProgress end = g.wait_end();
  ASSERT_TRUE(std::holds_alternative<ToolFailed>(end.state));
  EXPECT_EQ(std::get<ToolFailed>(end.state).text, "gallery-dl failed: no gallery here");
  EXPECT_EQ(end.messages.back().second, "gallery-dl saved 0 files (0 already there)");
}

TEST(GalleryRun, AStopKeepsStoppedAndAddsNoClosingMessage) {
  ScriptedGallery g;
  g.start("echo started; exec sleep 300");
  proc::ToolJob::stop(*g.status, *g.slot);
  std::this_thread::sleep_for(300ms);
  ToolProgress end = g.status->copy();
  EXPECT_TRUE(std::holds_alternative<ToolStopped>(end.state));
  EXPECT_TRUE(end.messages.empty());
  proc::ToolJob::stop(*g.status, *g.slot); // an empty slot: nothing happens
  EXPECT_TRUE(std::holds_alternative<ToolStopped>(g.status->copy().state));
}

} // namespace
} // namespace tov::tools
