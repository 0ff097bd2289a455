// Lines read from a pipe however the writer splits them, and the size cap.
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "mcp/line_reader.hpp"

namespace {

using namespace tov::mcp;

// What the reader makes of `pieces` written one after another to a pipe:
// each line's text, or "<too long>".
std::vector<std::string> read_all(std::vector<std::string> pieces, std::size_t cap) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  std::thread writer([&] {
    for (const auto& piece : pieces)
      EXPECT_EQ(::write(fds[1], piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    ::close(fds[1]);
  });
  LineReader reader(fds[0], cap);
  std::vector<std::string> lines;
  for (;;) {
    ReadLine next = reader.next();
    if (std::holds_alternative<EndOfInput>(next))
      break;
    lines.push_back(std::holds_alternative<Line>(next) ? std::get<Line>(next).text : "<too long>");
  }
  writer.join();
  ::close(fds[0]);
  return lines;
}

TEST(LineReader, ReadsLinesHoweverTheyAreSplit) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(read_all({"one\ntwo\r\nthree"}, 100), (Lines{"one", "two", "three"}));
  EXPECT_EQ(read_all({"on", "e\ntw", "o\r", "\nthree\n"}, 100), (Lines{"one", "two", "three"}));
  EXPECT_EQ(read_all({"\n\n"}, 100), (Lines{"", ""}));
  // A first line that fills more than one read, then one split over reads.
  std::string long_line(200 * 1024, 'x');
  EXPECT_EQ(read_all({long_line + "\nab", "c\n"}, 1024 * 1024), (Lines{long_line, "abc"}));
}

TEST(LineReader, SkipsALineOverTheCapAndGoesOn) {
  using Lines = std::vector<std::string>;
  std::string big(300 * 1024, 'y');
  EXPECT_EQ(read_all({"a\n", big, big, "\nb\n"}, 100 * 1024), (Lines{"a", "<too long>", "b"}));
  EXPECT_EQ(read_all({"a\n" + std::string(101, 'z') + "\nb"}, 100), (Lines{"a", "<too long>", "b"}));
  EXPECT_EQ(read_all({"a\n", big}, 100 * 1024), (Lines{"a", "<too long>"}));
  EXPECT_EQ(read_all({std::string(100, 'z') + "\n"}, 100), (Lines{std::string(100, 'z')}));
}

} // namespace
