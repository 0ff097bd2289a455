#include "ipc/line_reader.hpp"

#include "base/utf8.hpp"
#include "ipc/token.hpp"

namespace tov::ipc {
namespace {

constexpr std::string_view k_opening = "{\"token\":\"";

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
  std::size_t opening = std::min(head.size(), k_opening.size());
  if (head.substr(0, opening) != k_opening.substr(0, opening))
    return TokenStart::differs;
  // Nothing of the token itself is judged before all of it is there: the
  // comparison takes the same time wherever the first difference lies.
  std::size_t whole = k_opening.size() + token.size() + 1;
  if (head.size() < whole)
    return TokenStart::more;
  std::string_view given = head.substr(k_opening.size(), token.size());
  bool same = token_matches(given, token);
  return same && head[whole - 1] == '"' ? TokenStart::matches : TokenStart::differs;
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
