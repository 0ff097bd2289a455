#pragma once
// Base64 with the standard alphabet of RFC 4648 ("+" and "/"), padded with "="
// to a multiple of four. Decoding is strict: only canonical text is accepted,
// so one byte string has exactly one text and a text that was changed by hand
// or cut short is refused instead of read as other bytes.

#include <optional>
#include <string>
#include <string_view>

namespace tov::base64 {

std::string encode(std::string_view bytes);

// The bytes, or nothing when `text` is not canonical Base64: a length that is
// not a multiple of four, a character outside the alphabet, "=" anywhere but
// in the last one or two places, or bits left over after the last byte.
std::optional<std::string> decode(std::string_view text);

} // namespace tov::base64
