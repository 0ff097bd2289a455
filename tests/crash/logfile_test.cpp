#include "crash/logfile.hpp"

#include <fcntl.h>

#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace tov::crash {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

constexpr std::uint64_t cap = LogFile::size_cap;

// The log files present in a folder, by name.
std::set<std::string> files_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

std::string line_of(std::size_t size, char fill = 'x') {
  std::string line(size - 1, fill);
  line.push_back('\n');
  return line;
}

class LogFileTest : public testing::Test {
protected:
  fs::path current() const { return log_path(tmp_.path(), "tov"); }
  fs::path older(unsigned n) const { return rotated_log_path(tmp_.path(), "tov", n); }
  std::shared_ptr<LogFile> open() {
    auto file = LogFile::open(tmp_.path(), "tov");
    EXPECT_TRUE(file) << file.error().message();
    return file ? *file : nullptr;
  }
  test::TempDir tmp_;
};

TEST_F(LogFileTest, FilesAreNamedAfterTheLog) {
  EXPECT_EQ(log_path("/d/logs", "monitor"), fs::path("/d/logs/monitor.log"));
  EXPECT_EQ(rotated_log_path("/d/logs", "monitor", 3), fs::path("/d/logs/monitor.3.log"));
}

TEST_F(LogFileTest, AnExistingFileCountsTowardsTheCapExactly) {
  constexpr std::size_t n = 100;
  for (std::size_t extra : {0u, 1u}) {
    SCOPED_TRACE(extra ? "one byte too many: rotates first" : "fits exactly: no rotation");
    fs::remove_all(tmp_.path());
    fs::create_directory(tmp_.path());
    auto old = line_of(cap - n, 'o');
    write_file(current(), old);
    auto file = open();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), cap - n);

    auto line = line_of(n + extra, 'n');
    ASSERT_TRUE(file->write_all(line));
    if (extra == 0) {
      EXPECT_EQ(files_in(tmp_.path()), (std::set<std::string>{"tov.log"}));
      EXPECT_EQ(fs::file_size(current()), cap);
      EXPECT_EQ(file->size(), cap);
    } else {
      EXPECT_EQ(files_in(tmp_.path()), (std::set<std::string>{"tov.log", "tov.1.log"}));
      EXPECT_EQ(read_file(older(1)), old);
      EXPECT_EQ(read_file(current()), line);
      EXPECT_EQ(file->size(), n + 1);
    }
  }
}

TEST_F(LogFileTest, RotationShiftsEveryFileAndDropsTheOldest) {
  write_file(current(), line_of(cap, 'c'));
  write_file(older(1), "one\n");
  write_file(older(2), "two\n");
  write_file(older(3), "three\n");
  auto file = open();
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->write_all("fresh\n"));
  EXPECT_EQ(files_in(tmp_.path()), (std::set<std::string>{"tov.log", "tov.1.log", "tov.2.log", "tov.3.log"}));
  EXPECT_EQ(read_file(current()), "fresh\n");
  EXPECT_EQ(read_file(older(1)), line_of(cap, 'c'));
  EXPECT_EQ(read_file(older(2)), "one\n");
  EXPECT_EQ(read_file(older(3)), "two\n");
}

TEST_F(LogFileTest, ALineLongerThanTheCapGoesWholeIntoAFreshFile) {
  write_file(current(), "before\n");
  auto file = open();
  ASSERT_TRUE(file);
  auto huge = line_of(cap + 10, 'h');
  ASSERT_TRUE(file->write_all(huge));
  EXPECT_EQ(read_file(older(1)), "before\n");
  EXPECT_EQ(read_file(current()), huge);
  // Only the current file existed: no other older file appears.
  EXPECT_EQ(files_in(tmp_.path()), (std::set<std::string>{"tov.log", "tov.1.log"}));

  ASSERT_TRUE(file->write_all("after\n"));
  EXPECT_EQ(read_file(older(2)), "before\n");
  EXPECT_EQ(read_file(older(1)), huge);
  EXPECT_EQ(read_file(current()), "after\n");
}

// Numbered lines of varied lengths; returns the number of the first line of
// each file, oldest file first, checking that every line is whole and that
// the numbers run on without a gap.
std::vector<int> check_numbered_lines(const std::vector<fs::path>& oldest_first, int& next) {
  std::vector<int> firsts;
  next = -1;
  for (const auto& path : oldest_first) {
    auto content = read_file(path);
    EXPECT_LE(content.size(), cap) << path;
    EXPECT_TRUE(content.empty() || content.back() == '\n') << path;
    std::istringstream lines(content);
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
      int number = -1;
      std::size_t length = 0;
      EXPECT_EQ(std::sscanf(line.c_str(), "line %d of %zu", &number, &length), 2) << path;
      EXPECT_EQ(line.size() + 1, length) << "line " << number << " is cut";
      if (next >= 0) {
        EXPECT_EQ(number, next) << path;
      }
      if (first)
        firsts.push_back(number);
      first = false;
      next = number + 1;
    }
  }
  return firsts;
}

std::string numbered_line(int number) {
  std::size_t length = 200 + static_cast<std::size_t>(number * 7919 % 3000);
  std::string line = fmt::format("line {} of {} ", number, length);
  line.resize(length - 1, '.');
  line.push_back('\n');
  return line;
}

TEST_F(LogFileTest, WritingPastTheCapKeepsFourWholeFilesAtMost) {
  auto file = open();
  ASSERT_TRUE(file);
  std::uint64_t written = 0;
  int lines = 0;
  while (written < 5 * cap + cap / 2) {
    auto line = numbered_line(lines++);
    ASSERT_TRUE(file->write_all(line));
    written += line.size();
  }
  EXPECT_EQ(files_in(tmp_.path()), (std::set<std::string>{"tov.log", "tov.1.log", "tov.2.log", "tov.3.log"}));
  int next = 0;
  auto firsts = check_numbered_lines({older(3), older(2), older(1), current()}, next);
  EXPECT_EQ(next, lines) << "the newest line is last in the current file";
  ASSERT_EQ(firsts.size(), 4u);
  EXPECT_GT(firsts[0], 0) << "the oldest lines were dropped";
  EXPECT_EQ(file->size(), fs::file_size(current()));
  // A file was only closed when the next line would not fit.
  for (auto n : {1u, 2u, 3u})
    EXPECT_GT(fs::file_size(older(n)) + 3200, cap) << n;
}

TEST_F(LogFileTest, LinesOfManyThreadsNeverMix) {
  auto file = open();
  ASSERT_TRUE(file);
  constexpr int threads = 8, per_thread = 400;
  std::vector<std::thread> writers;
  for (int t = 0; t < threads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < per_thread; ++i) {
        std::string line = fmt::format("thread {} line {} ", t, i);
        line.resize(1000 + (i % 50) * 20, static_cast<char>('a' + t));
        line.push_back('\n');
        ASSERT_TRUE(file->write_all(line));
      }
    });
  for (auto& w : writers)
    w.join();
  // About 5 MiB in all: three files, nothing dropped.
  std::vector<int> seen(threads, 0);
  for (auto path : {older(2), older(1), current()}) {
    auto content = read_file(path);
    EXPECT_LE(content.size(), cap);
    std::istringstream lines(content);
    std::string line;
    while (std::getline(lines, line)) {
      int t = -1, i = -1;
      ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &t, &i), 2);
      ASSERT_TRUE(t >= 0 && t < threads);
      EXPECT_EQ(i, seen[t]) << "thread " << t;
      seen[t] = i + 1;
      EXPECT_EQ(line.size(), static_cast<std::size_t>(1000 + (i % 50) * 20));
      auto prefix = fmt::format("thread {} line {} ", t, i);
      EXPECT_EQ(line.find_first_not_of(static_cast<char>('a' + t), prefix.size()), std::string::npos);
    }
  }
  EXPECT_EQ(seen, std::vector<int>(threads, per_thread));
  EXPECT_FALSE(fs::exists(older(3)));
}

TEST_F(LogFileTest, AFailedReopenDropsLinesUntilTheNextRotation) {
  auto file = open();
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->write_all(line_of(cap - 10)));
  fs::remove_all(tmp_.path());
  // Rotation cannot rename or reopen anything now.
  EXPECT_TRUE(file->write_all(line_of(20)));
  EXPECT_FALSE(file->has_file());
  EXPECT_EQ(file->size(), 0u);
  EXPECT_TRUE(file->write_all("lost too\n"));
  fs::create_directory(tmp_.path());
  EXPECT_TRUE(file->write_all("still lost\n")) << "no new attempt before the next rotation";
  EXPECT_FALSE(fs::exists(current()));

  auto huge = line_of(cap + 1);
  ASSERT_TRUE(file->write_all(huge));
  EXPECT_TRUE(file->has_file());
  EXPECT_EQ(read_file(current()), huge);
}

TEST_F(LogFileTest, AFailedWriteIsReportedAndNotCounted) {
  int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  LogFile file(platform::UniqueFd(fd), tmp_.path(), "tov", 5);
  auto written = file.write_all("line\n");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code(), ENOSPC);
  EXPECT_EQ(file.size(), 5u);
  EXPECT_TRUE(file.write_all("")) << "an empty line needs no file";
}

} // namespace
} // namespace tov::crash
