/*
 * Moves length-prefixed messages over raw descriptors. read_frame takes the four length bytes and
 * then the body through read_fully, which repeats read_some until the count is met or the input
 * ends. A body over the limit goes through discard instead, so the next call still starts at a
 * length. write_frame sends length and body from one buffer.
 */
#include "nmhost/framing.hpp"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace tov::nmhost {
namespace {

constexpr std::size_t k_discard_piece = 8192;

// One read, retried when interrupted; 0 at the end of input.
Result<std::size_t> read_some(int fd, char* out, std::size_t want) {
  while (true) {
    ssize_t n = ::read(fd, out, want);
    if (n >= 0)
      return static_cast<std::size_t>(n);
    if (errno != EINTR)
      return std::unexpected(Error::from_errno("read"));
  }
}

// Bytes read into `out` (fewer than asked only at the end of input).
Result<std::size_t> read_fully(int fd, char* out, std::size_t want) {
  std::size_t got = 0;
  while (got < want) {
    std::size_t n = TRY(read_some(fd, out + got, want - got));
    if (n == 0)
      break;
    got += n;
  }
  return got;
}

Result<void> discard(int fd, std::uint32_t length) {
  char piece[k_discard_piece];
  std::uint64_t left = length;
  while (left > 0) {
    // Asks for no more than is left: a 10,000-byte body is read as at most 8192 bytes and then the
    // rest, and the following frame stays unread.
    std::size_t n = TRY(read_some(fd, piece, left < sizeof piece ? left : sizeof piece));
    if (n == 0)
      break;
    left -= n;
  }
  return {};
}

} // namespace

Result<Incoming> read_frame(int fd) {
  char prefix[4];
  if (TRY(read_fully(fd, prefix, sizeof prefix)) < sizeof prefix)
    return InputEnd{};
  std::uint32_t length;
  std::memcpy(&length, prefix, sizeof length);
  // Tested before the body is allocated, so a huge length costs no more memory than one piece.
  if (length > k_max_message) {
    TRY(discard(fd, length));
    return TooLarge{length};
  }
  std::string body(length, '\0');
  if (TRY(read_fully(fd, body.data(), length)) < length)
    return std::unexpected(Error("the input ended inside a message"));
  return Frame{std::move(body)};
}

Result<void> write_frame(int fd, std::string_view body) {
  std::uint32_t length = static_cast<std::uint32_t>(body.size());
  std::string bytes(reinterpret_cast<const char*>(&length), sizeof length);
  bytes.append(body);
  std::string_view left = bytes;
  while (!left.empty()) {
    ssize_t n = ::write(fd, left.data(), left.size());
    // An interrupted write took nothing, so the same bytes are tried again.
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return std::unexpected(Error::from_errno("write"));
    // A pipe may take only part of the bytes; the next turn sends the rest.
    left.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

} // namespace tov::nmhost
