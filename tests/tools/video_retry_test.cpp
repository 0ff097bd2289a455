// The video download's attempts against a scripted yt-dlp that looks the
// page up and then fails its download with a chosen error: which error
// leads to which next attempt, with which message, and when the run gives
// up. (No real yt-dlp fails this way on a local page on demand.)

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <optional>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"
#include "tools/video_info.hpp"
#include "tools/video_run.hpp"

namespace tov::tools::video {
namespace {

using namespace std::chrono_literals;

// A yt-dlp stand-in: "-J" prints a small video record; anything else logs
// its arguments and fails with `error` (no single quotes in it).
std::filesystem::path scripted_ytdlp(const std::filesystem::path& dir, const std::string& error) {
  std::filesystem::path script = dir / "yt-dlp";
  std::ofstream out(script);
  // A call with "-J" exits inside the loop, so it never reaches the log. Every other call is
  // logged, the version question included, and ends with status 1.
  out << "#!/bin/sh\n"
      << "for a in \"$@\"; do if [ \"$a\" = \"-J\" ]; then\n"
      << "  echo '{\"id\": \"x\", \"title\": \"t\", \"formats\": [{\"format_id\": \"22\", \"url\": "
         "\"http://127.0.0.1:9/v.mp4\", \"ext\": \"mp4\", \"height\": 720}]}'\n"
      << "  exit 0\nfi; done\n"
      << "echo \"$@\" >> '" << (dir / "downloads.log").string() << "'\n"
      << "echo 'ERROR: " << error << "' >&2\nexit 1\n";
  // Closing flushes the script and gives up the write handle; Linux refuses to execute a file that
  // is still open for writing.
  out.close();
  ::chmod(script.c_str(), 0755);
  return script;
}

// The run's progress once its thread has ended.
ToolProgress run_to_end(const VideoRun& run) {
  // The wait is bounded, so a hung run shows up as a failed expectation here instead of blocking
  // the test program.
  EXPECT_TRUE(run.wait_ended(60s)) << "the run did not end";
  ToolProgress p = run.progress();
  EXPECT_FALSE(p.running()) << "an ended run still counts as running";
  return p;
}

// Keeps the texts in order and drops what is paired with them, so that a case can list its
// messages literally.
std::vector<std::string> texts(const ToolProgress& p) {
  std::vector<std::string> out;
  for (const auto& [when, text] : p.messages)
    out.push_back(text);
  return out;
}

// The scripted download fails the same way each time, so every case ends in ToolFailed. What tells
// the cases apart is the number of downloads, the messages between them and the selector of the
// second one. A count of 2 also shows that a remedy is used once and not repeated when it fails
// again.
TEST(VideoAttempts, ErrorsDecideTheNextAttempt) {
  const std::string fallback_message = "The chosen quality isn't offered by the servers this computer can "
                                       "reach; downloading the nearest quality "
                                       "below it";
  const std::string unknown_message =
      "No format of the chosen quality is offered; trying the formats whose height isn't known";
  const std::string host = "rr3---sn-abcd.googlevideo.com";
  struct Case {
    const char* name;
    std::string error;
    std::string selector;
    std::vector<std::string> messages;
    int downloads;         // download processes run
    std::string retried{}; // the selector of the second download, when there is one
  };
  // An exact "height=720" is loosened to "height<=720" with a catch-all "/bv*+ba/bv*" behind it. A
  // limit such as "height<=720" becomes "height<=?720" instead, where yt-dlp's "?" also admits
  // formats whose height is unknown. "height>=?480" already has the "?", and "18" names no height,
  // so both stop after one download without a message.
  const Case cases[] = {
      {"an unavailable quality falls back once",
       "Requested format is not available",
       "bv*[height=720]+ba/b[height=720]",
       {fallback_message},
       2,
       "bv*[height<=720]+ba/b[height<=720]/bv*+ba/bv*"},
      {"a height limit lets in formats of unknown height once",
       "Requested format is not available",
       "bv*[height<=720]+ba/b[height<720]",
       {unknown_message},
       2,
       "bv*[height<=?720]+ba/b[height<?720]"},
      {"a limit that already lets them in has nothing to widen",
       "Requested format is not available",
       "b[height>=?480]",
       {},
       1},
      {"without a height there is nothing to fall back to", "Requested format is not available", "18", {}, 1},
      {"an unreachable media server is left out once",
       "unable to download: Failed to resolve " + host,
       "18",
       {fmt::format("The server {} couldn't be reached; looking the page up again without it", host)},
       2},
      {"any other error ends the run", "HTTP Error 403: Forbidden", "18", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case starts its downloads.log empty; the script only appends to it.
    tov::test::TempDir dir;
    VideoRequest request;
    request.ytdlp = scripted_ytdlp(dir.path(), c.error);
    // The script never opens this address, so nothing has to listen there.
    request.address = "http://127.0.0.1:9/page.html";
    request.choice = c.selector;
    request.folder = dir.path();
    request.stem = "video";
    auto run = download_video(request);
    ASSERT_TRUE(run) << run.error().message();
    ToolProgress end = run_to_end(*run);
    ASSERT_TRUE(std::holds_alternative<ToolFailed>(end.state));
    // The run's last text must still carry yt-dlp's own error, also after a second attempt.
    EXPECT_NE(std::get<ToolFailed>(end.state).text.find(c.error), std::string::npos)
        << std::get<ToolFailed>(end.state).text;
    EXPECT_EQ(texts(end), c.messages);
    std::ifstream log(dir.path() / "downloads.log");
    std::vector<std::string> lines;
    // The script's echo writes one line per call, in call order, so lines[0] is the first download
    // and lines[1] the second.
    for (std::string line; std::getline(log, line);)
      if (line.find("--load-info-json") != std::string::npos) // not the version question
        lines.push_back(line);
    EXPECT_EQ(static_cast<int>(lines.size()), c.downloads) << fmt::format("{}", fmt::join(lines, "\n"));
    // The count above is checked without ending the test, so the size is tested again before
    // lines[1] is read. The unreachable-server case has two downloads but leaves `retried` empty,
    // and its second selector is not compared.
    if (!c.retried.empty() && lines.size() == 2) {
      // The space after the selector makes the match end where the argument ends; without it, a
      // retry with further alternatives appended would pass too.
      EXPECT_NE(lines[1].find("-f " + c.retried + " "), std::string::npos) << lines[1];
    }
  }
}

// A yt-dlp stand-in for look-ups: with a cookie file it fails with
// `with_cookies`; without one it prints a video record. Every look-up's
// arguments are logged.
std::filesystem::path cookie_failing_ytdlp(const std::filesystem::path& dir,
                                           const std::string& with_cookies) {
  std::filesystem::path script = dir / "yt-dlp";
  std::ofstream out(script);
  // The spaces around $* let " -J " match as a whole argument, even first or last. Calls without
  // it exit before they are logged, so lookups.log counts look-ups alone. The loop compares whole
  // arguments as well: "--no-cookies-from-browser" does not count as "--cookies".
  out << "#!/bin/sh\n"
      << "case \" $* \" in *\" -J \"*) echo \"$@\" >> '" << (dir / "lookups.log").string()
      << "' ;; *) exit 1 ;; esac\n"
      << "for a in \"$@\"; do if [ \"$a\" = \"--cookies\" ]; then echo 'ERROR: " << with_cookies
      << "' >&2; exit 1; fi; done\n"
      << "echo '{\"title\": \"t\", \"formats\": [{\"format_id\": \"18\", \"ext\": \"mp4\"}]}'\n";
  // The script must be closed before it is run: an unflushed or still writable file could not be
  // executed properly.
  out.close();
  ::chmod(script.c_str(), 0755);
  return script;
}

// A look-up that failed over the cookies it was given is tried once more
// without them; any other failure is not.
TEST(VideoLookupRetry, ACookieProblemIsLookedUpAgainWithoutCookies) {
  struct Case {
    const char* name;
    std::string error;
    bool found;
    std::size_t lookups;
  } cases[] = {
      {"a cookie problem", "could not decrypt the cookie database", true, 2},
      {"another failure", "HTTP Error 403: Forbidden", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tov::test::TempDir dir;
    BrowserContext context;
    // This header is the only thing set in the context, and it is what must make the first look-up
    // pass "--cookies".
    context.cookie_header = "sid=1";
    VideoLookup lookup =
        video_info(cookie_failing_ytdlp(dir.path(), c.error), "http://127.0.0.1:9/w", context);
    std::ifstream log(dir.path() / "lookups.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
      lines.push_back(line);
    // Fatal, because the lines are indexed below: lines[0] in both cases and lines[1] in the one
    // that expects two look-ups.
    ASSERT_EQ(lines.size(), c.lookups) << fmt::format("{}", fmt::join(lines, "\n"));
    // The space after the option keeps "--cookies-from-browser" from matching.
    EXPECT_NE(lines[0].find("--cookies "), std::string::npos) << lines[0];
    if (c.found) {
      ASSERT_TRUE(std::holds_alternative<VideoInfo>(lookup));
      EXPECT_EQ(std::get<VideoInfo>(lookup).title, "t");
      // Leaving out the cookie file is not enough; the second look-up must also tell yt-dlp not to
      // take cookies from a browser.
      EXPECT_EQ(lines[1].find("--cookies "), std::string::npos) << lines[1];
      EXPECT_NE(lines[1].find("--no-cookies-from-browser"), std::string::npos) << lines[1];
    } else {
      ASSERT_TRUE(std::holds_alternative<proc::RunError>(lookup));
      // The whole message is compared: the script's "ERROR: " prefix is gone, giving "yt-dlp
      // failed: HTTP Error 403: Forbidden".
      EXPECT_EQ(std::get<proc::RunError>(lookup).message(), "yt-dlp failed: " + c.error);
    }
  }
}

// A yt-dlp stand-in whose download saves the video and warns that the
// German subtitles were refused; its subtitle-only second run succeeds
// quietly, or warns again with another reason when "second-fails" exists.
std::filesystem::path subtitle_ytdlp(const std::filesystem::path& dir) {
  std::filesystem::path script = dir / "yt-dlp";
  const std::string video = (dir / "video.mp4").string();
  std::ofstream out(script);
  // The order of the branches matters. "-J" answers first, then any call without
  // "--load-info-json" leaves quietly, so runs.log holds download runs alone. The
  // "--skip-download" branch exits before the video is made; only a full run creates the empty
  // file, reports its path on the "TOVF" line and gives the 429 warning. All of them exit with 0,
  // so the subtitle trouble is told by warnings alone.
  out << "#!/bin/sh\n"
      << "for a in \"$@\"; do if [ \"$a\" = \"-J\" ]; then\n"
      << "  echo '{\"title\": \"t\", \"subtitles\": {\"de\": [{\"name\": \"Deutsch\"}]}, \"formats\": "
         "[{\"format_id\": \"18\", \"ext\": \"mp4\"}]}'\n"
      << "  exit 0\nfi; done\n"
      << "case \" $* \" in *\" --load-info-json \"*) ;; *) exit 0 ;; esac\n"
      << "echo \"$@\" >> '" << (dir / "runs.log").string() << "'\n"
      << "case \" $* \" in *\" --skip-download \"*)\n"
      << "  if [ -f '" << (dir / "second-fails").string() << "' ]; then\n"
      << "    echo \"WARNING: Unable to download video subtitles for 'de': HTTP Error 404: gone\" >&2\n"
      << "  fi\n  exit 0 ;;\nesac\n"
      << ": > '" << video << "'\n"
      << "echo 'TOVF " << video << "'\n"
      << "echo \"WARNING: Unable to download video subtitles for 'de': HTTP Error 429: Too Many Requests\" "
         ">&2\n"
      << "exit 0\n";
  out.close();
  ::chmod(script.c_str(), 0755);
  return script;
}

// The first run always saves the video and has its subtitles refused, so each case starts with the
// same message. The cases then differ in the pause given through the environment and in what the
// second run says.
TEST(VideoSubtitleSteps, TheSecondRunAndItsPause) {
  const std::string refused = "Subtitles in de couldn't be downloaded: the site refused (too many requests)";
  struct Case {
    const char* name;
    const char* delay;
    bool second_fails;
    std::optional<std::string> failed; // the run's failure text, when it fails
    std::vector<std::string> messages;
    std::vector<SubtitleOutcome> outcomes;
    std::size_t runs;
  };
  // "+0" is announced as "0 s", so the value is read as a number and not echoed. When both runs
  // fail, the outcome keeps the second reason, 404, and not the first, 429. The last pause is 2^64
  // - 1, the largest 64-bit unsigned number: it is accepted and announced, but waiting for it
  // fails the run before a second yt-dlp starts, hence one logged run.
  const Case cases[] = {
      {"the language comes on the second run",
       "0",
       false,
       std::nullopt,
       {refused, "Asking for the subtitles again in 0 s", "Subtitles in de came on the second try"},
       {},
       2},
      {"a language failing twice keeps the second reason",
       "+0",
       true,
       std::nullopt,
       {refused, "Asking for the subtitles again in 0 s"},
       {{"de", "Deutsch", "HTTP Error 404: gone", false}},
       2},
      {"a pause no clock can end fails the run",
       "18446744073709551615",
       false,
       "the video download stopped on an internal error",
       {refused, "Asking for the subtitles again in 18446744073709551615 s"},
       {},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tov::test::TempDir dir;
    // The script looks for this file during its second run, so it has to be there before the
    // download starts; its content doesn't matter.
    if (c.second_fails)
      std::ofstream(dir.path() / "second-fails") << "x";
    // Held in an optional so that it can be ended before the case's scope does, while an early
    // return still ends it.
    std::optional<tov::test::EnvGuard> delay(std::in_place, "TOV_SUBS_RETRY_SECS", c.delay);
    VideoRequest request;
    request.ytdlp = subtitle_ytdlp(dir.path());
    request.address = "http://127.0.0.1:9/page.html";
    request.choice = "18";
    request.folder = dir.path();
    request.stem = "video";
    request.subs = Subs{{"de"}, false, false};
    auto run = download_video(request);
    ASSERT_TRUE(run) << run.error().message();
    ToolProgress end = run_to_end(*run);
    // Ended only after the run has: changing the environment while another thread may read it is a
    // data race.
    delay.reset();
    if (c.failed) {
      ASSERT_TRUE(std::holds_alternative<ToolFailed>(end.state));
      EXPECT_EQ(std::get<ToolFailed>(end.state).text, *c.failed);
    } else {
      ASSERT_TRUE(std::holds_alternative<ToolDone>(end.state));
      // The path is the one the script printed on its "TOVF" line; subtitles that never came do
      // not turn a saved video into a failure.
      EXPECT_EQ(std::get<ToolDone>(end.state).path, dir.path() / "video.mp4");
      EXPECT_EQ(end.subtitles, c.outcomes);
    }
    // The full list is compared, so a language that fails twice must not be announced as having
    // come on the second try.
    EXPECT_EQ(texts(end), c.messages);
    std::ifstream log(dir.path() / "runs.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
      lines.push_back(line);
    // Fatal, since lines[1] is read below when two runs are expected.
    ASSERT_EQ(lines.size(), c.runs) << fmt::format("{}", fmt::join(lines, "\n"));
    if (c.runs == 2) {
      // The second run asks for the subtitles alone and does not download the video again.
      EXPECT_NE(lines[1].find("--skip-download --write-subs --sub-langs de"), std::string::npos) << lines[1];
    }
  }
}

} // namespace
} // namespace tov::tools::video
