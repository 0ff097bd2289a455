#pragma once
// The log line and the sink that writes lines into a LogFile:
// "2025-03-07T14:05:09.123456Z  INFO main tov_engine::download: started\n"
// (UTC time, level in five characters, thread name aligned to the longest so
// far, target, message). No colours; control characters in the target or the
// message are escaped so one event stays one line.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/sink.h>

#include "crash/logfile.hpp"

namespace tov::crash {

// "main" on the main thread; else the thread's name; else, for a thread that
// was never named (it still carries the name it inherited from the process),
// its thread number.
std::string current_thread_label();

class LineFormatter {
public:
  // Appends the line of `msg` logged on a thread labelled `thread` to `dest`.
  void format(const spdlog::details::log_msg& msg, std::string_view thread, spdlog::memory_buf_t& dest);

private:
  // The longest thread label written so far; labels are right-aligned to it.
  std::atomic<std::size_t> thread_width_{0};
};

class LogFileSink final : public spdlog::sinks::sink {
public:
  explicit LogFileSink(std::shared_ptr<LogFile> file) : file_(std::move(file)) {}

  void log(const spdlog::details::log_msg& msg) override;
  // Lines go straight to the file; nothing waits in a buffer.
  void flush() override {}
  // The line format is fixed.
  void set_pattern(const std::string&) override {}
  void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

private:
  std::shared_ptr<LogFile> file_;
  LineFormatter formatter_;
  // Reports a failing file on standard error once, not once per line.
  std::atomic<bool> failing_{false};
};

} // namespace tov::crash
