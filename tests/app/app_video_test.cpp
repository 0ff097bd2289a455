// Video and gallery downloads through the application object: a listed item
// with a video or gallery part runs the real yt-dlp or gallery-dl against a
// small video site on 127.0.0.1, its progress reaches the item pass by pass,
// the Stop command ends the helper's whole process group, and the end leaves
// the files, the status and the failure sentence in the list.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/actions/start.hpp"
#include "app/core/app/commands.hpp"
#include "app/core/app/logic_step.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/model/task.hpp"
#include "app/settings/net_config.hpp"
#include "app_support.hpp"
#include "support/env_guard.hpp"
#include "support/latch.hpp"
#include "support/media_site.hpp"
#include "support/proxy_servers.hpp"
#include "support/temp_dir.hpp"
#include "tools/helper_path.hpp"
#include "tools/tools_folder.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
// Upper limit for the waits on real helper runs. A wait returns as soon as its condition holds, so
// only a run that hangs takes this long.
constexpr auto k_patience = 120s;

// Processes still alive whose command line names `text`.
std::vector<pid_t> processes_naming(const std::string& text) {
  // Looks through the numeric names in /proc, which are the process ids. An error while listing
  // ends the loop through the error code instead of throwing.
  std::vector<pid_t> out;
  std::error_code error;
  for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (name.empty() || !std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    // The kernel separates the arguments in cmdline with NUL bytes, so the text is found when it
    // lies within a single argument, such as an output path.
    std::string cmdline = tov::test::read_file(it->path() / "cmdline");
    std::string stat = tov::test::read_file(it->path() / "stat");
    // The state letter stands two places after the parenthesis that closes the program name. In
    // "12 (sh) Z 1" that parenthesis is at 6 and the state at 8. The name may itself contain
    // parentheses, hence the search from the end.
    auto close = stat.rfind(')');
    bool zombie = close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z';
    // A zombie has already ended and only waits to be reaped, so it doesn't count as alive.
    if (!zombie && cmdline.find(text) != std::string::npos)
      out.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return out;
}

bool video_logged(const model::Item& item, std::string_view text) {
  return std::ranges::any_of(item.log,
                             [&](const auto& line) { return line.text.find(text) != std::string::npos; });
}

// Runs passes until `done` holds for the item (or it is gone); `each` sees it
// after every pass.
template <class Done, class Each> bool step_item_until(App& app, std::uint64_t id, Done done, Each each) {
  // The passes run on the test's own thread, inside the condition that is being polled. A true
  // result means that the item is done or gone; false means that the patience ran out first.
  return tov::test::wait_until(
      [&] {
        app_logic_step(app);
        // Looked up by id after every pass, so no pointer into the list is kept across a pass that
        // may change it.
        const model::Item* item = app.find(id);
        if (!item)
          return true;
        // Runs before the check for the end, so the callback also sees the state of the last pass.
        each(*item);
        return done(*item);
      },
      k_patience);
}

// Shares one media site among the tests of the suite, while each test gets an application of its
// own. The add functions only put an item in the list; start_download has to follow, and the step
// functions then drive the run.
class AppVideo : public test::AppTest {
protected:
  // The raw static pointer takes over ownership here, and TearDownTestSuite deletes it. It can be
  // null when the site did not start, which SetUp checks.
  static void SetUpTestSuite() { site_ = tov::test::MediaSite::start().release(); }
  static void TearDownTestSuite() {
    delete site_;
    site_ = nullptr;
  }
  void SetUp() override {
    test::AppTest::SetUp();
    // GTEST_SKIP returns from SetUp, so a skipped test never creates app_.
    if (!site_ || !tools::find_helper(tools::Helper::ytdlp) || !tools::find_helper(tools::Helper::gallery_dl))
      GTEST_SKIP() << "needs nginx, ffmpeg, yt-dlp and gallery-dl (scripts/setup)";
    app_ = make();
  }
  void TearDown() override {
    // TearDown also runs after a skip, when app_ is null. Otherwise a run that the test left
    // going, such as the restarted one in the Stop test, is ended before the application is
    // destroyed.
    if (app_)
      stop_all(*app_, 30s);
    app_.reset();
    test::AppTest::TearDown();
  }

  std::uint64_t add_video(const std::string& path, const fs::path& dest) {
    model::Item item = test::plain_item(app_->next_id++);
    item.url = site_->url(path);
    item.dest = dest;
    item.file_name = dest.filename().string();
    // In yt-dlp's format syntax "b" asks for the best single file that has both picture and sound.
    // There is thus one stream, and its size is the size of the whole video.
    item.video = model::VideoSpec{"b", {}};
    app_->items.push_back(item);
    // The list holds a copy of the item, so callers get the id and look the item up with find.
    return item.id;
  }
  std::uint64_t add_gallery(const std::string& path, const fs::path& folder) {
    model::Item item = test::plain_item(app_->next_id++);
    item.url = site_->url(path);
    // A gallery's destination is a folder, and its name in the list is that folder's name, unlike
    // a video, whose dest is the file itself.
    item.dest = folder;
    item.file_name = folder.filename().string();
    item.gallery = model::GallerySpec{};
    app_->items.push_back(item);
    return item.id;
  }

  // A lambda without captures can be default constructed in C++20, so leaving out the last
  // argument gives a callback that does nothing.
  template <class Done, class Each = decltype([](const model::Item&) {})>
  bool step_until(std::uint64_t id, Done done, Each each = {}) {
    return step_item_until(*app_, id, done, each);
  }
  // Runs passes until the item's task ended; its status then.
  model::DownloadStatus run_to_end(std::uint64_t id) {
    // A run counts as ended once the item no longer holds a task. The status is read only after
    // that, whether the run completed, failed or was stopped.
    bool ended = step_until(id, [](const model::Item& item) { return !item.runtime.task; });
    EXPECT_TRUE(ended) << "the run did not end";
    return app_->find(id)->status;
  }

  static inline tov::test::MediaSite* site_ = nullptr;
  std::unique_ptr<App> app_;
};

TEST_F(AppVideo, AVideoItemDownloadsToItsFileWithItsProgressShownOnTheWay) {
  fs::path dest = app_->downloads_dir / "videos" / "long clip.mp4";
  std::uint64_t id = add_video("/steady/long.mp4", dest);
  // The expected size comes from the file the site serves, so the test has no fixed number to keep
  // in step with it.
  std::uint64_t size = fs::file_size(site_->root() / "steady/long.mp4");
  start_download(*app_, id);
  const model::Item* item = app_->find(id);
  ASSERT_TRUE(item->runtime.task) << item->error.value_or("");
  EXPECT_EQ(item->runtime.task->kind(), model::TaskKind::video);
  EXPECT_EQ(item->status, model::DownloadStatus::downloading);

  bool partial_seen = false;
  bool done = step_until(
      id, [](const model::Item& i) { return !i.runtime.task; },
      [&](const model::Item& i) {
        // Counts only a pass strictly between start and end, with the full size already known and
        // the item's count equal to that of its progress record. A run that jumped from 0 to the
        // full size between two passes would leave the flag false.
        if (i.runtime.task && i.downloaded > 0 && i.downloaded < size && i.size == size &&
            i.runtime.progress && i.runtime.progress->downloaded == i.downloaded)
          partial_seen = true;
      });
  ASSERT_TRUE(done) << "the run did not end";
  item = app_->find(id);
  ASSERT_EQ(item->status, model::DownloadStatus::complete) << item->error.value_or("");
  EXPECT_TRUE(partial_seen) << "no pass showed the file on its way";
  EXPECT_EQ(item->dest, dest);
  EXPECT_EQ(item->file_name, "long clip.mp4");
  ASSERT_TRUE(fs::exists(dest));
  EXPECT_EQ(fs::file_size(dest), size);
  EXPECT_EQ(item->downloaded, size);
  EXPECT_EQ(item->size, size);
  EXPECT_FALSE(item->error);
  EXPECT_TRUE(item->runtime.notes.empty());
  EXPECT_TRUE(video_logged(*item, "Started with yt-dlp")) << "no start line";
}

// The user's proxy reaches the helper: with a manual proxy the video comes
// through it, and with none chosen the next run goes direct.
TEST_F(AppVideo, TheHelperFetchesThroughTheUsersProxy) {
  tov::test::TempDir dir;
  tov::test::Tinyproxy proxy(dir.path() / "tinyproxy");
  ASSERT_TRUE(proxy.start()) << proxy.output();
  // Mode 3 is the manual proxy, which uses the host and port set below; mode 0, further down,
  // chooses none.
  app_->settings.proxy_mode = 3;
  app_->settings.proxy_host = "127.0.0.1";
  app_->settings.proxy_port = std::to_string(proxy.port());
  app_->settings.proxy_http = true;
  app_->settings.proxy_https = true;
  // One pass runs after the settings change and before the download starts, so the application has
  // gone through its loop with the new proxy. The same is done after switching it off.
  app_logic_step(*app_);
  // A client that talks to an HTTP proxy puts the full URL in its request line, so this text in
  // the proxy's log shows that the video was asked for there.
  const std::string through = "GET " + site_->url("/steady/long.mp4");

  std::uint64_t id = add_video("/steady/long.mp4", app_->downloads_dir / "through.mp4");
  start_download(*app_, id);
  ASSERT_EQ(run_to_end(id), model::DownloadStatus::complete) << app_->find(id)->error.value_or("");
  EXPECT_NE(proxy.log().find(through), std::string::npos) << proxy.log();

  app_->settings.proxy_mode = 0;
  app_logic_step(*app_);
  // The first run's request stays in the log. Searching only from this length onwards keeps that
  // old line from being taken for one of the second run.
  const std::size_t before = proxy.log().size();
  id = add_video("/steady/long.mp4", app_->downloads_dir / "direct.mp4");
  start_download(*app_, id);
  ASSERT_EQ(run_to_end(id), model::DownloadStatus::complete) << app_->find(id)->error.value_or("");
  EXPECT_EQ(proxy.log().find(through, before), std::string::npos) << proxy.log();
  // The published proxy is set without naming an App, so it is put back here and not left to the
  // end of app_.
  settings::publish_proxy(proxy::System{});
}

TEST_F(AppVideo, TheStopCommandEndsTheHelpersWholeProcessGroup) {
  // The folder name is part of the output path on the helper's command line, which lets
  // processes_naming pick out this run's processes.
  fs::path folder = app_->downloads_dir / "stopped";
  std::uint64_t id = add_video("/slow/long.mp4", folder / "slow.mp4");
  start_download(*app_, id);
  // The first bytes show that the helper is really running. The wait also ends when the task does,
  // so an early failure is reported by the next check and not after the full patience.
  ASSERT_TRUE(step_until(id, [](const model::Item& i) { return i.downloaded > 0 || !i.runtime.task; }));
  ASSERT_TRUE(app_->find(id)->runtime.task) << app_->find(id)->error.value_or("");
  // Shows that the search finds the running helper. Without this, the check for no processes after
  // the stop would also pass if the text never matched.
  ASSERT_FALSE(processes_naming(folder.string()).empty()) << "no helper runs for the download";

  // Stop takes no id; it acts on the selected downloads.
  app_->selection.ids = {id};
  run_command(*app_, command::Stop{});
  EXPECT_EQ(run_to_end(id), model::DownloadStatus::stopped);
  EXPECT_FALSE(app_->find(id)->error);
  // The item's task can be gone a little before the last process is, so the processes get a wait
  // of their own.
  EXPECT_TRUE(tov::test::wait_until([&] { return processes_naming(folder.string()).empty(); }, 30s))
      << "a process of the stopped run is still there";
  // A stopped video starts again.
  start_download(*app_, id);
  EXPECT_TRUE(app_->find(id)->runtime.task);
}

// No pass runs between the start and the Stop, so the stop arrives while the start may still be
// under way on its worker.
TEST_F(AppVideo, AStopBeforeTheHelperRunsLeavesNoHelperBehind) {
  fs::path folder = app_->downloads_dir / "early";
  std::uint64_t id = add_video("/slow/long.mp4", folder / "early.mp4");
  start_download(*app_, id);
  ASSERT_TRUE(app_->find(id)->runtime.task);
  app_->selection.ids = {id};
  run_command(*app_, command::Stop{});
  EXPECT_EQ(run_to_end(id), model::DownloadStatus::stopped);
  // The start finishes on its worker and ends the helper it started.
  ASSERT_TRUE(tov::test::wait_until([&] { return app_->workers.running() == 0; }, k_patience));
  EXPECT_TRUE(tov::test::wait_until([&] { return processes_naming(folder.string()).empty(); }, 30s))
      << "the helper of the stopped download still runs";
}

TEST_F(AppVideo, SubtitlesThatCouldNotBeHadAreRemarkedOnTheCompletedVideo) {
  // The page offers a video together with an English caption track whose file this test does not
  // create, so only the subtitles fail.
  tov::test::write_file(site_->root() / "subs.html",
                        "<html><head><title>Clip with captions</title></head><body><video src=\"clip.mp4\">"
                        "<track kind=\"subtitles\" srclang=\"en\" src=\"gone.vtt\"></video></body></html>\n");
  fs::path dest = app_->downloads_dir / "captioned" / "clip.mp4";
  std::uint64_t id = add_video("/subs.html", dest);
  // add_video leaves the subtitle languages empty, so they are set on the list's own item, before
  // the start reads them.
  app_->find(id)->video->subs.langs = {"en"};
  start_download(*app_, id);
  ASSERT_EQ(run_to_end(id), model::DownloadStatus::complete) << app_->find(id)->error.value_or("");
  const model::Item* item = app_->find(id);
  EXPECT_TRUE(fs::exists(item->dest));
  // Missing subtitles are a remark and not an error: the status stays complete, and the same
  // sentence is in the notes and in the log.
  ASSERT_EQ(item->runtime.notes.size(), 1u);
  EXPECT_NE(item->runtime.notes[0].find("couldn't be downloaded"), std::string::npos)
      << item->runtime.notes[0];
  EXPECT_TRUE(video_logged(*item, item->runtime.notes[0]));
}

TEST_F(AppVideo, AVideoTheHelperCannotReadFailsWithItsSentence) {
  std::uint64_t id = add_video("/missing.mp4", app_->downloads_dir / "missing.mp4");
  start_download(*app_, id);
  EXPECT_EQ(run_to_end(id), model::DownloadStatus::error);
  const model::Item* item = app_->find(id);
  ASSERT_TRUE(item->error);
  // Only the fixed beginning is compared, since the rest of the sentence depends on what the
  // helper reported.
  EXPECT_NE(item->error->find("yt-dlp failed:"), std::string::npos) << *item->error;
  EXPECT_FALSE(fs::exists(app_->downloads_dir / "missing.mp4"));
}

TEST_F(AppVideo, AGalleryItemDownloadsItsFilesAndRunsAgainOnceComplete) {
  fs::path folder = app_->downloads_dir / "pictures";
  std::uint64_t id = add_gallery("/pic.png", folder);
  std::uint64_t size = fs::file_size(site_->root() / "pic.png");
  // The first round fetches the picture; the second finds it on disk. Both must end complete.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    start_download(*app_, id);
    const model::Item* item = app_->find(id);
    ASSERT_TRUE(item->runtime.task) << item->error.value_or("");
    EXPECT_EQ(item->runtime.task->kind(), model::TaskKind::gallery);
    // Checked right after the start: the second round must not carry over the byte count of the
    // first, and a gallery has no total size yet.
    EXPECT_EQ(item->downloaded, 0u);
    EXPECT_FALSE(item->size);
    ASSERT_EQ(run_to_end(id), model::DownloadStatus::complete) << app_->find(id)->error.value_or("");
    item = app_->find(id);
    EXPECT_EQ(item->dest, folder);
    std::vector<fs::path> files;
    // Searches the subfolders too, because gallery-dl may sort its files into folders of its own
    // below the chosen one.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file())
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(fs::file_size(files[0]), size);
    // Counts the bytes fetched in this run, not those in the folder: the whole picture in round 0
    // and nothing in round 1, though the file is there both times.
    EXPECT_EQ(item->downloaded, round == 0 ? size : 0u);
    EXPECT_TRUE(video_logged(*item, "Started with gallery-dl"));
    EXPECT_TRUE(video_logged(*item, round == 0 ? "gallery-dl saved 1 files (0 already there)"
                                               : "gallery-dl saved 0 files (1 already there)"));
  }

  std::uint64_t missing = add_gallery("/missing.png", app_->downloads_dir / "none");
  start_download(*app_, missing);
  EXPECT_EQ(run_to_end(missing), model::DownloadStatus::error);
  ASSERT_TRUE(app_->find(missing)->error);
  EXPECT_NE(app_->find(missing)->error->find("gallery-dl failed:"), std::string::npos);
}

// A video whose download is stopped and resumed keeps the size it showed:
// yt-dlp, a stand-in here, reports the streams one after another and, on the
// resume, first the stream it already has, whose size alone is not the
// video's. The stand-in is named in the tools folder's programs.json.
class AppVideoResume : public test::AppTest {
protected:
  void SetUp() override {
    test::AppTest::SetUp();
    // Has to be set before make(), so that the application finds its data, and with it the tools
    // folder, below this test's directory.
    data_.emplace("TOV_DATA_DIR", (dir_ / "data").string());
    // The script answers --version and -J at once; any other call is a download. It takes the
    // output path from -o and leaves a ".first" file beside it, which tells the second run from
    // the first. The first run ends in a sleep that replaces the shell, so it stays alive until
    // stopped.
    const fs::path ytdlp = dir_ / "stand-in" / "yt-dlp";
    fs::create_directories(ytdlp.parent_path());
    // Streams of 60000 and 40000 bytes. The first run stops in the second
    // stream and waits to be stopped; the second reports the first stream
    // whole, pauses, then the rest of the second.
    tov::test::write_file(ytdlp, R"(#!/bin/sh
case " $* " in *" --version "*) echo 2025.12.01; exit 0;; esac
case " $* " in *" -J "*) echo '{"title": "Two streams", "duration": 10, "formats": [{"format_id": "v", "ext": "mp4", "height": 720, "vcodec": "avc1", "acodec": "none", "filesize": 60000}, {"format_id": "a", "ext": "m4a", "vcodec": "none", "acodec": "mp4a", "filesize": 40000}]}'; exit 0;; esac
while [ $# -gt 0 ]; do [ "$1" = -o ] && out="$2"; shift; done
file=$(printf '%s' "$out" | sed 's/%(ext)s/mp4/')
if [ ! -e "$file.first" ]; then
  : > "$file.first"
  echo 'TOVP 30000 60000 NA 1000'; echo 'TOVP 60000 60000 NA 1000'
  echo 'TOVP 20000 40000 NA 1000'
  exec sleep 60
fi
echo 'TOVP 60000 60000 NA NA'
sleep 1
echo 'TOVP 30000 40000 NA 1000'; echo 'TOVP 40000 40000 NA 1000'
head -c 100000 /dev/zero > "$file"
echo "TOVF $file"
)");
    // The script is run as a program, so it needs the execute permission.
    fs::permissions(ytdlp, fs::perms::owner_all);
    tools::Programs programs;
    // The version is the same one the script prints for --version.
    programs.ytdlp = tools::Installed{"2025.12.01", ytdlp};
    ASSERT_TRUE(tools::write_programs_file(dir_ / "data" / "tools", programs));
    app_ = make();
  }
  void TearDown() override {
    if (app_)
      stop_all(*app_, 30s);
    // The application goes first, while the variable still points at this test's data folder; only
    // then does the guard let go of it.
    app_.reset();
    data_.reset();
    test::AppTest::TearDown();
  }
  template <class Done, class Each = decltype([](const model::Item&) {})>
  bool step_until(std::uint64_t id, Done done, Each each = {}) {
    return step_item_until(*app_, id, done, each);
  }

  std::optional<tov::test::EnvGuard> data_;
  std::unique_ptr<App> app_;
};

TEST_F(AppVideoResume, AResumedVideoKeepsTheSizeItShowedWhenStopped) {
  const fs::path dest = app_->downloads_dir / "two streams.mp4";
  model::Item item = test::plain_item(app_->next_id++);
  item.url = "https://video.example/watch?v=two";
  item.dest = dest;
  item.file_name = dest.filename().string();
  // Asks for a separate picture and sound stream, falling back to a single file, which is what
  // makes the size a sum of two parts.
  item.video = model::VideoSpec{"bv*[height=720]+ba/b[height=720]", {}};
  app_->items.push_back(item);
  const std::uint64_t id = item.id;

  start_download(*app_, id);
  // The first stream is whole at 60000 bytes and the second has 20000 of its 40000, which makes
  // 80000. The script then sleeps, so the stop falls in the middle of the second stream.
  ASSERT_TRUE(step_until(id, [](const model::Item& i) { return i.downloaded == 80000 || !i.runtime.task; }));
  ASSERT_TRUE(app_->find(id)->runtime.task) << app_->find(id)->error.value_or("");
  app_->selection.ids = {id};
  run_command(*app_, command::Stop{});
  ASSERT_TRUE(step_until(id, [](const model::Item& i) { return !i.runtime.task; }));
  ASSERT_EQ(app_->find(id)->status, model::DownloadStatus::stopped);
  const std::optional<std::uint64_t> shown = app_->find(id)->size;
  // The full size is the sum of both streams, 60000 + 40000.
  ASSERT_EQ(shown, 100000u);

  start_download(*app_, id);
  // Starts at the size shown and can only go down, so one pass with a smaller size is remembered
  // to the end. The resumed run first reports 60000 of 60000 and then pauses for a second, which
  // gives the passes time to see a drop to 60000 if there were one.
  std::uint64_t smallest = *shown;
  ASSERT_TRUE(step_until(
      id, [](const model::Item& i) { return !i.runtime.task; },
      [&](const model::Item& i) {
        // A pass on which the item has no size is left out of the comparison.
        if (i.size)
          smallest = std::min(smallest, *i.size);
      }));
  const model::Item* done = app_->find(id);
  ASSERT_EQ(done->status, model::DownloadStatus::complete) << done->error.value_or("");
  EXPECT_EQ(smallest, *shown) << "the size fell while the download resumed";
  EXPECT_EQ(done->size, 100000u);
  EXPECT_EQ(fs::file_size(dest), 100000u);
}

} // namespace
} // namespace tov::app
