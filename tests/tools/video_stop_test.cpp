// The end of a video download's thread: a stop ends the run in any step (a
// page look-up that never answers too), and the program's end stops every
// run and waits for its thread, so none outlives the settings it reads.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>

#include "support/latch.hpp"
#include "support/temp_dir.hpp"
#include "tools/video_run.hpp"

namespace tov::tools::video {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A yt-dlp stand-in that tells its version and then never answers: in the
// look-up ("-J") unless `looks_up` lets it answer, then in the download.
// Each step writes its process id to "<step>.pid" first.
fs::path stuck_ytdlp(const fs::path& dir, bool looks_up) {
  fs::path script = dir / "yt-dlp";
  std::ofstream out(script);
  out << "#!/bin/sh\n"
      << "if [ \"$1\" = \"--version\" ]; then echo 2024.12.23; exit 0; fi\n"
      << "for a in \"$@\"; do if [ \"$a\" = \"-J\" ]; then\n"
      << "  echo $$ > '" << (dir / "lookup.pid").string() << "'\n";
  if (looks_up)
    out << "  echo '{\"id\": \"x\", \"title\": \"t\", \"formats\": [{\"format_id\": \"22\", \"url\": "
           "\"http://127.0.0.1:9/v.mp4\", \"ext\": \"mp4\"}]}'\n  exit 0\n";
  else
    out << "  exec sleep 600\n";
  out << "fi; done\n"
      << "echo $$ > '" << (dir / "download.pid").string() << "'\n"
      << "exec sleep 600\n";
  out.close();
  ::chmod(script.c_str(), 0755);
  return script;
}

VideoRequest request_for(const fs::path& ytdlp, const fs::path& folder) {
  VideoRequest request;
  request.ytdlp = ytdlp;
  request.address = "http://127.0.0.1:9/watch";
  request.choice = "22";
  request.folder = folder;
  request.stem = "v";
  return request;
}

pid_t pid_in(const fs::path& file) {
  pid_t pid = 0;
  tov::test::wait_until(
      [&] {
        std::ifstream in(file);
        return static_cast<bool>(in >> pid) && pid > 0;
      },
      10s);
  return pid;
}

bool gone(pid_t pid) {
  return tov::test::wait_until(
      [&] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        auto state = text.rfind(") ");
        return text.empty() || (state != std::string::npos && text[state + 2] == 'Z');
      },
      10s);
}

std::string progress_text(const ToolProgress& progress) {
  std::string out;
  if (const auto* failed = std::get_if<ToolFailed>(&progress.state))
    out = "failed: " + failed->text + "; ";
  for (const auto& [when, text] : progress.messages)
    out += text + "; ";
  return out;
}

struct StopCase {
  const char* name;
  bool looks_up;          // the look-up answers; the download never does
  const char* stuck_step; // the step the run is in when it ends
  bool by_program_end;    // wait_for_runs(), else the run's own stop
};

TEST(VideoRunEnd, EveryStepEndsAtAStopAndTheThreadWithIt) {
  const StopCase cases[] = {
      {"a stop in the look-up", false, "lookup", false},
      {"a stop in the download", true, "download", false},
      {"the program's end in the look-up", false, "lookup", true},
      {"the program's end in the download", true, "download", true},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    tov::test::TempDir dir;
    auto run = download_video(request_for(stuck_ytdlp(dir.path(), c.looks_up), dir.path()));
    ASSERT_TRUE(run) << run.error().message();
    const pid_t helper = pid_in(dir.path() / (std::string(c.stuck_step) + ".pid"));
    ASSERT_GT(helper, 0) << progress_text(run->progress());
    if (c.by_program_end) {
      wait_for_runs();
      EXPECT_EQ(runs_alive(), 0u);
    } else {
      run->stop();
      EXPECT_TRUE(tov::test::wait_until([] { return runs_alive() == 0; }, 10s));
    }
    EXPECT_TRUE(std::holds_alternative<ToolStopped>(run->progress().state));
    EXPECT_TRUE(gone(helper));
    // A look-up stopped starts no download afterwards.
    if (!c.looks_up) {
      EXPECT_FALSE(fs::exists(dir.path() / "download.pid"));
    }
  }
}

} // namespace
} // namespace tov::tools::video
