#pragma once
// Numbers read from outside input (header fields, server replies): decimal
// digits and nothing else. No sign, no white space, no prefix or suffix, and
// a value the type cannot hold is refused rather than cut short or wrapped:
// a server that writes "1e3" or "+5" did not send a number, and taking the
// digits we recognise would make up one it never meant.
//
// Callers trim the white space their format allows before they ask.

#include <charconv>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tov::decimal {

// At least one character, every one of them '0' to '9'.
constexpr bool is_digits(std::string_view text) {
  if (text.empty())
    return false;
  for (char c : text)
    if (c < '0' || c > '9')
      return false;
  return true;
}

// The value of `text` when it is digits only and fits T; none otherwise.
template <std::unsigned_integral T = std::uint64_t> std::optional<T> parse(std::string_view text) {
  if (!is_digits(text))
    return std::nullopt;
  T value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

} // namespace tov::decimal
