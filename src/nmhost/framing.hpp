#pragma once
// Native-messaging frames: a 32-bit length in the machine's byte order (the
// browsers use native order; every platform we run on is little-endian),
// then that many bytes of JSON.
//
// Threads: one reader and one writer per descriptor; calls block.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.hpp"

namespace tov::nmhost {

inline constexpr std::uint32_t k_max_message = 1'048'576;

struct Frame {
  std::string body;
};
// A frame longer than k_max_message, read and dropped.
struct TooLarge {
  std::uint32_t length = 0;
};
// The input ended before (or inside) a length.
struct InputEnd {};

using Incoming = std::variant<Frame, TooLarge, InputEnd>;

// The next frame. An end of input inside a body is a failure; inside an
// oversized frame it only stops the discarding.
Result<Incoming> read_frame(int fd);

// Length, bytes, and nothing kept back (the descriptor is unbuffered).
Result<void> write_frame(int fd, std::string_view body);

} // namespace tov::nmhost
