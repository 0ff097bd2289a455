// What the finished video, list and gallery windows add to the download
// list: the items with their video or gallery part, free names in their
// folders, the selection, the queue or the start; and one chosen video run
// to its end by the real yt-dlp against a small video site on 127.0.0.1.

#include "app/core/video/video_results.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/app/logic_step.hpp"
#include "app/core/requests/show_window.hpp"
#include "app/core/video/video_windows.hpp"
#include "app_support.hpp"
#include "support/latch.hpp"
#include "support/media_site.hpp"
#include "support/temp_dir.hpp"
#include "tools/gallery.hpp"
#include "tools/helper_path.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tov::test::write_file;

// Runs the finishing functions of the video, list and gallery windows against a real App and
// checks the items they leave in its list, first queue and selection. Dialogs are filled from
// sample data, so these cases need neither network nor helper programs. The derived fixture
// further down adds a runtime, an engine and a local site for a true download, and drives the App
// by calling its logic step in a loop.
class VideoResults : public test::AppTest {
protected:
  void SetUp() override {
    test::AppTest::SetUp();
    app_ = make();
    app_->settings.queue_panel_later = false; // "Later" goes to the first queue, without asking
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // The App goes before the base fixture cleans up what the App was made from.
    app_.reset();
    test::AppTest::TearDown();
  }

  // The result of find is used unchecked, so each id must still be in the list.
  std::vector<std::string> names_of(const std::vector<std::uint64_t>& ids) const {
    std::vector<std::string> names;
    for (std::uint64_t id : ids)
      names.push_back(app_->find(id)->dest.filename().string());
    return names;
  }
  const std::vector<std::uint64_t>& first_queue() const { return app_->queues.front().items; }

  // Built from the base fixture's dir_, which is constructed before this member; the folder itself
  // is created in SetUp.
  fs::path folder_ = dir_ / "videos";
  std::unique_ptr<App> app_;
};

TEST_F(VideoResults, NamesAreFreeInTheirFolderAndAmongTheList) {
  // No Taken.mp4 exists, yet the stem is taken because this file's name begins with it. "Taken"
  // therefore becomes "Taken (1).mp4", and "taken", compared without regard to case, has to move
  // on to "taken (2).mp4".
  write_file(folder_ / "Taken.f137.mp4", "a partial file of another tool");
  // An empty file occupies its name like any other.
  write_file(folder_ / "On disk.mp4", "");
  struct Case {
    const char* name;
    std::vector<std::string> titles;
    std::vector<std::string> names;
  } cases[] = {
      {"the same title thrice", {"Same", "Same", "Same"}, {"Same.mp4", "Same (1).mp4", "Same (2).mp4"}},
      {"a stem another file begins with", {"Taken", "taken"}, {"Taken (1).mp4", "taken (2).mp4"}},
      {"a file of that name", {"On disk"}, {"On disk (1).mp4"}},
      {"characters no file name may hold", {"a/b: c?"}, {"a_b_ c_.mp4"}},
      // Letter case is compared beyond ASCII too.
      {"letters beyond ASCII", {"Été", "ÉTÉ"}, {"Été.mp4", "ÉTÉ (1).mp4"}},
  };
  // Each case works in its own folder with copies of the two files, so names given out in one case
  // cannot push the next case to a higher number.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    videodlg::ListVideos videos;
    videos.folder = folder_ / c.name;
    fs::create_directories(videos.folder);
    // folder_ also holds the case folders made so far, so only regular files are copied.
    for (const auto& file : fs::directory_iterator(folder_))
      if (file.is_regular_file())
        fs::copy_file(file.path(), videos.folder / file.path().filename());
    videos.container = "mp4";
    videos.selector = "b[height<=1080]";
    videos.start_now = false;
    // The address is numbered by the current size of the list (0, 1, 2), so entries with equal
    // titles still have different addresses.
    for (const std::string& title : c.titles)
      videos.entries.push_back(
          {url::Url::parse("https://v.example/" + std::to_string(videos.entries.size())).value(), title});
    auto ids = add_list_videos(*app_, videos);
    EXPECT_EQ(names_of(ids), c.names);
    for (std::uint64_t id : ids) {
      const model::Item& item = *app_->find(id);
      ASSERT_TRUE(item.video);
      EXPECT_EQ(item.video->selector, "b[height<=1080]");
      EXPECT_TRUE(item.video->subs.langs.empty());
      EXPECT_EQ(item.category.kind, model::CategoryKind::video);
      EXPECT_EQ(item.log.front().text, "Added from a playlist (yt-dlp)");
    }
  }

  // A single video: the stem of a partial file is taken too, and a target
  // without a file name is called "video".
  videodlg::SingleVideo video{
      std::nullopt,          "18", {},           url::Url::parse("https://v.example/talk").value(),
      folder_ / "Taken.mp4", {},   std::nullopt, false};
  // The cases above saved into subfolders, so in folder_ itself "(1)" is still free.
  const std::uint64_t taken = add_single_video(*app_, video).value();
  EXPECT_EQ(app_->find(taken)->dest, folder_ / "Taken (1).mp4");
  // Joining an empty name leaves a path that ends in a separator: the folder is known but the file
  // name is empty.
  video.target = folder_ / "";
  EXPECT_EQ(app_->find(add_single_video(*app_, video).value())->dest, folder_ / "video");
}

TEST_F(VideoResults, TheFinishedVideoWindowAddsTheChosenVideo) {
  videodlg::VideoDialog dialog = first_video_window(*app_);
  const std::optional<playlistdlg::PlaylistView> no_list;
  std::optional<playlistdlg::PlaylistView> list;
  // The sample stands in for a finished lookup, and list stays empty because this is a single
  // video.
  ASSERT_TRUE(show_video_sample(dialog, list, ShowRequest{"video-subs", ""}));
  dialog.folder = (dir_ / "not yet").string();
  // Takes the first mp4 choice that has a picture; the position in the table is not fixed, so it
  // is searched for.
  for (std::size_t i = 0; i < dialog.choices.size(); ++i)
    if (!dialog.choices[i].is_audio() && dialog.choices[i].container == "mp4") {
      dialog.choice_index = i;
      break;
    }
  // The choice was changed directly in the state, so the file name has to be brought up to date
  // before it is copied for the comparison below.
  videodlg::refresh_file_name(dialog);
  dialog.subtitle_choice = 1; // all the uploader's
  dialog.embed_subtitles = true;
  dialog.finish_choice = videodlg::Finish::later;
  const std::string file_name = dialog.file_name;
  const std::string selector = dialog.choices[dialog.choice_index].selector;

  // The missing folder stops the finish before anything is added, which leaves the same dialog
  // usable for a second attempt.
  VideoFinish pending = finish_video_window(*app_, dialog, no_list);
  EXPECT_EQ(pending.outcome, VideoWindowOutcome::pending) << "the window asks to create the folder first";
  EXPECT_TRUE(app_->items.empty());

  fs::create_directories(dir_ / "not yet");
  // Nothing in the dialog has changed since the first attempt; only the folder now exists.
  VideoFinish done = finish_video_window(*app_, dialog, no_list);
  ASSERT_EQ(done.outcome, VideoWindowOutcome::single);
  ASSERT_EQ(done.added.size(), 1u);
  const model::Item& item = *app_->find(done.added[0]);
  EXPECT_EQ(item.url, "https://talks.example/talk");
  EXPECT_EQ(item.dest, dir_ / "not yet" / file_name);
  ASSERT_TRUE(item.video);
  EXPECT_EQ(item.video->selector, selector);
  // Subtitle choice 1 is stored as the language "all" without automatic ones, and the last value
  // is the embed setting made above.
  EXPECT_EQ(item.video->subs, (model::Subs{{"all"}, false, true}));
  EXPECT_EQ(item.log.front().text, "Added from a page (yt-dlp)");
  EXPECT_EQ(first_queue(), std::vector<std::uint64_t>{item.id}) << "Later queues it";
  EXPECT_FALSE(item.runtime.task);
  EXPECT_EQ(app_->selection.ids, std::vector<std::uint64_t>{item.id});
  EXPECT_EQ(app_->settings.video_subs, (model::Subs{{"all"}, false, true})) << "the choice is remembered";
  EXPECT_TRUE(app_->list_dirty);

  // A window that was not finished, or whose address no longer reads.
  videodlg::VideoDialog other = first_video_window(*app_);
  ASSERT_TRUE(show_video_sample(other, list, ShowRequest{"video-subs", ""}));
  other.folder = folder_.string();
  // The folder exists here, so the window is pending only because no finish choice was made.
  EXPECT_EQ(finish_video_window(*app_, other, no_list).outcome, VideoWindowOutcome::pending);
  // An address that cannot be read closes the window instead of leaving it pending, and the list
  // keeps its single item.
  other.address = "no address";
  other.finish_choice = videodlg::Finish::download_now;
  EXPECT_EQ(finish_video_window(*app_, other, no_list).outcome, VideoWindowOutcome::closed);
  EXPECT_EQ(app_->items.size(), 1u);
}

TEST_F(VideoResults, TheFinishedListAddsEachChosenEntryIntoTheListsFolder) {
  videodlg::VideoDialog dialog = first_video_window(*app_);
  std::optional<playlistdlg::PlaylistView> list;
  ASSERT_TRUE(show_video_sample(dialog, list, ShowRequest{"video-playlist", "+9"}));
  ASSERT_TRUE(list);
  dialog.folder = folder_.string();
  dialog.finish_choice = videodlg::Finish::later;
  // The slash must not survive into the path, or the list would land in a folder "b" inside
  // another one; it and the colon both become underscores.
  list->title = "Courses: a/b";
  VideoFinish done = finish_video_window(*app_, dialog, list);
  ASSERT_EQ(done.outcome, VideoWindowOutcome::list);
  // Without ffmpeg the table has 8 choices: the 10th is clamped to the last.
  const auto choices = playlistdlg::list_choices(false);
  EXPECT_EQ(names_of(done.added),
            (std::vector<std::string>{"Segmented downloads, explained." + choices.back().container,
                                      "Resuming a broken download." + choices.back().container,
                                      "Torrents and magnet links." + choices.back().container,
                                      "Queues and the scheduler." + choices.back().container,
                                      "Video pages and subtitles." + choices.back().container}))
      << "the unavailable entry is not chosen";
  for (std::uint64_t id : done.added) {
    const model::Item& item = *app_->find(id);
    EXPECT_EQ(item.dest.parent_path(), folder_ / "Courses_ a_b") << "a subfolder named after the list";
    EXPECT_EQ(item.video->selector, choices.back().selector);
  }
  // The item carries the address of its own entry, not that of the list.
  EXPECT_EQ(app_->find(done.added[1])->url, "https://course.example/watch/2");
  EXPECT_EQ(first_queue(), done.added);
  // All added videos are queued, but only the first becomes the selection.
  EXPECT_EQ(app_->selection.ids, std::vector<std::uint64_t>{done.added.front()});
}

TEST_F(VideoResults, TheFinishedGalleryWindowAddsOneGallery) {
  gallerydlg::GalleryDialog gallery = sample_gallery_window(*app_);
  gallery.folder = (dir_ / "pictures").string();
  // The window keeps the limit as typed text; the item must hold it as the number 25.
  gallery.limit_text = "25";
  gallery.start_now = false;
  // As with a video, a missing folder leaves the window pending and the list empty.
  GalleryFinish pending = finish_gallery_window(*app_, gallery);
  EXPECT_TRUE(pending.pending);
  EXPECT_TRUE(app_->items.empty());

  fs::create_directories(dir_ / "pictures");
  GalleryFinish done = finish_gallery_window(*app_, gallery);
  ASSERT_TRUE(done.added);
  const model::Item& item = *app_->find(*done.added);
  EXPECT_EQ(item.url, "https://commons.wikimedia.org/wiki/Category:Lighthouses_in_Portugal");
  // The target is a folder named from the address. The expected name comes from the same helper,
  // so this checks where the folder goes, not how its name is formed.
  EXPECT_EQ(item.dest, dir_ / "pictures" /
                           tools::gallery::default_folder_name(
                               "https://commons.wikimedia.org/wiki/Category:Lighthouses_in_Portugal"));
  ASSERT_TRUE(item.gallery);
  EXPECT_EQ(item.gallery->limit, 25u);
  EXPECT_FALSE(item.video);
  EXPECT_EQ(item.log.front().text, "Added from a gallery (gallery-dl)");
  EXPECT_EQ(first_queue(), std::vector<std::uint64_t>{item.id});
}

// The real yt-dlp: a page with an HTML5 video, looked up, chosen with
// "Download Now" and downloaded to its free name; the same page a second
// time gets the next free name.
class VideoResultsRun : public VideoResults {
protected:
  // One site serves the whole suite. The raw pointer owns it until TearDownTestSuite deletes it,
  // and it is null when the site could not start.
  static void SetUpTestSuite() { site_ = tov::test::MediaSite::start().release(); }
  static void TearDownTestSuite() {
    delete site_;
    site_ = nullptr;
  }
  void SetUp() override {
    VideoResults::SetUp();
    // Skipping returns before the runtime exists, but TearDown still runs, which is why it tests
    // runtime_ before stopping it.
    if (!site_ || !tools::find_helper(tools::Helper::ytdlp))
      GTEST_SKIP() << "needs nginx, ffmpeg and yt-dlp (scripts/setup)";
    runtime_ = std::move(Runtime::create().value());
    engine_ = download::EngineContext::create(*runtime_).value();
    app_->engine = engine_;
  }
  // The order matters: the App holds a reference to the engine, and the engine was created on the
  // runtime, so they are released in that order before the runtime stops. The base TearDown resets
  // app_ again, which does nothing on an empty pointer.
  void TearDown() override {
    app_.reset();
    engine_.reset();
    if (runtime_)
      runtime_->stop();
    VideoResults::TearDown();
  }
  template <class Done> bool step_until(Done done) {
    // Each poll runs one logic step on the test's own thread before asking; without it the App
    // would not move on while the test waits.
    return tov::test::wait_until(
        [&] {
          app_logic_step(*app_);
          return done();
        },
        120s);
  }

  static inline tov::test::MediaSite* site_ = nullptr;
  std::unique_ptr<Runtime> runtime_;
  download::EngineContextRef engine_;
};

TEST_F(VideoResultsRun, ADownloadNowVideoRunsToItsFreeName) {
  std::vector<fs::path> saved;
  // Both rounds share one App and one folder, so the first round's item and file still hold the
  // name when the second asks for it.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ipc::Envelope request;
    request.video_page = site_->url("/page.html");
    videodlg::VideoDialog dialog = first_video_window(*app_, &request);
    std::optional<playlistdlg::PlaylistView> list;
    // An error ends the wait as well, so a failed lookup is reported with its text by the next
    // check instead of running into the time limit.
    ASSERT_TRUE(step_until([&] {
      (void)take_video_answers(*app_, dialog, list);
      return dialog.info.has_value() || dialog.error_text;
    })) << "the window looked the page up by itself";
    ASSERT_TRUE(dialog.info) << *dialog.error_text;
    dialog.folder = folder_.string();
    dialog.finish_choice = videodlg::Finish::download_now;
    VideoFinish done = finish_video_window(*app_, dialog, list);
    ASSERT_EQ(done.outcome, VideoWindowOutcome::single);
    const std::uint64_t id = done.added.at(0);
    ASSERT_TRUE(app_->find(id)->runtime.task) << "Download Now starts it";
    // The task goes away when the run ends, whatever its result, so the status is checked
    // separately afterwards. The item is looked up anew on each poll rather than held across logic
    // steps.
    ASSERT_TRUE(step_until([&] { return !app_->find(id)->runtime.task; }));
    const model::Item& item = *app_->find(id);
    ASSERT_EQ(item.status, model::DownloadStatus::complete) << item.error.value_or("");
    ASSERT_TRUE(fs::exists(item.dest)) << item.dest;
    EXPECT_GT(fs::file_size(item.dest), 0u);
    saved.push_back(item.dest);
  }
  EXPECT_EQ(saved[1].parent_path(), saved[0].parent_path());
  // The page decides the title, so the second stem is compared with the first: a first file "X"
  // requires "X (1)".
  EXPECT_EQ(saved[1].stem().string(), saved[0].stem().string() + " (1)");
}

} // namespace
} // namespace tov::app
