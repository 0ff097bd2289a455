// video-info, video-get, playlist-info, playlist-get and gallery-get with the real
// yt-dlp, gallery-dl and ffmpeg against a video site on 127.0.0.1.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <sstream>

#include "cli/console.hpp"
#include "cli/video_commands.hpp"
#include "support/media_site.hpp"
#include "support/temp_dir.hpp"
#include "tools/helper_path.hpp"

namespace tov::cli {
namespace {

// Runs console commands against a local media site and checks their exit codes, printed lines and
// saved files. With --json the output is one JSON object a line, which the function here splits
// and parses, so a line that is not JSON throws and fails the test. The fixture starts the site
// once for its whole suite and gives each test a fresh folder to work in. The two VideoNames tests
// at the end need neither site nor helpers and call the naming and range functions directly.
std::vector<nlohmann::json> json_lines(const std::string& text) {
  std::vector<nlohmann::json> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty())
      out.push_back(nlohmann::json::parse(line));
  return out;
}

class VideoCommands : public testing::Test {
protected:
  // The static raw pointer takes over ownership from start(), so the site outlives the single
  // tests; TearDownTestSuite must delete it.
  static void SetUpTestSuite() { site_ = test::MediaSite::start().release(); }
  static void TearDownTestSuite() {
    delete site_;
    site_ = nullptr;
  }
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the bodies may use site_ without
    // checking it for null.
    if (!site_ || !tools::find_helper(tools::Helper::ytdlp) || !tools::find_helper(tools::Helper::gallery_dl))
      GTEST_SKIP() << "needs nginx, ffmpeg, yt-dlp and gallery-dl (scripts/setup)";
  }
  // The working folder is the test's own temporary one, so a command run without -o would save
  // there and not where the tests were started.
  test::ProgramOptions in_folder() const {
    test::ProgramOptions options;
    options.folder = dir_.path();
    return options;
  }

  static inline test::MediaSite* site_ = nullptr;
  test::TempDir dir_;
};

TEST_F(VideoCommands, VideoInfoOfAPageADirectFileAndAList) {
  Console page({"video-info", site_->url("/page.html")}, in_folder());
  ASSERT_EQ(page.wait(), 0) << page.err();
  EXPECT_TRUE(page.out().starts_with("Test clip page")) << page.out();
  EXPECT_NE(page.out().find("    -f \"mp3:320\"\n"), std::string::npos) << page.out();

  Console direct({"--json", "video-info", site_->url("/clip.mp4")}, in_folder());
  ASSERT_EQ(direct.wait(), 0) << direct.err();
  auto lines = json_lines(direct.out());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["title"], "clip");
  ASSERT_FALSE(lines[0]["choices"].empty()) << direct.out();
  EXPECT_EQ(lines[0]["choices"][0]["label"], "MP4");
  EXPECT_TRUE(lines[0]["subtitles"].is_array());

  // To video-info a list is an answer and no error: it exits with 0 and tells the title and the
  // number of videos. video-get refuses the same address.
  Console list({"video-info", site_->url("/list.html")}, in_folder());
  ASSERT_EQ(list.wait(), 0) << list.err();
  EXPECT_EQ(list.out(), "Two clips: a list of videos, 2 videos; see playlist-info\n");
  Console list_json({"--json", "video-info", site_->url("/list.html")}, in_folder());
  ASSERT_EQ(list_json.wait(), 0);
  EXPECT_EQ(list_json.out(), "{\"list\":\"Two clips\",\"total\":2}\n");
}

TEST_F(VideoCommands, VideoGetTwiceTakesTheFreeName) {
  struct Case {
    const char* path;
    const char* first;
    const char* second;
  };
  // The first (1) of the page's file belongs to its title, as the folder is still empty at the
  // first run. The second run therefore appends a number of its own and does not count up to (2).
  const Case cases[] = {{"/clip.mp4", "clip.mp4", "clip (1).mp4"},
                        {"/page.html", "Test clip page (1).mp4", "Test clip page (1) (1).mp4"}};
  for (const Case& c : cases) {
    // Each case has its own folder, and its two runs share it, so only the second run meets a
    // taken name.
    test::TempDir out;
    for (const char* expected : {c.first, c.second}) {
      Console get({"--json", "video-get", site_->url(c.path), "-o", out.path().string()}, in_folder());
      ASSERT_EQ(get.wait(), 0) << get.err();
      auto lines = json_lines(get.out());
      ASSERT_FALSE(lines.empty());
      const auto& done = lines.back();
      EXPECT_EQ(done["event"], "done");
      EXPECT_EQ(done["path"], (out / expected).string());
      EXPECT_EQ(std::filesystem::file_size(out / expected), site_->clip_size());
      EXPECT_TRUE(done["subtitle_problems"].empty());
      // Every line before the last must be a progress report; there may be none. Writing i + 1 <
      // size avoids subtracting from an unsigned size.
      for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i]["event"], "progress");
    }
  }
}

// A folder whose name is not UTF-8 cannot be told in JSON: the command says
// so and fails, and keeps what it saved, for each command that saves videos.
TEST_F(VideoCommands, ASavedPathThatIsNotUtf8IsRefusedInJson) {
  // The literal is split because a hex escape takes in every hex digit that follows: unsplit, the
  // d of "dir" would become part of \xFF.
  const std::filesystem::path folder = dir_.path() / std::string("bad\xFF"
                                                                 "dir");
  std::filesystem::create_directories(folder);
  struct Case {
    std::vector<std::string> arguments;
  };
  const Case cases[] = {{{"--json", "video-get", site_->url("/clip.mp4"), "-o", folder.string()}},
                        {{"--json", "playlist-get", site_->url("/list.html"), "-o", folder.string()}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    Console run(c.arguments, in_folder());
    EXPECT_EQ(run.wait(), 1) << run.out();
    auto lines = json_lines(run.out());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["error"], "path contains invalid UTF-8 characters") << run.out();
    // The closing error line has no event key, so value() supplies an empty text for it. A done
    // line would claim success for a path that could not be told.
    for (const auto& line : lines)
      EXPECT_NE(line.value("event", ""), "done") << line.dump();
  }
  EXPECT_FALSE(std::filesystem::is_empty(folder)) << "the saved video stays";
}

TEST_F(VideoCommands, VideoGetRefusesAListAndReportsAMissingPage) {
  // The refusal names the list's title, so the address was read before it was refused.
  Console list({"video-get", site_->url("/list.html"), "-o", dir_.path().string()}, in_folder());
  EXPECT_EQ(list.wait(), 1);
  EXPECT_NE(list.err().find("yt-dlp failed: the address is a list of videos (Two clips)"), std::string::npos)
      << list.err();
  Console missing({"video-get", site_->url("/gone.mp4"), "-o", dir_.path().string()}, in_folder());
  EXPECT_EQ(missing.wait(), 1);
  EXPECT_NE(missing.err().find("404"), std::string::npos) << missing.err();
}

TEST_F(VideoCommands, AMissingAdapterOrABrokenAddressStartsNoHelper) {
  Console adapter({"video-get", site_->url("/clip.mp4"), "--adapter", "nosuch0", "-o", dir_.path().string()},
                  in_folder());
  EXPECT_EQ(adapter.wait(), 1);
  EXPECT_NE(adapter.err().find("the network adapter nosuch0 is not connected"), std::string::npos)
      << adapter.err();
  // Appending a line break makes the address unfit as a helper's argument, and the command fails
  // with that reason.
  Console broken({"video-info", site_->url("/clip.mp4") + "\nx"}, in_folder());
  EXPECT_EQ(broken.wait(), 1);
  EXPECT_NE(broken.err().find("an argument contains a line break or NUL"), std::string::npos) << broken.err();
  EXPECT_EQ(site_->log().find("nosuch"), std::string::npos);
}

TEST_F(VideoCommands, PlaylistInfoListsTheEntries) {
  Console text({"playlist-info", site_->url("/list.html")}, in_folder());
  // The entries go to standard output and the closing count to standard error, so piping the
  // output passes on the entries alone.
  ASSERT_EQ(text.wait(), 0) << text.err();
  EXPECT_NE(text.out().find("     1     --:--  Two clips (1)  "), std::string::npos) << text.out();
  EXPECT_NE(text.out().find("     2     --:--  Two clips (2)  "), std::string::npos) << text.out();
  EXPECT_NE(text.err().find("Two clips: 2 listed of 2\n"), std::string::npos) << text.err();

  // A count of 0 still lists the entry that --from names, as last_entry does in the last test: the
  // second entry comes, then the summary line with listed 1.
  Console one({"--json", "playlist-info", site_->url("/list.html"), "--from", "2", "--count", "0"},
              in_folder());
  ASSERT_EQ(one.wait(), 0) << one.err();
  auto lines = json_lines(one.out());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["index"], 2);
  EXPECT_EQ(lines[0]["unavailable"], false);
  // An unknown duration is null in JSON, where the text form prints --:--.
  EXPECT_TRUE(lines[0]["duration"].is_null());
  EXPECT_EQ(lines[1]["listed"], 1);
  EXPECT_EQ(lines[1]["capped"], false);
}

TEST_F(VideoCommands, PlaylistGetSavesEachEntryIntoTheListsFolderAndCountsFailures) {
  Console all({"playlist-get", site_->url("/two.xml"), "-o", dir_.path().string()}, in_folder());
  ASSERT_EQ(all.wait(), 0) << all.err();
  // The entries go into a folder named after the list, made under the -o folder.
  const auto list = dir_.path() / "Two clips";
  EXPECT_EQ(all.out(), "[1/2] saved " + (list / "First clip.mp4").string() + "\n[2/2] saved " +
                           (list / "Second clip.mp4").string() + "\n");
  EXPECT_EQ(std::filesystem::file_size(list / "First clip.mp4"), site_->clip_size());
  EXPECT_EQ(std::filesystem::file_size(list / "Second clip.mp4"), site_->clip_size());

  Console some({"--json", "playlist-get", site_->url("/one-gone.xml"), "-o", dir_.path().string()},
               in_folder());
  // One failed entry makes the whole command exit with 1, although the first video was saved. The
  // lines come in list order, done and then failed, followed by the count of failures as an error.
  EXPECT_EQ(some.wait(), 1);
  auto lines = json_lines(some.out());
  ASSERT_EQ(lines.size(), 3u) << some.out();
  EXPECT_EQ(lines[2], nlohmann::json::parse(R"({"error":"1 of 2 videos failed"})"));
  EXPECT_EQ(lines[0]["event"], "done");
  EXPECT_EQ(lines[0]["index"], 1);
  EXPECT_EQ(lines[0]["path"], (dir_.path() / "One gone" / "First clip.mp4").string());
  EXPECT_EQ(lines[1]["event"], "failed");
  EXPECT_EQ(lines[1]["index"], 2);
  const std::string error = lines[1]["error"];
  EXPECT_TRUE(error.starts_with("Failed(\"yt-dlp failed: ")) << error;
  EXPECT_NE(error.find("404"), std::string::npos) << error;
  // The failed entry must leave no file under its final name.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "One gone" / "Gone clip.mp4"));
}

// A page with two <video> elements: yt-dlp gives both entries the page's own
// address as their page, and no height for either file.
TEST_F(VideoCommands, APageOfTwoVideosListsAndSavesEachInEveryQuality) {
  Console info({"--json", "playlist-info", site_->url("/pair.html")}, in_folder());
  ASSERT_EQ(info.wait(), 0) << info.err();
  auto listed = json_lines(info.out());
  ASSERT_EQ(listed.size(), 3u) << info.out();
  // The entries are told by the files' own addresses, because their shared page address could not
  // tell one video from the other.
  EXPECT_EQ(listed[0]["url"], site_->url("/clip.mp4"));
  EXPECT_EQ(listed[1]["url"], site_->url("/other.mp4"));

  // yt-dlp's height filters pass over a format whose height is unknown, and the third quality has
  // no unfiltered choice after a slash. Both videos must still be saved with each of the four.
  const char* qualities[] = {"bv*+ba/b", "bv*[height<=720]+ba/b[height<=720]", "b[height<=480]",
                             "bv*[height<720]+ba/b"};
  for (const char* quality : qualities) {
    test::TempDir out;
    Console get(
        {"--json", "playlist-get", site_->url("/pair.html"), "-f", quality, "-o", out.path().string()},
        in_folder());
    EXPECT_EQ(get.wait(), 0) << quality << "\n" << get.out() << get.err();
    auto lines = json_lines(get.out());
    ASSERT_EQ(lines.size(), 2u) << quality << "\n" << get.out();
    // The two clips are told apart by size, in list order, so one video saved twice would show as
    // a wrong size.
    const std::uint64_t sizes[] = {site_->clip_size(), site_->other_size()};
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(lines[i]["event"], "done") << quality << "\n" << get.out();
      // The failed expectation above does not stop the loop, and get<std::string>() throws on a
      // value that is not a string. Moving on lets the other entry still be checked.
      if (!lines[i]["path"].is_string())
        continue;
      const std::filesystem::path saved = lines[i]["path"].get<std::string>();
      EXPECT_EQ(saved.parent_path(), out.path() / "A pair") << quality;
      EXPECT_EQ(std::filesystem::file_size(saved), sizes[i]) << quality << " " << saved;
    }
  }
}

TEST_F(VideoCommands, GalleryGetSavesIntoTheGallerysFolder) {
  Console get({"--json", "gallery-get", site_->url("/pic.png"), "-o", dir_.path().string()}, in_folder());
  ASSERT_EQ(get.wait(), 0) << get.err();
  auto lines = json_lines(get.out());
  ASSERT_EQ(lines.size(), 1u);
  std::filesystem::path folder = lines[0]["folder"].get<std::string>();
  EXPECT_EQ(folder.filename(), "127.0.0.1 - pic.png");
  EXPECT_GT(lines[0]["bytes"].get<std::uint64_t>(), 0u);
  // The summary goes to standard error even with --json, leaving the single record alone on
  // standard output.
  EXPECT_NE(get.err().find("gallery-dl saved 1 files (0 already there)"), std::string::npos) << get.err();

  Console page({"gallery-get", site_->url("/page.html"), "-o", dir_.path().string()}, in_folder());
  EXPECT_EQ(page.wait(), 1);
  EXPECT_NE(page.err().find("gallery-dl can't read this address"), std::string::npos) << page.err();
}

// An own gallery-dl older than 1.20.0 is passed over and named: without
// another copy the command fails; with TOV's own copy or Debian's on PATH it
// goes on with that one, and says which one runs.
TEST_F(VideoCommands, GalleryGetTellsOfATooOldOwnGalleryDl) {
  test::TempDir data;
  const auto own = data / "old-gallery-dl";
  // This program prints nothing and exits with 1, so the 1.19.0 in the notice can only come from
  // the record written below.
  test::write_file(own, "#!/bin/sh\nexit 1\n");
  std::filesystem::permissions(own, std::filesystem::perms::owner_all);
  std::filesystem::create_directories(data / "tools");
  test::write_file(data / "tools" / "programs.json",
                   R"({"gallery-dl": {"version": "1.19.0", "exe": ")" + own.string() + R"("}})");
  const std::string notice =
      "your gallery-dl 1.19.0 (" + own.string() + ") is too old: TOV needs 1.20.0 or newer";
  test::ProgramOptions options = in_folder();
  // PATH holds only the tools folder, which has no gallery-dl in it yet, so the system's copy
  // can't be found and the command has nothing to fall back on.
  options.env = {{"TOV_DATA_DIR", data.path().string()}, {"PATH", (data / "tools").string()}};
  Console alone({"gallery-get", site_->url("/pic.png"), "-o", dir_.path().string()}, options);
  EXPECT_EQ(alone.wait(), 1);
  EXPECT_NE(alone.err().find(notice + "; run install-gallery-dl for TOV's own copy"), std::string::npos)
      << alone.err();

  // This looks on the test's own PATH, not on the narrowed one given to the console above.
  const auto debians = tools::program_on_path("gallery-dl");
  ASSERT_TRUE(debians) << "Debian's gallery-dl is not on PATH";
  struct Case {
    const char* label;
    bool own_copy; // TOV's own copy recorded beside the too-old program
    std::string told;
    std::string not_told;
  } cases[] = {
      {"the system's", false, notice + ": using the system's gallery-dl ", "TOV's own copy"},
      {"TOV's own", true, notice + ": using TOV's own copy, 1.26.0\n", "the system's"},
  };
  // The notice must name the copy that runs and must not mention the other one, so each row checks
  // one text as present and one as absent.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto record = data / "tools" / "gallery-dl" / "current.json";
    // Removing the record first keeps the rows independent of their order; remove() raises no
    // error when the file is not there.
    std::filesystem::remove(record);
    if (c.own_copy) {
      std::filesystem::create_directories(record.parent_path());
      // The record claims 1.26.0 while its exe is the system's program. A real download can thus
      // run without installing a second copy, and the notice shows the recorded version.
      test::write_file(record, R"({"version": "1.26.0", "exe": ")" + debians->string() + R"("})");
    }
    // Assigning replaces the whole list, so the narrowed PATH of the first run is gone and the
    // system's copy can be found again.
    options.env = {{"TOV_DATA_DIR", data.path().string()}};
    Console get({"gallery-get", site_->url("/pic.png"), "-o", dir_.path().string()}, options);
    ASSERT_EQ(get.wait(), 0) << get.err();
    EXPECT_NE(get.err().find(c.told), std::string::npos) << get.err();
    EXPECT_EQ(get.err().find(c.not_told), std::string::npos) << get.err();
    EXPECT_NE(get.out().find("saved into "), std::string::npos) << get.out();
  }
}

TEST(VideoNames, FreeNameSkipsEveryFileOfTheSameStem) {
  test::TempDir dir;
  EXPECT_EQ(free_video_path(dir.path(), "Title.mp4"), dir / "Title.mp4");
  test::write_file(dir / "title.webm", "x");
  EXPECT_EQ(free_video_path(dir.path(), "Title.mp4"), dir / "Title (1).mp4");
  test::write_file(dir / "Title (1)", "x");
  EXPECT_EQ(free_video_path(dir.path(), "Title.mp4"), dir / "Title (2).mp4");
  EXPECT_EQ(free_video_path(dir.path(), ".hidden"), dir / ".hidden");
  // Letters beyond ASCII are compared in lower case too.
  test::write_file(dir / "\u00e9T\u00c9.en.srt", "x");
  // Case is ignored only in the comparison; the name given back keeps the letters as they were
  // asked for.
  EXPECT_EQ(free_video_path(dir.path(), "\u00c9t\u00e9.mp4"), dir / "\u00c9t\u00e9 (1).mp4");
}

// The last entry is first + count - 1, so 5 and 3 give 7, and a count of 0 gives the first entry
// itself. Near the top of 64 bits the sum would wrap round: 2 and the largest number would come to
// 0. The result must stay at the largest number instead.
TEST(VideoNames, ListingRangesNearTheLargestNumber) {
  constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(last_entry(5, 0), 5u);
  EXPECT_EQ(last_entry(5, 3), 7u);
  EXPECT_EQ(last_entry(most - 1, 10), most);
  EXPECT_EQ(last_entry(2, most), most);
}

} // namespace
} // namespace tov::cli
