// The crash report's text: its masking of secrets, its listings, its file and
// the crash folder's clean-up.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include "crash/report.hpp"
#include "support/temp_dir.hpp"

namespace tov::crash {
namespace {

using namespace std::chrono_literals;

TEST(MaskSecrets, HidesHomeUsersAddressSecretsAndTokens) {
  MaskInputs inputs{"/home/alice", {"alice", "al"}};
  struct Case {
    const char* text;
    const char* masked;
  };
  const Case cases[] = {
      {"saved to /home/alice/Downloads/a.iso", "saved to ~/Downloads/a.iso"},
      {"/home/alicebob/x stays", "/home/alicebob/x stays"}, // another user's folder
      {"user alice signed in; malice is a word", "user <user> signed in; malice is a word"},
      {"al is too short to hide", "al is too short to hide"},
      {"GET https://bob:hunter2@example.com/f.iso?sig=abc&x=1#part done",
       "GET https://bob:***@example.com/f.iso?***#part done"},
      {"ftp://anon@example.com/pub stays", "ftp://anon@example.com/pub stays"},
      {"token=abc123, api_key: \"k-9\" password=p@ss;next", "token=***, api_key: \"***\" password=***;next"},
      {"Authorization: Bearer eyJhbGc.x.y and Basic dXNlcjpwYXNz", "Authorization: Bearer *** and Basic ***"},
      {"tokens=5 and passing=yes stay", "tokens=5 and passing=yes stay"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mask_secrets(c.text, inputs), c.masked) << c.text;
}

FrameInfo named(std::string function, std::optional<std::string> file = std::nullopt,
                std::optional<std::uint32_t> line = std::nullopt) {
  FrameInfo frame;
  frame.function = std::move(function);
  frame.source_file = std::move(file);
  frame.line = line;
  frame.module = "tolvane";
  return frame;
}

TEST(ReportFrames, LimitsCountTheRestAndPathsAreShortened) {
  std::vector<FrameInfo> frames;
  for (int i = 0; i < 20; ++i)
    frames.push_back(named(fmt::format("tov::f{}()", i)));
  std::string out;
  write_frames(out, frames, 0, 12);
  EXPECT_NE(out.find(" 11: tov::f11()\n     \u2026 8 more\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("f12"), std::string::npos);

  frames.resize(12);
  out.clear();
  write_frames(out, frames, 0, 12);
  EXPECT_EQ(out.find("more"), std::string::npos);

  FrameInfo bare;
  bare.module_offset = 0x1a2b;
  out.clear();
  write_frames(out, {named("tov::g()", std::string(TOV_SOURCE_ROOT_FOR_TESTS) + "/src/app/x.cpp"), bare}, 0,
               std::nullopt);
  EXPECT_EQ(out, "  0: tov::g()\n       at src/app/x.cpp:0\n  1: ? + 0x1a2b\n");
  EXPECT_EQ(clean_source_path("/usr/include/c++/12/bits/invoke.h"), "include/c++/12/bits/invoke.h");
  EXPECT_EQ(clean_source_path("C:\\build\\y.cpp"), "C:/build/y.cpp");
  EXPECT_EQ(clean_source_path("../../src/crash/dump.cpp"), "src/crash/dump.cpp");
}

CrashContext session_started(std::int64_t started) {
  CrashContext context;
  context.session =
      nlohmann::json{{"version", "0.5.2"}, {"commit", "unknown"}, {"install", "Built from source"},
                     {"os", "Linux"},      {"os_version", "x"},   {"arch", "x86_64"},
                     {"language", "en"},   {"dark", true},        {"pid", 1},
                     {"exe", "/opt/t"},    {"started", started},  {"renderer", ""}};
  return context;
}

TEST(ReportText, RunTimesAndTheExitReportWithoutADump) {
  auto now = std::chrono::system_clock::from_time_t(1'800'000'000);
  const std::pair<std::int64_t, const char*> runs[] = {{59, "Running for: 59 s\n"},
                                                       {60, "Running for: 1 min 0 s\n"},
                                                       {3599, "Running for: 59 min 59 s\n"},
                                                       {3600, "Running for: 1 h 0 min\n"}};
  for (const auto& [seconds, line] : runs) {
    auto context = session_started(1'800'000'000 - seconds);
    ReportInput input{CrashKind::exit, &context, nullptr};
    auto text = report_text(input, std::nullopt, {}, now);
    EXPECT_NE(text.find(line), std::string::npos) << text;
  }

  test::TempDir data;
  auto report = write_report(std::nullopt, CrashKind::exit, session_started(1'800'000'000 - 5), data.path(),
                             {}, {now, MaskInputs{}});
  EXPECT_EQ(report.report_path.parent_path(), data / "crashes");
  EXPECT_TRUE(report.report_path.filename().string().ends_with("-exit.txt")) << report.report_path;
  EXPECT_EQ(test::read_file(report.report_path), report.text);
  EXPECT_EQ(test::mode_of(report.report_path), 0600u);
  EXPECT_EQ(report.signature, "exit in unknown");
  EXPECT_NE(report.text.find("Description: TOV closed unexpectedly\n"), std::string::npos);
  EXPECT_NE(report.text.find("TOV ended without closing normally"), std::string::npos);
  for (const char* absent :
       {"Dump:", "Drawing with:", "CPU:", "No symbols for:", "-- Modules --", "-- Thread"})
    EXPECT_EQ(report.text.find(absent), std::string::npos) << absent;
  // The same second gives a second report, not a replaced one.
  auto again =
      write_report(std::nullopt, CrashKind::exit, session_started(0), data.path(), {}, {now, MaskInputs{}});
  EXPECT_NE(again.report_path, report.report_path);
  EXPECT_TRUE(std::filesystem::exists(report.report_path));
}

TEST(ReportText, ThreadsWithTheSameTopFramesAreListedOnce) {
  Analysis analysis;
  auto thread = [](std::uint32_t id, std::vector<FrameInfo> frames) {
    ThreadInfo t;
    t.id = id;
    t.frames = std::move(frames);
    return t;
  };
  std::vector<FrameInfo> pool;
  for (int i = 0; i < 12; ++i)
    pool.push_back(named(fmt::format("tov::pool{}()", i)));
  auto deeper = pool;
  deeper.push_back(named("tov::other()"));
  analysis.threads = {thread(1, {named("tov::crashed()")}), thread(2, pool), thread(3, deeper),
                      thread(4, {named("tov::alone()")})};
  analysis.crash_thread = 1;
  CrashContext context;
  ReportInput input{CrashKind::crash, &context, &analysis};
  auto text = report_text(input, std::nullopt, {}, std::chrono::system_clock::now());
  EXPECT_NE(text.find("-- 2 threads: 2, 3 --\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n-- Thread 4 --\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("tov::other"), std::string::npos) << text;
  EXPECT_NE(text.find("-- Thread that crashed: 1 --\n  0: tov::crashed()\n"), std::string::npos) << text;
}

void age(const std::filesystem::path& path, std::chrono::hours by) {
  auto when = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - by);
  utimbuf times{when, when};
  ::utime(path.c_str(), &times);
}

TEST(CrashFolder, KeepsTheNewestDumpsAndDropsOldReports) {
  test::TempDir data;
  auto folder = data / "crashes";
  std::filesystem::create_directories(folder);
  for (int i = 0; i < 12; ++i) {
    auto stem = folder / fmt::format("dump{:02}", i);
    test::write_file(stem.string() + ".dmp", "d");
    test::write_file(stem.string() + ".txt", "r");
    age(stem.string() + ".dmp", std::chrono::hours(12 - i)); // dump11 is the newest
  }
  test::write_file(folder / "old-exit.txt", "r");
  age(folder / "old-exit.txt", std::chrono::hours(24 * 31));
  test::write_file(folder / "new-exit.txt", "r");
  test::write_file(folder / "unreported", "signal 11");

  clean_crash_folder(folder, std::chrono::system_clock::now());
  for (int i = 0; i < 12; ++i) {
    bool kept = i >= 2;
    EXPECT_EQ(std::filesystem::exists(folder / fmt::format("dump{:02}.dmp", i)), kept) << i;
    EXPECT_EQ(std::filesystem::exists(folder / fmt::format("dump{:02}.txt", i)), kept) << i;
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "old-exit.txt"));
  EXPECT_TRUE(std::filesystem::exists(folder / "new-exit.txt"));
  EXPECT_TRUE(std::filesystem::exists(folder / "unreported"));
}

} // namespace
} // namespace tov::crash
