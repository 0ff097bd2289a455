/*
 * Splits a pipe's bytes into lines while holding at most one bounded line and one read buffer.
 * What a chunk leaves unfinished stays in pending, or in the skipping flag, until a later read
 * brings the line feed.
 */
#include "tools/line_reader.hpp"

#include <cerrno>
#include <string>

#include <unistd.h>

namespace tov::tools {

void read_lines(int fd, std::size_t longest, LongLine policy, const std::function<bool(std::string_view)>& take) {
  std::string pending;
  bool skipping = false;
  char buffer[8192];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    std::string_view chunk(buffer, static_cast<std::size_t>(got));
    while (!chunk.empty()) {
      const std::size_t nl = chunk.find('\n');
      std::string_view piece = chunk.substr(0, nl);
      // A line of exactly the bound's length still fits. With a bound of 4, "abcdefghij" is handed
      // on as "abcd", "efgh" and, at its line feed, "ij"; under skip none of it is.
      while (!skipping && pending.size() + piece.size() > longest) {
        if (policy == LongLine::skip) {
          skipping = true;
          pending.clear();
          break;
        }
        const std::size_t room = longest - pending.size();
        pending.append(piece.substr(0, room));
        piece.remove_prefix(room);
        if (!take(pending))
          return;
        pending.clear();
      }
      if (!skipping)
        pending.append(piece);
      if (nl == std::string_view::npos)
        break;
      if (!skipping && !take(pending))
        return;
      pending.clear();
      skipping = false;
      chunk.remove_prefix(nl + 1);
    }
  }
  if (!skipping && !pending.empty())
    (void)take(pending);
}

} // namespace tov::tools
