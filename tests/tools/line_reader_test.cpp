// Helper output read line by line through a real pipe: lines split across
// reads, a last line without its line feed, long lines in pieces or dropped,
// and a reader that has had enough.

#include "tools/line_reader.hpp"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

namespace tov::tools {
namespace {

// What `read_lines` hands on for `output`, written in writes of `step` bytes.
std::vector<std::string> lines_of(const std::string& output, std::size_t step, std::size_t longest, LongLine policy,
                                  std::size_t stop_after = 0) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  std::thread writer([&] {
    for (std::size_t at = 0; at < output.size(); at += step)
      if (::write(fds[1], output.data() + at, std::min(step, output.size() - at)) < 0)
        break;
    ::close(fds[1]);
  });
  std::vector<std::string> lines;
  read_lines(fds[0], longest, policy, [&](std::string_view line) {
    lines.emplace_back(line);
    return stop_after == 0 || lines.size() < stop_after;
  });
  ::close(fds[0]);
  writer.join();
  return lines;
}

TEST(ReadLines, SplitsAcrossReadsAndBoundsLongLines) {
  const std::string long_line(25, 'x');
  struct Case {
    const char* what;
    std::string output;
    std::size_t step, longest;
    LongLine policy;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"lines across reads", "one\ntwo\nthree\n", 2, 100, LongLine::pieces, {"one", "two", "three"}},
      {"a last line without its feed", "a\nb", 1, 100, LongLine::pieces, {"a", "b"}},
      {"empty lines stay", "a\n\nb\n", 3, 100, LongLine::pieces, {"a", "", "b"}},
      {"a long line in pieces", long_line + "\nend\n", 4, 10, LongLine::pieces,
       {std::string(10, 'x'), std::string(10, 'x'), std::string(5, 'x'), "end"}},
      {"a line of exactly the bound", std::string(10, 'y') + "\nz\n", 3, 10, LongLine::pieces,
       {std::string(10, 'y'), "z"}},
      {"a long line dropped", "keep\n" + long_line + "\nalso\n", 4, 10, LongLine::skip, {"keep", "also"}},
      {"a long last line dropped", "keep\n" + long_line, 7, 10, LongLine::skip, {"keep"}},
      {"nothing", "", 1, 10, LongLine::pieces, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lines_of(c.output, c.step, c.longest, c.policy), c.want) << c.what;
}

TEST(ReadLines, StopsWhenTheReaderHasHadEnough) {
  EXPECT_EQ(lines_of("1\n2\n3\n4\n", 8, 100, LongLine::pieces, 2), (std::vector<std::string>{"1", "2"}));
}

} // namespace
} // namespace tov::tools
