/*
 * Builds JSON text by appending to one string as the caller walks a value, and holds the number
 * and UTF-8 helpers this needs. Each value first passes through `before_value`, which, together
 * with `new_entry`, places commas and line breaks from a stack of entry counts, one per open
 * container. Calls must therefore nest properly: a key is followed by its value, and each begin by
 * its end. A failure does not interrupt the calls; it is kept until `finish`, which then gives the
 * error in place of the text.
 */
#include "base/json_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include "base/utf8.hpp"

namespace tov::json {

namespace {

constexpr char k_hex[] = "0123456789abcdef";

// Whether every byte is ASCII from the space on and no quote or backslash.
bool plain_ascii(std::string_view text) {
  // Multiplying `ones` by a byte value copies that byte into all eight places, so one subtraction
  // or XOR acts on eight characters.
  constexpr std::uint64_t ones = 0x0101010101010101u;
  constexpr std::uint64_t highs = 0x8080808080808080u;
  std::size_t i = 0;
  for (; text.size() - i >= 8; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    // Non-zero exactly when some byte of x is zero. A borrow may mark a byte above a real zero as
    // well, which does not matter, as only the whole word's answer is used. The XOR below turns
    // each quote or backslash into such a zero byte.
    auto zero_byte = [&](std::uint64_t x) { return (x - ones) & ~x & highs; };
    // A byte under 0x20 borrows and gets its high bit set: 0x1F - 0x20 gives 0xFF, while 0x20 -
    // 0x20 gives 0. `~word` drops bytes whose high bit was already set; the `highs` test catches
    // those.
    const std::uint64_t below_space = (word - 0x20 * ones) & ~word & highs;
    if (((word & highs) | below_space | zero_byte(word ^ (0x22 * ones)) | zero_byte(word ^ (0x5C * ones))) !=
        0)
      return false;
  }
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\')
      return false;
  }
  return true;
}

} // namespace

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void Writer::signed_integer(std::int64_t value) {
  before_value();
  // The longest 64-bit integers, -9223372036854775808 and 18446744073709551615, take 20
  // characters, so the conversion cannot run out of room.
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, result.ptr);
}

void Writer::unsigned_integer(std::uint64_t value) {
  before_value();
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, result.ptr);
}

void Writer::number(double value) {
  before_value();
  out_ += format_double(value);
}

void Writer::shortest_number(double value) {
  before_value();
  if (!std::isfinite(value)) {
    out_ += "null";
    return;
  }
  // Plain decimals where JavaScript writes them (a browser's own numbers),
  // the exponent form outside them.
  const double size = std::fabs(value);
  char buffer[400];
  auto result = size >= 1e-7 && size < 1e21
                    ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                    : std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, result.ptr);
}

void Writer::string(std::string_view text, std::string_view invalid_message) {
  before_value();
  append_string(text, invalid_message);
}

void Writer::begin_object() {
  before_value();
  out_ += '{';
  entries_.push_back(0);
}

// Writes the comma and indent for the whole member, then sets `after_key_` so that the value's own
// `before_value` adds neither. It needs an open object, since `new_entry` uses the top of
// `entries_`.
void Writer::key(std::string_view name) {
  new_entry();
  append_string(name, k_invalid_text);
  out_ += style_ == Style::pretty ? ": " : ":";
  after_key_ = true;
}

void Writer::end_object() {
  close('}');
}

void Writer::begin_array() {
  before_value();
  out_ += '[';
  entries_.push_back(0);
}

void Writer::end_array() {
  close(']');
}

// Later messages are dropped, so the error reported is the one nearest the cause.
void Writer::fail(std::string_view message) {
  if (!failure_)
    failure_ = std::string(message);
}

Result<std::string> Writer::finish() && {
  if (failure_)
    return std::unexpected(Error(std::move(*failure_)));
  return std::move(out_);
}

// Three cases: after a key the separator is already written and only the flag is cleared; inside
// an array the value is a new entry; at the top level nothing is put before it.
void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!entries_.empty())
    new_entry();
}

void Writer::new_entry() {
  if (entries_.back()++ > 0)
    out_ += ',';
  if (style_ == Style::pretty) {
    out_ += '\n';
    out_.append(2 * entries_.size(), ' ');
  }
}

// The count is popped before indenting, so the bracket lines up with the line that opened the
// container: with one container still open around it, it stands after two spaces. Without entries
// no line break is written, which gives [] and {}.
void Writer::close(char bracket) {
  bool had_entries = entries_.back() > 0;
  entries_.pop_back();
  if (had_entries && style_ == Style::pretty) {
    out_ += '\n';
    out_.append(2 * entries_.size(), ' ');
  }
  out_ += bracket;
}

void Writer::append_string(std::string_view text, std::string_view invalid_message) {
  // Most texts are ASCII needing no escape: one look, eight bytes at a time,
  // and they are copied whole.
  if (plain_ascii(text)) {
    out_ += '"';
    out_.append(text);
    out_ += '"';
    return;
  }
  if (!is_valid_utf8(text)) {
    fail(invalid_message);
    return;
  }
  out_ += '"';
  // Runs of bytes that need no escape are copied whole.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The cast keeps the bytes of multi-byte characters out of the escapes: as a signed char they
    // would be negative and so count as below 0x20.
    if (static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\')
      continue;
    out_.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
    case '"':
      out_ += "\\\"";
      break;
    case '\\':
      out_ += "\\\\";
      break;
    case '\b':
      out_ += "\\b";
      break;
    case '\f':
      out_ += "\\f";
      break;
    case '\n':
      out_ += "\\n";
      break;
    case '\r':
      out_ += "\\r";
      break;
    case '\t':
      out_ += "\\t";
      break;
    default:
      out_ += "\\u00";
      out_ += k_hex[(c >> 4) & 0xF];
      out_ += k_hex[c & 0xF];
    }
  }
  out_.append(text.data() + run, text.size() - run);
  out_ += '"';
}

namespace detail {

// 150.0 prints as 1.5e+02, giving digits "15" and power 2. The point moves from after the first
// digit to before it, so `point` is 3: 0.15 x 10^3.
ShortestDigits shortest_digits(double value) {
  // Scientific form gives the shortest round-trip digits: "d.ddde±x".
  char buffer[40];
  auto result =
      std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
  std::string_view text(buffer, result.ptr);
  auto e = text.find('e');
  ShortestDigits out;
  for (char c : text.substr(0, e))
    if (c != '.')
      out.digits += c;
  std::string_view exponent = text.substr(e + 1);
  // std::from_chars takes a minus sign but no plus, and would leave `power` at 0 for "+02".
  if (!exponent.empty() && exponent.front() == '+')
    exponent.remove_prefix(1);
  int power = 0;
  std::from_chars(exponent.data(), exponent.data() + exponent.size(), power);
  out.point = power + 1;
  return out;
}

} // namespace detail

std::string format_double(double value) {
  if (!std::isfinite(value))
    return "null";
  std::string text = std::signbit(value) ? "-" : "";
  // Zero has no digits to place, so it is answered here, after signbit has kept the sign of -0.0.
  if (value == 0)
    return text + "0.0";
  auto [digits, point] = detail::shortest_digits(value);
  auto n = static_cast<int>(digits.size());
  // 150.0 has two digits and point 3, so one zero is added: "150.0". 1.5 has point 1 and is split
  // after one digit. 1e16 has point 17 and goes on to the exponent form.
  if (point > 0 && point <= 16) {
    if (n <= point)
      return text + digits + std::string(static_cast<std::size_t>(point - n), '0') + ".0";
    return text + digits.substr(0, static_cast<std::size_t>(point)) + "." +
           digits.substr(static_cast<std::size_t>(point));
  }
  // 1e-5 has point -4, so four zeros precede its digit: 0.00001. 1e-6 has point -5 and becomes
  // "1e-6".
  if (point > -5 && point <= 0)
    return text + "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  text += digits[0];
  if (n > 1) {
    text += '.';
    text += digits.substr(1);
  }
  return text + "e" + std::to_string(point - 1);
}

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    // Eight plain ASCII bytes at a time.
    while (n - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      if (word & 0x8080808080808080u)
        break;
      i += 8;
    }
    if (i == n)
      break;
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not UTF-8.
    const utf8::Decoded decoded = utf8::decode(text, i);
    if (!decoded.well_formed)
      return false;
    i += decoded.length;
  }
  return true;
}

} // namespace tov::json
