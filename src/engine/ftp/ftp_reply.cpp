/*
 * Cuts complete server replies out of the buffered bytes. Each call to next() scans from the start
 * of the buffer, and bytes after a finished reply stay for the next call.
 */
#include "engine/ftp/ftp_reply.hpp"

#include "base/ascii.hpp"

namespace tov::ftp {

namespace {

ClientError syntax_error() {
  return ClientError{ClientError::Kind::other, std::string(k_invalid_syntax), {}};
}

std::string_view without_line_end(std::string_view line) {
  if (line.ends_with('\n'))
    line.remove_suffix(1);
  if (line.ends_with('\r'))
    line.remove_suffix(1);
  return line;
}

} // namespace

bool starts_reply_line(std::string_view line) {
  line = without_line_end(line);
  if (line.size() < 3 || !ascii::is_digit(line[0]) || !ascii::is_digit(line[1]) || !ascii::is_digit(line[2]))
    return false;
  return line.size() == 3 || line[3] == ' ' || line[3] == '-';
}

std::optional<Reply> ReplyReader::next(std::optional<ClientError>& error) {
  error.reset();
  std::size_t line_start = 0;
  std::string_view code;
  bool multi_line = false;
  while (true) {
    std::size_t end = buffer_.find('\n', line_start);
    if (end == std::string::npos) {
      // Without a line end yet, the unfinished line and the whole buffer are still held to the
      // limits, so a server that never ends a line cannot make the buffer grow on and on.
      if (buffer_.size() - line_start > k_reply_line_limit || buffer_.size() > k_reply_limit)
        error = syntax_error();
      return std::nullopt;
    }
    std::string_view line = std::string_view(buffer_).substr(line_start, end + 1 - line_start);
    if (line.size() > k_reply_line_limit || end + 1 > k_reply_limit) {
      error = syntax_error();
      return std::nullopt;
    }
    std::string_view bare = without_line_end(line);
    if (line_start == 0) {
      if (!starts_reply_line(bare)) {
        error = syntax_error();
        return std::nullopt;
      }
      code = bare.substr(0, 3);
      multi_line = bare.size() > 3 && bare[3] == '-';
    }
    line_start = end + 1;
    // A multi-line reply ends at the line that starts with its code and a
    // space (RFC 959 4.2); lines in between may hold anything.
    bool first = line.data() == buffer_.data();
    // With the code 211, "211-More" and " 211 x" do not end the reply, but "211 End" or a bare
    // "211" does.
    bool last = !multi_line || (!first && bare.size() >= 3 && bare.substr(0, 3) == code &&
                                (bare.size() == 3 || bare[3] == ' '));
    if (last) {
      Reply reply;
      // The number must be worked out before the erase below, because `code` is a view into the
      // buffer. The digits '2', '1', '1' give 200 + 10 + 1 = 211.
      reply.code = static_cast<std::uint32_t>((code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0'));
      reply.text = buffer_.substr(0, line_start);
      buffer_.erase(0, line_start);
      return reply;
    }
  }
}

} // namespace tov::ftp
