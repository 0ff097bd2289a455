#pragma once
// Private to engine/pac: only its own files include this header.
// The messages between a script's runner process and the program. Each is one
// type byte, a 32-bit little-endian length and that many bytes.
//
// Program to runner: `start` (the evaluation), then one `resolved` or `my_ip`
// reply per request. Runner to program: `resolve` and `ask_my_ip` requests,
// then `answer` or `failure` as the last message.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tov::pac::channel {

enum Type : char {
  start = 'S',
  resolve = 'R',
  resolved = 'r',
  ask_my_ip = 'I',
  my_ip = 'i',
  answer = 'A',
  failure = 'E',
};

// Larger than any text a script can build within its heap.
inline constexpr std::size_t k_max_payload = 64u << 20;

struct Message {
  char type = 0;
  std::string payload;
};

// The evaluation a runner is asked for.
struct Start {
  std::uint64_t heap_bytes = 0;
  std::optional<std::int64_t> now_ms;
  std::string url;
  std::string host;
  std::string script;
};

std::string encode(const Start& start);
std::optional<Start> decode_start(std::string_view payload);

// The bytes of one message.
std::string frame(char type, std::string_view payload);

// Takes one whole message off the front of `buffer`; none while it holds
// less than one. `too_long` is set for a length past k_max_payload.
std::optional<Message> take(std::string& buffer, bool& too_long);

// Blocking writes and reads on a descriptor, for the runner's side. False or
// none when the other side is gone.
bool write_message(int fd, char type, std::string_view payload);
std::optional<Message> read_message(int fd);

} // namespace tov::pac::channel
