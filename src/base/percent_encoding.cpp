/*
 * Percent-encodes and decodes bytes for URLs. A table built at compile time holds, for each byte,
 * a mask of the sets that encode it, and the encoder tests one bit of it per input byte. Decoding
 * needs no set: it turns back each complete escape and copies the rest.
 */
#include "base/percent_encoding.hpp"

#include <array>
#include <cstdint>

#include "base/ascii.hpp"

namespace tov::url {

namespace {

// One bit per set; a byte's mask says in which sets it is encoded, so that
// encoding is one table look-up per byte.
constexpr std::uint8_t bit(EncodeSet set) {
  return static_cast<std::uint8_t>(1u << static_cast<int>(set));
}

// Marks `first` and the sets numbered after it, so it depends on the order of EncodeSet and on
// form_urlencoded being last. The mask has room for eight sets.
constexpr std::uint8_t from(EncodeSet first) {
  std::uint8_t mask = 0;
  for (int s = static_cast<int>(first); s <= static_cast<int>(EncodeSet::form_urlencoded); ++s)
    mask |= bit(static_cast<EncodeSet>(s));
  return mask;
}

constexpr std::array<std::uint8_t, 256> build_table() {
  std::array<std::uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b)
    if (b < 0x20 || b > 0x7E)
      table[b] = from(EncodeSet::c0_control);

  const auto add = [&](std::string_view chars, std::uint8_t mask) {
    for (char c : chars)
      table[static_cast<unsigned char>(c)] |= mask;
  };
  // fragment stands apart; every later set extends query.
  const std::uint8_t query_and_later = from(EncodeSet::query);
  add(" \"<>", bit(EncodeSet::fragment) | query_and_later);
  add("`", bit(EncodeSet::fragment) | from(EncodeSet::path));
  add("#", query_and_later);
  add("'", bit(EncodeSet::special_query) | bit(EncodeSet::form_urlencoded));
  add("?{}", from(EncodeSet::path));
  add("/:;=@[\\]^|", from(EncodeSet::userinfo));
  // The percent sign is encoded only from `component` on; with the earlier sets an escape already
  // in the input, such as %41, passes unchanged.
  add("$%&+,", from(EncodeSet::component));
  add("!()~", bit(EncodeSet::form_urlencoded));
  return table;
}

constexpr std::array<std::uint8_t, 256> k_table = build_table();

constexpr char k_hex[] = "0123456789ABCDEF";

} // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) {
  return (k_table[byte] & bit(set)) != 0;
}

void append_percent_encoded(std::string& out, std::string_view bytes, EncodeSet set, SpaceAsPlus space) {
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    // Tested before the set, so a space becomes a plus whether or not the set encodes it.
    if (space == SpaceAsPlus::yes && b == ' ') {
      out.push_back('+');
    } else if (in_encode_set(b, set)) {
      out.push_back('%');
      out.push_back(k_hex[b >> 4]);
      out.push_back(k_hex[b & 0xF]);
    } else {
      out.push_back(ch);
    }
  }
}

std::string percent_encode(std::string_view bytes, EncodeSet set, SpaceAsPlus space) {
  std::string out;
  out.reserve(bytes.size());
  append_percent_encoded(out, bytes, set, space);
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%41" decodes to "A", while "%4" and "%zz" are copied
    // as they stand. A plus stays a plus.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = ascii::hex_value(text[i + 1]);
      const int low = ascii::hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        // Skips the digits, so the output is not decoded again: "%2541" gives "%41", not "A".
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

} // namespace tov::url
