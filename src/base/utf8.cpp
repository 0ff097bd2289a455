/*
 * Checks, decodes, encodes and repairs UTF-8. The decoder alone judges what is well formed;
 * validation and repair walk the text with it, first skipping stretches of ASCII in bulk. Both
 * walks advance by the decoded length, which is at least 1, so they end on any input.
 */
#include "base/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace tov::utf8 {

Decoded decode(std::string_view text, std::size_t pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80)
    return {lead, 1, true};

  std::size_t need = 0;
  char32_t cp = 0;
  // Bounds of the second byte narrow the ranges that would give overlong
  // forms, surrogates or values past U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 could only begin overlong two-byte forms, so they fall through to the last branch,
  // as do stray continuation bytes and F5 to FF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0)
      lo = 0xA0;
    else if (lead == 0xED)
      hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    cp = lead & 0x07;
    if (lead == 0xF0)
      lo = 0x90;
    else if (lead == 0xF4)
      hi = 0x8F;
  } else {
    return {replacement, 1, false};
  }

  // On failure `i` counts the bytes accepted so far, and the offending byte is left for the next
  // call: E2 82 41 gives length 2, then 41 decodes as 'A'.
  std::size_t i = 1;
  for (; i <= need; ++i) {
    if (pos + i >= text.size())
      return {replacement, i, false};
    const unsigned char b = byte(pos + i);
    const unsigned char min = i == 1 ? lo : 0x80;
    const unsigned char max = i == 1 ? hi : 0xBF;
    if (b < min || b > max)
      return {replacement, i, false};
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, need + 1, true};
}

namespace {

// How many bytes from `pos` on are ASCII, taken eight at a time: long texts
// (a channel answer of megabytes) are mostly ASCII.
std::size_t ascii_run(std::string_view text, std::size_t pos) {
  std::size_t i = pos;
  while (text.size() - i >= 8) {
    std::uint64_t word;
    // Copied because the position may not be aligned for a 64-bit read. The mask tests the top bit
    // of all eight bytes, so byte order doesn't matter.
    std::memcpy(&word, text.data() + i, 8);
    if (word & 0x8080808080808080u)
      break;
    i += 8;
  }
  // Covers a tail shorter than eight bytes, and the ASCII bytes ahead of the one that stopped the
  // word loop.
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80)
    ++i;
  return i - pos;
}

} // namespace

bool is_valid(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    pos += ascii_run(text, pos);
    if (pos == text.size())
      break;
    const Decoded d = decode(text, pos);
    if (!d.well_formed)
      return false;
    pos += d.length;
  }
  return true;
}

bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80)
      return false;
  return true;
}

void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string sanitized(std::string_view text) {
  std::string out;
  // Only a first estimate: U+FFFD takes three bytes, so replacing single bad bytes can make the
  // output longer than the input.
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t run = ascii_run(text, pos);
    out.append(text.substr(pos, run));
    pos += run;
    if (pos == text.size())
      break;
    const Decoded d = decode(text, pos);
    if (d.well_formed)
      out.append(text.substr(pos, d.length));
    else
      append(out, replacement);
    pos += d.length;
  }
  return out;
}

} // namespace tov::utf8
