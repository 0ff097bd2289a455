#include "crash/logline.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

#include <sys/prctl.h>
#include <unistd.h>

namespace tov::crash {
namespace {

std::string_view level_text(spdlog::level::level_enum level) {
  switch (level) {
  case spdlog::level::trace:
    return "TRACE";
  case spdlog::level::debug:
    return "DEBUG";
  case spdlog::level::info:
    return " INFO";
  case spdlog::level::warn:
    return " WARN";
  default:
    return "ERROR";
  }
}

// The name every thread inherits from the process until it is given its own.
const std::string& process_name() {
  static const std::string name = [] {
    std::string text;
    std::ifstream comm("/proc/self/comm");
    std::getline(comm, text);
    return text;
  }();
  return name;
}

void append_escaped(spdlog::memory_buf_t& dest, std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      dest.push_back(c);
      continue;
    }
    switch (c) {
    case '\n':
      fmt::format_to(std::back_inserter(dest), "\\n");
      break;
    case '\r':
      fmt::format_to(std::back_inserter(dest), "\\r");
      break;
    case '\t':
      fmt::format_to(std::back_inserter(dest), "\\t");
      break;
    default:
      fmt::format_to(std::back_inserter(dest), "\\x{:02x}", byte);
    }
  }
}

} // namespace

std::string current_thread_label() {
  pid_t tid = ::gettid();
  if (tid == ::getpid())
    return "main";
  char name[17] = {};
  if (::prctl(PR_GET_NAME, name, 0, 0, 0) == 0 && name[0] != '\0' && name != process_name())
    return name;
  return std::to_string(tid);
}

void LineFormatter::format(const spdlog::details::log_msg& msg, std::string_view thread,
                           spdlog::memory_buf_t& dest) {
  using namespace std::chrono;
  auto micros = time_point_cast<microseconds>(msg.time);
  auto seconds = floor<std::chrono::seconds>(micros);
  std::time_t whole = system_clock::to_time_t(seconds);
  std::tm utc{};
  ::gmtime_r(&whole, &utc);

  std::size_t width = thread_width_.load(std::memory_order_relaxed);
  while (thread.size() > width &&
         !thread_width_.compare_exchange_weak(width, thread.size(), std::memory_order_relaxed)) {
  }
  width = std::max(width, thread.size());

  auto out = std::back_inserter(dest);
  fmt::format_to(out, "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z {} {:>{}} ", utc.tm_year + 1900,
                 utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, (micros - seconds).count(),
                 level_text(msg.level), thread, width);
  append_escaped(dest, std::string_view(msg.logger_name.data(), msg.logger_name.size()));
  fmt::format_to(out, ": ");
  append_escaped(dest, std::string_view(msg.payload.data(), msg.payload.size()));
  dest.push_back('\n');
}

void LogFileSink::log(const spdlog::details::log_msg& msg) {
  spdlog::memory_buf_t line;
  formatter_.format(msg, current_thread_label(), line);
  auto written = file_->write_all(std::string_view(line.data(), line.size()));
  if (written) {
    failing_.store(false, std::memory_order_relaxed);
    return;
  }
  if (!failing_.exchange(true, std::memory_order_relaxed))
    std::fputs(fmt::format("tolvane: log line dropped: {}\n", written.error().message()).c_str(), stderr);
}

} // namespace tov::crash
