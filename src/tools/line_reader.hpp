#pragma once
// Reading a helper's output line by line: a pipe read to its end (or until
// the reader has had enough), each line handed on without its "\n", and the
// length of a line bounded, so that output without line feeds never grows
// the reader's memory.
//
// Threads: the caller's (it blocks on the pipe).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace tov::tools {

// What happens to a line longer than the bound: handed on in pieces of the
// bound's length, or dropped whole.
enum class LongLine : std::uint8_t { pieces, skip };

// Reads `fd` until its end or until `take` answers false; the last line may
// lack its "\n". Interrupted reads are retried.
void read_lines(int fd, std::size_t longest, LongLine policy, const std::function<bool(std::string_view)>& take);

} // namespace tov::tools
