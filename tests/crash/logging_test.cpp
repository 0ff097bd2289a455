/*
 * Runs the logging set-up in child processes and judges it from outside, by the log file, the
 * captured stderr and the files and folders left behind. A child hands back only an exit code, so
 * the parent reads everything else from the test's temporary folder once the child has ended.
 * Stderr has to be redirected and TOV_LOG set before init_logging runs, because the set-up takes
 * its filter from that variable. The default filter is also built directly, without a child.
 */
#include "crash/logging.hpp"

#include <fcntl.h>
#include <sstream>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/child.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

namespace tov::crash {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

struct Probe {
  const char* target;
  spdlog::level::level_enum level;
};

// One event per probe; its message names the probe so the file shows which passed.
const Probe k_probes[] = {
    {"other::module", spdlog::level::info},         {"other::module", spdlog::level::warn},
    {"other::module", spdlog::level::debug},        {"tov_engine::download", spdlog::level::info},
    {"tov_engine::download", spdlog::level::debug}, {"tov_engine::download", spdlog::level::trace},
    {"tolvane::renderer", spdlog::level::info},     {"tov_crash::monitor", spdlog::level::info},
    {"tov_crash::unwind", spdlog::level::warn},     {"tov_crash::symfile", spdlog::level::err},
    {"tov_ipc::channel", spdlog::level::info},      {"tov_remote::http", spdlog::level::info},
};

// Gives texts such as "other::module info", different for each probe. In a logged line the target
// itself is followed by a colon, so a search for this text cannot match the target by mistake.
std::string probe_text(const Probe& probe) {
  return fmt::format("{} {}", probe.target, spdlog::level::to_string_view(probe.level));
}

void redirect_stderr(const fs::path& file) {
  // O_TRUNC drops what an earlier case wrote, so one path can serve a whole loop of cases. The
  // copy that dup2 puts on descriptor 2 does not inherit O_CLOEXEC.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ::dup2(fd, 2);
  ::close(fd);
}

// Sets TOV_LOG (or removes it), sends stderr to `stderr_file`, sets up logging
// in `data_dir` and runs `body` - all in a child, since the set-up is once per
// process. The child's exit code.
int in_logging_child(const fs::path& data_dir, std::optional<std::string> tov_log,
                     const fs::path& stderr_file, const std::function<int()>& body) {
  return test::run_in_child([&] {
    // Comes before the set-up so that anything the set-up itself prints is caught too.
    redirect_stderr(stderr_file);
    if (tov_log)
      ::setenv("TOV_LOG", tov_log->c_str(), 1);
    else
      ::unsetenv("TOV_LOG");
    // The name "tov" becomes the file name, logs/tov.log under the data folder, which is where
    // log_file() looks.
    init_logging(data_dir, "tov");
    return body();
  });
}

// GoogleTest builds a new fixture for each test, so no two tests share a folder. Cases looped
// inside one test do share it and have to clear it themselves.
class LoggingTest : public testing::Test {
protected:
  // Only names the folder. Most tests leave it missing, so that init_logging has to create it.
  fs::path data() const { return tmp_ / "data"; }
  fs::path log_file() const { return data() / "logs" / "tov.log"; }
  fs::path err_file() const { return tmp_ / "stderr"; }
  test::TempDir tmp_;
};

struct FilterCase {
  std::optional<std::string> tov_log;
  // One flag per probe: whether its line reaches the file.
  const char* passes;
};

TEST_F(LoggingTest, TovLogChoosesTheEventsElseTheDefaultDoes) {
  // The flags follow the order of k_probes. Unset, other::module loses its info but keeps its
  // warning, the tov_ and tolvane targets keep info, and tov_crash::unwind loses even its warning
  // while the error of tov_crash::symfile passes. A bad level (tov=loud) or a target without a
  // level (tov_engine) discards the whole value and gives that same default. In the last case
  // "error" lets only the symfile line through, and the numeric level 4 adds the unwind warning.
  const FilterCase cases[] = {
      {std::nullopt, "-+-+--++-+++"},
      {"debug", "+++++-++++++"},
      {"", "------------"},
      {",,", "------------"},
      {"info,,tov_engine=trace", "++-+++++++++"},
      {"info,tov=loud", "-+-+--++-+++"},
      {"tov_engine", "-+-+--++-+++"},
      {"error,tov_crash::unwind=4", "--------++--"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tov_log ? "TOV_LOG=\"" + *c.tov_log + "\"" : "TOV_LOG unset");
    // Without this, lines of the previous case would still be in the file and count as passed.
    fs::remove_all(data());
    int code = in_logging_child(data(), c.tov_log, err_file(), [] {
      for (const auto& probe : k_probes)
        log::logger(probe.target)->log(probe.level, probe_text(probe));
      return 0;
    });
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(fs::exists(log_file())) << "the file is created even when nothing passes";
    auto content = read_file(log_file());
    for (std::size_t i = 0; i < std::size(k_probes); ++i) {
      // The newline ties the match to the end of a line, so the message must have arrived whole.
      bool found = content.find(probe_text(k_probes[i]) + "\n") != std::string::npos;
      EXPECT_EQ(found, c.passes[i] == '+') << probe_text(k_probes[i]);
    }
    // Holds for the malformed values as well: they fall back without a word on stderr.
    EXPECT_EQ(read_file(err_file()), "");
  }
}

TEST_F(LoggingTest, LoggersMadeEarlierFollowTheFilterAndWriteNothingBefore) {
  int code = test::run_in_child([&] {
    redirect_stderr(err_file());
    // The same logger object is used on both sides of the set-up, so init_logging has to reach
    // loggers that were already handed out, not just those made later.
    auto early = log::logger("tov_engine::download");
    early->error("before the set-up");
    ::setenv("TOV_LOG", "tov_engine=debug", 1);
    init_logging(data(), "tov");
    early->debug("after the set-up");
    return 0;
  });
  ASSERT_EQ(code, 0);
  auto content = read_file(log_file());
  EXPECT_EQ(content.find("before the set-up"), std::string::npos);
  EXPECT_NE(content.find(" DEBUG main tov_engine::download: after the set-up\n"), std::string::npos)
      << content;
  EXPECT_EQ(read_file(err_file()), "");
}

// Four threads log before, during and after init_logging. Lines from before the set-up may be
// lost, but those that arrive must be whole and in order within their thread.
TEST_F(LoggingTest, ThreadsLogWholeLinesAlsoWhileTheSetUpRuns) {
  constexpr int threads = 4, after_set_up = 300;
  int code = test::run_in_child([&] {
    redirect_stderr(err_file());
    ::setenv("TOV_LOG", "info", 1);
    std::atomic<int> running{0};
    std::atomic<bool> set_up{false};
    std::vector<std::thread> loggers;
    for (int t = 0; t < threads; ++t)
      loggers.emplace_back([&, t] {
        auto target = fmt::format("tov_engine::t{}", t);
        int i = 0;
        ++running;
        // The counter i runs on through both loops. If ten lines went out before the flag was
        // seen, the next loop logs 10 to 309 and the closing line carries 310.
        while (!set_up)
          log::logger(target)->info("line {}", i++);
        for (int k = 0; k < after_set_up; ++k)
          log::logger(target)->info("line {}", i++);
        log::logger(target)->info("line {} done", i);
      });
    // Spins until every thread has started, so that the set-up really overlaps with logging.
    while (running < threads) {
    }
    init_logging(data(), "tov");
    // Set only after init_logging has returned, so the 300 lines and the "done" line of each
    // thread must all reach the file.
    set_up = true;
    for (auto& each : loggers)
      each.join();
    return 0;
  });
  ASSERT_EQ(code, 0);
  EXPECT_EQ(read_file(err_file()), "");
  std::istringstream lines(read_file(log_file()));
  std::string line;
  // Starts at -1 so that a first line numbered 0 still counts as an increase.
  std::vector<int> last(threads, -1);
  std::vector<bool> done(threads, false);
  while (std::getline(lines, line)) {
    int t = -1, i = -1;
    auto at = line.find(" tov_engine::t");
    ASSERT_NE(at, std::string::npos) << line;
    // A line torn or mixed with another fails here or at the search above.
    ASSERT_EQ(std::sscanf(line.c_str() + at, " tov_engine::t%d: line %d", &t, &i), 2) << line;
    ASSERT_TRUE(t >= 0 && t < threads) << line;
    // Greater, not exactly one more, since the numbers logged before the set-up may be missing.
    EXPECT_GT(i, last[t]) << line;
    last[t] = i;
    // Overwritten by each line, so it ends up true only if the thread's last line in the file is
    // its "done" line.
    done[t] = line.ends_with(" done");
  }
  EXPECT_EQ(done, std::vector<bool>(threads, true)) << "lines logged after the set-up arrive";
}

TEST(DefaultLogFilter, KeepsTheDumpAnalysisToErrors) {
  // A null pointer is what getenv returns for an unset variable, so this is the default filter.
  auto filter = log_filter_from(nullptr);
  for (auto target : dump_analysis_targets)
    EXPECT_EQ(filter.level_for(target), log::LevelFilter::error) << target;
  EXPECT_EQ(filter.level_for("tov_crash::report"), log::LevelFilter::info);
  EXPECT_EQ(log_filter_from("bad=level").directives(), filter.directives());
  EXPECT_TRUE(log_filter_from("").directives().empty());
}

TEST_F(LoggingTest, CreatesAPrivateFolderAndFile) {
  auto nested = tmp_ / "new" / "data";
  int code = in_logging_child(nested, std::nullopt, err_file(), [] {
    log::logger("tov_app::start")->info("start");
    return 0;
  });
  ASSERT_EQ(code, 0);
  // Both missing parents are created along with logs, and each of them must be closed to other
  // users, not just the innermost.
  for (auto folder : {tmp_ / "new", nested, nested / "logs"})
    EXPECT_EQ(test::mode_of(folder), 0700u) << folder;
  EXPECT_EQ(test::mode_of(nested / "logs" / "tov.log"), 0600u);
}

TEST_F(LoggingTest, ASecondSetUpKeepsTheFirst) {
  int code = in_logging_child(data(), "info", err_file(), [&] {
    ::setenv("TOV_LOG", "trace", 1);
    // Folder, name and TOV_LOG all differ from the first call, so any of them taking effect would
    // show: by a "second" folder or by the debug line.
    init_logging(tmp_ / "second", "monitor");
    log::logger("other")->info("kept");
    log::logger("other")->debug("not with the first filter");
    return 0;
  });
  ASSERT_EQ(code, 0);
  auto content = read_file(log_file());
  EXPECT_NE(content.find("other: kept\n"), std::string::npos);
  EXPECT_EQ(content.find("not with the first filter"), std::string::npos);
  EXPECT_FALSE(fs::exists(tmp_ / "second"));
}

TEST_F(LoggingTest, ANearlyFullFileRotatesAtTheFirstLine) {
  fs::create_directories(data() / "logs");
  // Ten bytes of room are fewer than the timestamp of a line takes, so the first line cannot fit
  // under the cap.
  std::string old(LogFile::size_cap - 10, 'o');
  write_file(log_file(), old);
  int code = in_logging_child(data(), std::nullopt, err_file(), [] {
    log::logger("tov_app::start")->info("first line");
    return 0;
  });
  ASSERT_EQ(code, 0);
  EXPECT_EQ(read_file(data() / "logs" / "tov.1.log"), old);
  auto fresh = read_file(log_file());
  EXPECT_NE(fresh.find("tov_app::start: first line\n"), std::string::npos);
  // Nothing before the target holds a small "o" (the level is "INFO", the thread "main"), so the
  // first one must be the second letter of "tov_app". Any leftover of the old content would put
  // one earlier.
  EXPECT_EQ(fresh.find('o'), fresh.find("tov_app") + 1) << "only the new line: " << fresh;
}

TEST_F(LoggingTest, WithoutAWritableFolderTheProgramRunsOnWithoutALog) {
  // Something in the way of the folder, and of the file.
  fs::create_directories(tmp_ / "blocked-file" / "logs" / "tov.log");
  fs::create_directories(tmp_ / "blocked-folder");
  write_file(tmp_ / "blocked-folder" / "logs", "");
  for (auto folder : {tmp_ / "blocked-file", tmp_ / "blocked-folder"}) {
    SCOPED_TRACE(folder.filename().string());
    int code = in_logging_child(folder, std::nullopt, err_file(), [] {
      log::logger("tov_app::start")->error("nowhere to go");
      // Checked inside the child, because the installed state belongs to that process. The exit
      // code is 0 only if no log was installed.
      return log::installed() ? 1 : 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(read_file(err_file()), "") << "no message either";
  }
  EXPECT_TRUE(fs::is_directory(tmp_ / "blocked-file" / "logs" / "tov.log"));

  // A folder without write rights (a read-only medium to an ordinary user).
  fs::create_directory(data());
  ::chmod(tmp_.path().c_str(), 0755);
  ::chmod(data().c_str(), 0555);
  // Root ignores permission bits, so the child must run as an ordinary user for 0555 to have an
  // effect. The 0755 on the temporary folder lets that user reach the data folder at all.
  int code = test::run_unprivileged([&] {
    init_logging(data(), "tov");
    log::logger("tov_app::start")->error("nowhere to go");
    return log::installed() ? 1 : 0;
  });
  if (code == test::k_skipped)
    GTEST_SKIP() << "cannot give up root";
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(fs::exists(data() / "logs"));
}

} // namespace
} // namespace tov::crash
