/*
 * Makes a random token as hexadecimal text and compares two such tokens.
 */
#include "ipc/token.hpp"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include <sys/random.h>

namespace tov::ipc {

std::string new_token() {
  std::array<std::uint8_t, 32> bytes{};
  std::size_t filled = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
  // on from `filled` until the array is full.
  while (filled < bytes.size()) {
    ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0 && errno == EINTR)
      continue;
    // A guessable token would open the channel to every local user.
    if (got <= 0)
      std::abort();
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char k_hex[] = "0123456789abcdef";
  std::string token;
  token.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    // High half first: 0xA7 becomes "a7".
    token.push_back(k_hex[byte >> 4]);
    token.push_back(k_hex[byte & 0xF]);
  }
  return token;
}

bool token_matches(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size())
    return false;
  // Collects the differing bits of all pairs without an early exit; one differing bit keeps it
  // nonzero.
  unsigned char differences = 0;
  for (std::size_t i = 0; i < given.size(); ++i)
    differences |= static_cast<unsigned char>(given[i] ^ expected[i]);
  return differences == 0;
}

} // namespace tov::ipc
