/*
 * Pins down the exact text of a log line, first with LineFormatter on hand-built messages and then
 * through a real logger writing to a file. The formatter remembers the longest thread name it has
 * seen, so its output depends on earlier calls, and each test starts with its own. The thread
 * label is passed in for the formatter tests, while the sink test relies on the label of the
 * thread that logs.
 */
#include "crash/logline.hpp"

#include <pthread.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

#include <spdlog/logger.h>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace tov::crash {
namespace {

using namespace std::chrono;

// The message only refers to target and text and does not copy them, so both must outlive it. The
// callers pass string literals.
spdlog::details::log_msg message_at(system_clock::time_point time, spdlog::level::level_enum level,
                                    std::string_view target, std::string_view text) {
  spdlog::details::log_msg msg(time, spdlog::source_loc{},
                               spdlog::string_view_t(target.data(), target.size()), level,
                               spdlog::string_view_t(text.data(), text.size()));
  return msg;
}

// A fixed time in UTC with all six microsecond digits in use, so that a dropped or rounded digit
// shows.
const system_clock::time_point k_time =
    sys_days{year{2025} / March / 7} + hours{14} + minutes{5} + seconds{9} + microseconds{123456};

std::string format(LineFormatter& formatter, const spdlog::details::log_msg& msg, std::string_view thread) {
  spdlog::memory_buf_t buffer;
  formatter.format(msg, thread, buffer);
  return std::string(buffer.data(), buffer.size());
}

// Levels are right-aligned to five characters, hence two spaces before INFO and WARN. Critical has
// no word of its own and is written as ERROR.
TEST(LogLine, HasTheFixedLayout) {
  struct Case {
    spdlog::level::level_enum level;
    const char* line;
  };
  const Case cases[] = {
      {spdlog::level::trace, "2025-03-07T14:05:09.123456Z TRACE main tov_engine::download: started\n"},
      {spdlog::level::debug, "2025-03-07T14:05:09.123456Z DEBUG main tov_engine::download: started\n"},
      {spdlog::level::info, "2025-03-07T14:05:09.123456Z  INFO main tov_engine::download: started\n"},
      {spdlog::level::warn, "2025-03-07T14:05:09.123456Z  WARN main tov_engine::download: started\n"},
      {spdlog::level::err, "2025-03-07T14:05:09.123456Z ERROR main tov_engine::download: started\n"},
      {spdlog::level::critical, "2025-03-07T14:05:09.123456Z ERROR main tov_engine::download: started\n"},
  };
  LineFormatter formatter;
  for (const auto& c : cases)
    EXPECT_EQ(format(formatter, message_at(k_time, c.level, "tov_engine::download", "started"), "main"),
              c.line);

  // A time without a fraction still prints six zeros, which keeps the columns in place.
  auto whole_second = sys_days{year{1999} / December / 31} + hours{23} + minutes{59} + seconds{59};
  EXPECT_EQ(format(formatter, message_at(whole_second, spdlog::level::info, "tolvane", "x"), "main"),
            "1999-12-31T23:59:59.000000Z  INFO main tolvane: x\n");
}

// The width only grows. After "blocking-pool" (13 characters) "main" gets 9 spaces of padding and
// "12345" gets 8, while the first line was written without any.
TEST(LogLine, ThreadNamesAlignToTheLongestSoFar) {
  LineFormatter formatter;
  auto msg = message_at(k_time, spdlog::level::info, "t", "m");
  EXPECT_EQ(format(formatter, msg, "main"), "2025-03-07T14:05:09.123456Z  INFO main t: m\n");
  EXPECT_EQ(format(formatter, msg, "blocking-pool"),
            "2025-03-07T14:05:09.123456Z  INFO blocking-pool t: m\n");
  EXPECT_EQ(format(formatter, msg, "main"), "2025-03-07T14:05:09.123456Z  INFO          main t: m\n");
  EXPECT_EQ(format(formatter, msg, "12345"), "2025-03-07T14:05:09.123456Z  INFO         12345 t: m\n");
}

// Line breaks, tabs, escape and delete come out as visible text such as \n or \x1b, so one message
// stays one line. Quotes and other printable characters are left alone.
TEST(LogLine, ControlCharactersCannotForgeLinesOrColours) {
  LineFormatter formatter;
  auto msg =
      message_at(k_time, spdlog::level::warn, "tov_remote::http", "bad path \"a\nb\r\x1b[31mred\x7f\tend\"");
  EXPECT_EQ(format(formatter, msg, "main"), "2025-03-07T14:05:09.123456Z  WARN main tov_remote::http: bad "
                                            "path \"a\\nb\\r\\x1b[31mred\\x7f\\tend\"\n");
}

TEST(LogLine, ThreadLabelIsMainItsNameOrItsNumber) {
  EXPECT_EQ(current_thread_label(), "main");
  std::string named, unnamed;
  std::thread([&] {
    ::pthread_setname_np(::pthread_self(), "tov-worker");
    named = current_thread_label();
  }).join();
  // On Linux a new thread inherits the name of its creator, so an inherited name must not be taken
  // for the thread's own: the label has to be a number.
  std::thread([&] { unnamed = current_thread_label(); }).join();
  EXPECT_EQ(named, "tov-worker");
  // Needed because the digit check below would also pass on an empty label.
  EXPECT_FALSE(unnamed.empty());
  EXPECT_EQ(unnamed.find_first_not_of("0123456789"), std::string::npos) << unnamed;
}

TEST(LogFileSink, WritesParsableLinesFromEveryThread) {
  test::TempDir tmp;
  auto file = LogFile::open(tmp.path(), "monitor");
  ASSERT_TRUE(file);
  auto logger = std::make_shared<spdlog::logger>("tov_crash::monitor", std::make_shared<LogFileSink>(*file));
  // A new spdlog logger starts at info, which would drop the debug line below.
  logger->set_level(spdlog::level::trace);
  auto before = system_clock::now();
  logger->info("monitor: started for {}", 42);
  // Joined before the next line is logged, which fixes the order of the three lines.
  std::thread([&] {
    ::pthread_setname_np(::pthread_self(), "dump-server");
    logger->warn("server: client gone");
  }).join();
  logger->debug("after");
  auto after = system_clock::now();

  // The thread group keeps its leading spaces, so the alignment can be checked as well.
  static const std::regex pattern(
      R"(^(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)\.(\d{6})Z (TRACE|DEBUG| INFO| WARN|ERROR) ( *\S+) )"
      R"(tov_crash::monitor: (.*)$)");
  // Read while the logger still holds the file, so each line must already have been written out.
  std::istringstream lines(test::read_file(log_path(tmp.path(), "monitor")));
  std::vector<std::smatch> parsed;
  std::vector<std::string> texts;
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, pattern)) << line;
    std::tm utc{};
    // std::tm counts years from 1900 and months from 0, so 2025-03 becomes 125 and 2.
    utc.tm_year = std::stoi(match[1]) - 1900;
    utc.tm_mon = std::stoi(match[2]) - 1;
    utc.tm_mday = std::stoi(match[3]);
    utc.tm_hour = std::stoi(match[4]);
    utc.tm_min = std::stoi(match[5]);
    utc.tm_sec = std::stoi(match[6]);
    // timegm reads the fields as UTC. mktime would shift them by the local time zone.
    auto stamp = system_clock::from_time_t(::timegm(&utc)) + microseconds(std::stoi(match[7]));
    // The stamp is cut to microseconds, so a line logged at once could seem older than the finer
    // clock value taken before it. The upper bound needs no rounding, as cutting only makes a
    // stamp earlier.
    EXPECT_GE(stamp, floor<microseconds>(before));
    EXPECT_LE(stamp, after);
    texts.push_back(fmt::format("{}|{}|{}", match[8].str(), match[9].str(), match[10].str()));
  }
  // The last "main" has 7 spaces of padding, left by the 11 characters of "dump-server".
  EXPECT_EQ(texts,
            (std::vector<std::string>{" INFO|main|monitor: started for 42",
                                      " WARN|dump-server|server: client gone", "DEBUG|       main|after"}));
}

} // namespace
} // namespace tov::crash
