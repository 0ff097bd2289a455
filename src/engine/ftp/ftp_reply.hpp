#pragma once
// Private to engine/ftp: only its own files include this header.
// What the FTP client reads from and reports to its callers: one server reply
// (RFC 959 single- and multi-line forms), the reader that cuts replies out
// of the control connection's bytes, and the client's own error value.
//
// Threads: plain values; a ReplyReader belongs to one session.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/net_cause.hpp"

namespace tov::ftp {

// One complete reply: its code and its text as received (every line, the
// code prefixes included, each line ended by "\r\n" or "\n").
struct Reply {
  std::uint32_t code = 0;
  std::string text;
  friend bool operator==(const Reply&, const Reply&) = default;
};

// The failure of one operation of the client.
struct ClientError {
  enum class Kind {
    io,         // the connection failed or broke; `message` is the system's text
    data,       // the data connection could not be opened; `message` is the system's text
    timed_out,  // a wait ran out
    secure,     // a TLS handshake or certificate failure; `message` says why
    reply,      // the server answered with a code the step does not accept
    other,      // malformed replies, bad addresses: `message`
    unsendable, // a command with CR, LF or NUL in it, refused before it leaves: `message`
    cancelled,  // the caller stopped the operation
  };
  Kind kind = Kind::other;
  std::string message;
  Reply reply; // for `reply`
  // For `io` and `secure`: the system's or OpenSSL's code (its text is `message`).
  net::NetCause cause = {};
  friend bool operator==(const ClientError&, const ClientError&) = default;
};

inline constexpr std::string_view k_invalid_syntax = "Response contains an invalid syntax";
inline constexpr std::string_view k_command_with_newline = "FTP command must not contain CR or LF";
// What ends a command line early on the wire, or smuggles in another one.
inline constexpr std::string_view k_line_breakers{"\r\n\0", 3};
inline constexpr std::string_view k_data_already_open = "Data connection is already open";

// Bounds on what one reply may hold: a server that sends more is broken.
inline constexpr std::size_t k_reply_line_limit = 8192;
inline constexpr std::size_t k_reply_limit = 65536;

// Cuts replies out of a byte stream. Feed it what arrives; it hands out each
// reply once it is complete.
class ReplyReader {
public:
  // Adds bytes; they are kept until a reply is taken.
  void feed(std::string_view bytes) { buffer_ += bytes; }
  // The next complete reply; none while it is still incomplete; the syntax
  // error for bytes that cannot be a reply (or one past the limits).
  std::optional<Reply> next(std::optional<ClientError>& error);
  bool empty() const { return buffer_.empty(); }

private:
  std::string buffer_;
};

// Whether a reply's code is the start of a reply line: three digits followed
// by a space, a hyphen or the line's end.
bool starts_reply_line(std::string_view line);

} // namespace tov::ftp
