/*
 * Reads a torrent key from text and writes info hashes as text. Length alone picks the form: 40
 * characters are read as a hash even if all are decimal digits, and a bad digit there is refused
 * without trying a number.
 */
#include "torrent/key.hpp"

#include <charconv>

#include "base/ascii.hpp"

namespace tov::torrent {

TorrentResult<TorrentKey> parse_torrent_key(std::string_view text) {
  if (text.size() == 40) {
    InfoHash hash{};
    for (std::size_t i = 0; i < hash.size(); ++i) {
      const int high = ascii::hex_value(text[2 * i]);
      const int low = ascii::hex_value(text[2 * i + 1]);
      if (high < 0 || low < 0)
        return std::unexpected(TorrentErrorKind::not_in_list);
      hash[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return hash;
  }
  if (text.starts_with('+'))
    text.remove_prefix(1);
  // After one "+" a digit must follow, so "++5" and "-5" are refused.
  if (text.empty() || text.front() < '0' || text.front() > '9')
    return std::unexpected(TorrentErrorKind::not_in_list);
  std::uint64_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  // Ids beyond 64 bits and trailing characters are refused too.
  if (error != std::errc{} || end != text.data() + text.size())
    return std::unexpected(TorrentErrorKind::not_in_list);
  return id;
}

std::string hash_text(const InfoHash& hash) {
  std::string text;
  text.reserve(40);
  for (const std::uint8_t byte : hash) {
    text += ascii::k_lower_hex[byte >> 4];
    text += ascii::k_lower_hex[byte & 15];
  }
  return text;
}

} // namespace tov::torrent
