#include "mcp/line_reader.hpp"

#include <cerrno>

#include <unistd.h>

namespace tov::mcp {
namespace {

constexpr std::size_t k_chunk = 64 * 1024;

Line finish(std::string text) {
  if (!text.empty() && text.back() == '\r')
    text.pop_back();
  return Line{std::move(text)};
}

} // namespace

bool LineReader::fill() {
  if (ended_)
    return false;
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  std::size_t old = buffer_.size();
  buffer_.resize(old + k_chunk);
  ssize_t n;
  do
    n = ::read(fd_, buffer_.data() + old, k_chunk);
  while (n < 0 && errno == EINTR);
  buffer_.resize(old + (n > 0 ? static_cast<std::size_t>(n) : 0));
  if (n <= 0)
    ended_ = true;
  return n > 0;
}

ReadLine LineReader::next() {
  // Bytes after start_ already searched for a line feed; fill() moves the
  // kept bytes to the front, so the count is kept relative to start_.
  std::size_t scanned = 0;
  bool skipping = false;
  while (true) {
    std::size_t end = buffer_.find('\n', start_ + scanned);
    if (end != std::string::npos) {
      std::size_t from = start_;
      start_ = end + 1;
      if (skipping || end - from > cap_)
        return LineTooLong{};
      return finish(buffer_.substr(from, end - from));
    }
    if (skipping || buffer_.size() - start_ > cap_) {
      // Drop what is kept of the long line; only its end is still wanted.
      skipping = true;
      buffer_.clear();
      start_ = 0;
    }
    scanned = buffer_.size() - start_;
    if (!fill()) {
      if (skipping)
        return LineTooLong{};
      if (start_ < buffer_.size()) {
        std::string rest = buffer_.substr(start_);
        start_ = buffer_.size();
        return finish(std::move(rest));
      }
      return EndOfInput{};
    }
  }
}

} // namespace tov::mcp
