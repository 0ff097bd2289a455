#pragma once
// Exact JSON bytes: the files we own are pretty-printed (2-space indent, one
// member or element per line, ": " after keys, [] and {} when empty, no final
// line break); channel answers are compact (no white space at all).

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_reader.hpp"

namespace tov::json {

enum class Style : std::uint8_t { pretty, compact };

// The message a write fails with when a text is not valid UTF-8.
inline constexpr std::string_view k_invalid_text = "text contains invalid UTF-8 characters";
inline constexpr std::string_view k_invalid_path = "path contains invalid UTF-8 characters";

// Writes one value in order, like a pull reader in reverse. A value that cannot
// be written makes the writer fail; the first failure is the one reported and
// the rest of the output is discarded.
class Writer {
public:
  explicit Writer(Style style = Style::pretty) : style_(style) {}

  void null();
  void boolean(bool value);
  template <std::integral I> void integer(I value) {
    if constexpr (std::is_signed_v<I>)
      signed_integer(value);
    else
      unsigned_integer(value);
  }
  void signed_integer(std::int64_t value);
  void unsigned_integer(std::uint64_t value);
  // Shortest text that reads back the same (format_double); null when not finite.
  void number(double value);
  // The shortest text that reads back the same, a whole number without a
  // fraction, plain decimals from 1e-7 to below 1e21 and the exponent form
  // outside (1700000000, 1.5, 1e+21), as a browser writes its numbers; null
  // when not finite.
  void shortest_number(double value);
  // Escaped as JSON requires and no further; fails with `invalid_message` when
  // the text is not valid UTF-8.
  void string(std::string_view text, std::string_view invalid_message = k_invalid_text);

  void begin_object();
  void key(std::string_view name);
  void end_object();
  void begin_array();
  void end_array();

  void fail(std::string_view message);
  bool failed() const { return failure_.has_value(); }
  // The bytes, or the first failure.
  Result<std::string> finish() &&;

private:
  void before_value();
  void new_entry();
  void close(char bracket);
  void append_string(std::string_view text, std::string_view invalid_message);

  Style style_;
  std::string out_;
  std::vector<std::uint32_t> entries_; // per open container: entries written so far
  bool after_key_ = false;
  std::optional<std::string> failure_;
};

// The shortest decimal text that reads back as the same double. Plain decimal
// while 1e-5 <= |v| < 1e16, an integral value keeping ".0" (150.0); outside that
// range the exponent form without "+" or leading zeros (1e20, 1.5e-7). -0.0 stays
// "-0.0"; a value that is not finite gives "null".
std::string format_double(double value);

bool is_valid_utf8(std::string_view text);

namespace detail {
// The shortest round-trip digits of a finite, non-zero |value|:
// |value| = 0.DIGITS x 10^point.
struct ShortestDigits {
  std::string digits;
  int point = 0;
};
ShortestDigits shortest_digits(double value);
} // namespace detail

} // namespace tov::json
