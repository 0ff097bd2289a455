/*
 * Converts bytes to Base64 text and back through 24-bit groups: three bytes on one side, four
 * 6-bit digits on the other. Both directions share one alphabet, from which the reverse table is
 * built at compile time. Decoding gives up at the first fault and returns no partial result.
 */
#include "base/base64.hpp"

#include <array>
#include <cstdint>

namespace tov::base64 {
namespace {

constexpr std::string_view k_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t k_invalid = 0xFF;

constexpr std::array<std::uint8_t, 256> k_values = [] {
  std::array<std::uint8_t, 256> values{};
  // Digit values end at 63, so the filler cannot be mistaken for one. "=" keeps it too, which is
  // how padding in a wrong place gets refused.
  values.fill(k_invalid);
  for (std::size_t i = 0; i < k_alphabet.size(); ++i)
    values[static_cast<unsigned char>(k_alphabet[i])] = static_cast<std::uint8_t>(i);
  return values;
}();

} // namespace

std::string encode(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts through unsigned char keep bytes of 0x80 and above from sign-extending over the
    // rest of the group. "Man" gives the digits 19, 22, 5, 46, so "TWFu".
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                          static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                          static_cast<unsigned char>(bytes[i + 2]);
    out += k_alphabet[group >> 18 & 63];
    out += k_alphabet[group >> 12 & 63];
    out += k_alphabet[group >> 6 & 63];
    out += k_alphabet[group & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 0)
    return out;
  // One or two bytes remain, and the missing ones count as zero bits: "M" gives the digits 19 and
  // 16, so "TQ==".
  std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
  if (rest == 2)
    group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
  out += k_alphabet[group >> 18 & 63];
  out += k_alphabet[group >> 12 & 63];
  out += rest == 2 ? k_alphabet[group >> 6 & 63] : '=';
  out += '=';
  return out;
}

std::optional<std::string> decode(std::string_view text) {
  if (text.size() % 4 != 0)
    return std::nullopt;
  std::size_t padding = 0;
  // Text that is not empty has at least four characters here, so looking at the one before the
  // last is in bounds.
  if (!text.empty() && text.back() == '=')
    padding = text[text.size() - 2] == '=' ? 2 : 1;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    std::size_t digits = last ? 4 - padding : 4;
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      std::uint8_t value = 0;
      if (k < digits) {
        value = k_values[static_cast<unsigned char>(text[i + k])];
        if (value == k_invalid)
          return std::nullopt;
      }
      // Padding places shift in zeros, so the bytes sit at the same bits in a short group as in a
      // full one.
      group = group << 6 | value;
    }
    // Two digits carry one byte and three carry two. "TQ==" decodes to "M", while "TR==" leaves
    // 0x1000 in the low 16 bits and is refused below.
    out += static_cast<char>(group >> 16 & 0xFF);
    if (digits >= 3)
      out += static_cast<char>(group >> 8 & 0xFF);
    if (digits == 4)
      out += static_cast<char>(group & 0xFF);
    // Canonical text leaves no bits over after the last byte.
    if ((digits == 2 && (group & 0xFFFF) != 0) || (digits == 3 && (group & 0xFF) != 0))
      return std::nullopt;
  }
  return out;
}

} // namespace tov::base64
