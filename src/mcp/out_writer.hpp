#pragma once
// The one writer of standard output: whole lines, one at a time, from any
// thread, so answers finished in any order never mix.
//
// Threads: any; `write_line` takes a lock for the length of one write.

#include <mutex>
#include <string_view>

namespace tov::mcp {

class OutWriter {
public:
  explicit OutWriter(int fd) : fd_(fd) {}

  // False when the stream is broken (then and from now on, nothing is written).
  bool write_line(std::string_view line);

private:
  int fd_;
  std::mutex mutex_;
  bool broken_ = false;
};

} // namespace tov::mcp
