/*
 * Converts a digest between raw bytes and the hex string stored in JSON, two digits to a byte with
 * the high half first.
 */
#include "engine/verify_json.hpp"

namespace tov::verify {
namespace {

constexpr char k_hex[] = "0123456789abcdef";

// Gives 0 to 15, or -1 for any other character, which read turns into an error.
int hex_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

} // namespace

json::Result<std::vector<std::uint8_t>> HexDigestCodec::read(json::Reader& reader) {
  std::string_view text = TRY(reader.read_string("a hex string"));
  // This test also keeps text[i + 1] below within the string.
  if (text.size() % 2 != 0)
    return std::unexpected(reader.invalid_value("an even number of hex digits"));
  std::vector<std::uint8_t> digest;
  digest.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hex_value(text[i]);
    const int low = hex_value(text[i + 1]);
    if (high < 0 || low < 0)
      return std::unexpected(reader.invalid_value("a string of hex digits"));
    // "a7" gives 10 * 16 + 7 = 167. An empty string gives an empty digest.
    digest.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return digest;
}

void HexDigestCodec::write(json::Writer& writer, const std::vector<std::uint8_t>& digest) {
  std::string text;
  text.reserve(digest.size() * 2);
  for (std::uint8_t byte : digest) {
    text += k_hex[byte >> 4];
    text += k_hex[byte & 0xF];
  }
  writer.string(text);
}

} // namespace tov::verify
