#include "ipc/line_reader.hpp"

#include "base/utf8.hpp"
#include "ipc/token.hpp"

namespace tov::ipc {
namespace {

// The opening every writer puts first, {"token":", in pieces that JSON's
// white space may stand between.
constexpr std::string_view k_opening_pieces[] = {"{", "\"token\"", ":", "\""};

bool json_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A browser pointed at the port sends "GET / HTTP/1.1".
bool looks_like_http(std::string_view line) {
  auto space = line.rfind(' ');
  std::string_view last = space == std::string_view::npos ? line : line.substr(space + 1);
  return last.size() >= 5 && last.starts_with("HTTP/");
}

} // namespace

LineReader::State LineReader::feed(std::string_view bytes) {
  if (state_ != State::more)
    return state_;
  std::size_t searched = buffer_.size();
  buffer_.append(bytes);
  if (auto end = buffer_.find('\n', searched); end != std::string::npos) {
    if (end > limit_) {
      buffer_.clear();
      return state_ = State::too_large;
    }
    buffer_.resize(end);
    return state_ = State::line;
  }
  if (buffer_.size() > limit_) {
    buffer_.clear();
    return state_ = State::too_large;
  }
  return state_;
}

LineReader::State LineReader::end() {
  if (state_ == State::more)
    state_ = State::line;
  return state_;
}

TokenStart token_start(std::string_view head, std::string_view token) {
  std::size_t at = 0;
  for (std::string_view piece : k_opening_pieces) {
    while (at < head.size() && json_space(head[at]))
      ++at;
    const std::string_view rest = head.substr(at);
    const std::size_t seen = std::min(rest.size(), piece.size());
    if (rest.substr(0, seen) != piece.substr(0, seen))
      return TokenStart::differs;
    if (seen < piece.size())
      return TokenStart::more;
    at += piece.size();
  }
  // Nothing of the token itself is judged before all of it is there: the
  // comparison takes the same time wherever the first difference lies.
  if (head.size() < at + token.size() + 1)
    return TokenStart::more;
  bool same = token_matches(head.substr(at, token.size()), token);
  return same && head[at + token.size()] == '"' ? TokenStart::matches : TokenStart::differs;
}

Screened screen_line(std::string_view line, std::string_view token) {
  if (!utf8::is_valid(line))
    return {Verdict::silent, std::nullopt};
  while (line.ends_with('\r'))
    line.remove_suffix(1);
  if (looks_like_http(line))
    return {Verdict::silent, std::nullopt};
  auto request = read_request_line(line);
  if (!request || !token_matches(request->token, token))
    return {Verdict::denied, std::nullopt};
  return {Verdict::request, std::move(request->envelope)};
}

} // namespace tov::ipc
