#pragma once
// The channel's request line, as bytes arrive: where the line ends, whether
// it starts with the right token, and what its bytes ask for once it is
// whole. Pure functions over the bytes read so far, so the socket code stays
// thin and the rules can be fuzzed.
//
// Threads: plain data; any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ipc/envelope.hpp"

namespace tov::ipc {

// 2,101,248 bytes per line, its line feed not counted.
inline constexpr std::size_t k_max_line = 0x201000;

// Gathers one line. A line ends at its first line feed or where the peer
// ended its side; the line feed and whatever follows it are not the line's.
class LineReader {
public:
  enum class State { more, line, too_large };

  explicit LineReader(std::size_t limit = k_max_line) : limit_(limit) {}

  State feed(std::string_view bytes);
  // The peer ended its side: the bytes so far are the line.
  State end();
  State state() const { return state_; }
  // The bytes so far; once the state is `line`, the line alone.
  const std::string& bytes() const { return buffer_; }

private:
  std::size_t limit_;
  std::string buffer_;
  State state_ = State::more;
};

// How the first bytes of a line stand against the token: every writer puts
// {"token":"<token>" first, with or without JSON's white space between its
// parts.
enum class TokenStart { more, matches, differs };
TokenStart token_start(std::string_view head, std::string_view token);

// What a whole line asks for.
enum class Verdict {
  request, // a well-formed request with the right token
  denied,  // not a request, or a wrong token: answered "denied"
  silent,  // not UTF-8, or an HTTP request: never answered
};
struct Screened {
  Verdict verdict = Verdict::denied;
  std::optional<Envelope> envelope; // present only for `request`
};
Screened screen_line(std::string_view line, std::string_view token);

} // namespace tov::ipc
