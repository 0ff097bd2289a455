#pragma once
// Lines from a file descriptor with a size cap: a longer line is skipped up
// to its line feed without being kept, so one huge line costs no memory and
// the lines after it are read as usual.
//
// Threads: one reader per descriptor, used by one thread.

#include <cstddef>
#include <string>
#include <variant>

namespace tov::mcp {

inline constexpr std::size_t k_line_cap = 4 * 1024 * 1024;

struct Line {
  std::string text; // without the line feed and a carriage return before it
};
struct LineTooLong {};
struct EndOfInput {}; // also a read error: the stream is gone either way
using ReadLine = std::variant<Line, LineTooLong, EndOfInput>;

class LineReader {
public:
  explicit LineReader(int fd, std::size_t cap = k_line_cap) : fd_(fd), cap_(cap) {}

  // Blocks until a whole line (or the end) is there. A last line without a
  // line feed counts as a line.
  ReadLine next();

private:
  bool fill();

  int fd_;
  std::size_t cap_;
  std::string buffer_;
  std::size_t start_ = 0;
  bool ended_ = false;
};

} // namespace tov::mcp
