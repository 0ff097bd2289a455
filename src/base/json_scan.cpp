#include "base/json_scan.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <tuple>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/ascii.hpp"
#include "base/utf8.hpp"

namespace tov::json::detail {
namespace {

// The length of the well-formed UTF-8 sequence of two to four bytes at `at`,
// or 0 (overlong forms, surrogates and values past U+10FFFF are not UTF-8).
std::size_t utf8_length(const char* at, const char* end) {
  const utf8::Decoded decoded = utf8::decode(std::string_view(at, static_cast<std::size_t>(end - at)), 0);
  return decoded.well_formed && decoded.length > 1 ? decoded.length : 0;
}

class Scanner {
public:
  Scanner(std::string_view text, Tape& tape, std::string_view key, const ElementSink* sink)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()), tape_(tape), out_(&tape),
        key_(key), sink_(sink) {}

  // The text read from `source` into a window of its own: only the bytes from
  // the current token on are held.
  Scanner(const TextSource& source, Tape& tape, std::string_view key, const ElementSink* sink)
      : Scanner(std::string_view(), tape, key, sink) {
    source_ = &source;
    window_.resize(k_window);
    begin_ = p_ = end_ = window_.data();
    refill();
  }

  // The elements of the array under the key are checked and left off.
  void drop_elements() { drop_elements_ = true; }

  // The elements of the array under the key are cut into runs for `sink`.
  void cut_elements(std::size_t run_size, const RunSink& sink) {
    run_size_ = run_size;
    runs_ = &sink;
  }

  // The text is a run of elements standing at `place`, as deep as the
  // elements of the array handed out.
  void read_run_at(const TextPlace& place) {
    origin_ = place.offset;
    line_ = place.line;
    line_start_ = place.line_start;
    base_depth_ = k_element_depth;
  }

  // The whole text: one value and white space around it.
  bool run() {
    skip_space();
    return value() && p_ == end_;
  }

  // A run of elements with commas between them, each handed to the sink.
  bool run_elements() {
    out_ = &element_;
    handing_depth_ = 0;
    while (true) {
      if (!value())
        return false;
      if (p_ == end_)
        return true;
      if (*p_ != ',')
        return false;
      ++p_;
      skip_space();
    }
  }

private:
  // The elements of the array handed out stand inside the top-level object
  // and the array.
  static constexpr std::size_t k_element_depth = 2;

  // One value and the white space after it.
  bool value() {
    std::array<bool, k_max_depth> arrays{}; // open containers: true for an array
    std::size_t depth = 0;
    while (true) {
      // A value is due here.
      if (p_ == end_)
        return false;
      const char c = *p_;
      if (c == '{' || c == '[') {
        if (base_depth_ + depth == k_max_depth)
          return false; // the general parser names the limit
        const bool array = c == '[';
        // The array under the key handed out, in the top-level object.
        const bool handing = sink_ != nullptr || drop_elements_ || runs_ != nullptr;
        const bool hand_out =
            array && handing && depth == 1 && !arrays[0] && out_ == &tape_ && last_text_is_key_;
        if (!dropping())
          out_->open(token(array ? TokenKind::begin_array : TokenKind::begin_object, p_, p_ + 1));
        ++p_;
        skip_space();
        if (p_ == end_)
          return false;
        if (*p_ == (array ? ']' : '}')) {
          if (!dropping())
            out_->close(token(array ? TokenKind::end_array : TokenKind::end_object, p_, p_ + 1));
          ++p_;
        } else if (hand_out && runs_ != nullptr) {
          if (!cut_runs())
            return false;
          out_->close(token(TokenKind::end_array, p_, p_ + 1));
          ++p_;
        } else {
          arrays[depth++] = array;
          if (hand_out) {
            out_ = &element_;
            handing_depth_ = depth;
          }
          if (!array && !key())
            return false;
          continue;
        }
      } else if (!scalar()) {
        return false;
      }
      // After a value: closing brackets, then a comma or the end.
      while (true) {
        if (out_ == &element_ && depth == handing_depth_)
          hand_element();
        skip_space();
        if (depth == 0)
          return true;
        if (p_ == end_)
          return false;
        const bool array = arrays[depth - 1];
        if (*p_ == ',') {
          ++p_;
          skip_space();
          if (!array && !key())
            return false;
          break;
        }
        if (*p_ != (array ? ']' : '}'))
          return false;
        if (out_ == &element_ && depth == handing_depth_)
          out_ = &tape_; // the array handed out ends on the tape
        if (!dropping())
          out_->close(token(array ? TokenKind::end_array : TokenKind::end_object, p_, p_ + 1));
        ++p_;
        --depth;
      }
    }
  }

  // Whether the element being read is only checked.
  bool dropping() const { return drop_elements_ && out_ == &element_; }

  // At the first byte of the array's first element: the elements cut into
  // runs and handed out, up to the array's closing bracket (left at `p_`).
  bool cut_runs() {
    while (true) {
      // `p_` stays on the run's first byte (the window keeps it) while its
      // end is looked for.
      std::size_t from = 6; // a closing line's brace is past its line break and indentation
      const char* brace = nullptr;
      while (brace == nullptr) {
        brace = run_end(from);
        if (brace != nullptr)
          break;
        if (source_ == nullptr || !refill())
          return false; // the text ends inside the array, or the run outgrows the window
      }
      const char* past = brace + 1;
      const TextPlace place{offset(p_), line_, line_start_};
      if (!(*runs_)(std::string_view(p_, static_cast<std::size_t>(past - p_)), place))
        return false;
      line_ += static_cast<std::uint32_t>(count_newlines(p_, past));
      line_start_ = offset(brace - 4);
      p_ = past;
      skip_space();
      if (p_ == end_)
        return false;
      if (*p_ == ']')
        return true;
      if (*p_ != ',')
        return false;
      ++p_;
      skip_space();
    }
  }

  // The closing brace that ends the run starting at `p_`, looked for from
  // `from` bytes on (where the next look starts when none is found yet): a
  // brace alone on its line, indented four spaces, followed by a comma once
  // the run has `run_size_` bytes, or by a line break (the array's last).
  const char* run_end(std::size_t& from) const {
    const auto size = static_cast<std::size_t>(end_ - p_);
    while (from + 1 < size) {
      const void* found = std::memchr(p_ + from, '}', size - 1 - from);
      if (found == nullptr) {
        from = size - 1;
        return nullptr;
      }
      const char* brace = static_cast<const char*>(found);
      from = static_cast<std::size_t>(brace - p_) + 1;
      if (std::memcmp(brace - 5, "\n    ", 5) != 0)
        continue;
      if (brace[1] == '\n' || (brace[1] == ',' && from >= run_size_))
        return brace;
    }
    return nullptr;
  }

  static std::size_t count_newlines(const char* p, const char* end) {
    std::size_t count = 0;
#if defined(__SSE2__)
    const __m128i newline = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      count += static_cast<std::size_t>(
          std::popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline)))));
    }
#endif
    for (; p != end; ++p)
      count += *p == '\n' ? 1 : 0;
    return count;
  }

  void hand_element() {
    if (drop_elements_)
      return;
    element_.finish();
    (*sink_)(element_);
    // Emptied by a copy, which keeps the room it has for the next one (its
    // own, or the one the sink swapped in).
    static const Tape k_empty;
    element_ = k_empty;
  }

  // A streamed text keeps at least this much ahead of each token in its
  // window, or all that is left: a longer token is not taken.
  static constexpr std::size_t k_ahead = std::size_t{1} << 20;
  static constexpr std::size_t k_window = std::size_t{4} << 20;

  // Between tokens: the bytes before `p_` are no longer needed.
  void skip_space() {
    skip_space_in_window();
    while (source_ != nullptr && !source_done_ && static_cast<std::size_t>(end_ - p_) < k_ahead && refill())
      skip_space_in_window();
  }

  // Moves what is left to the window's start and reads on behind it; whether
  // any byte came.
  bool refill() {
    const auto left = static_cast<std::size_t>(end_ - p_);
    origin_ += static_cast<std::uint64_t>(p_ - begin_);
    std::memmove(window_.data(), p_, left);
    std::size_t filled = left;
    while (filled < window_.size() && !source_done_) {
      const std::size_t n = (*source_)(std::span<char>(window_.data() + filled, window_.size() - filled));
      source_done_ = n == 0;
      filled += n;
    }
    begin_ = p_ = window_.data();
    end_ = begin_ + filled;
    return filled > left;
  }

  // The place of `at` in the whole text.
  std::uint64_t offset(const char* at) const {
    return origin_ + static_cast<std::uint64_t>(at - begin_);
  }

  void skip_space_in_window() {
    const char* p = p_;
    while (p != end_) {
      const char c = *p;
      if (c == ' ') {
        ++p;
        // Indentation: eight spaces at a time.
        while (end_ - p >= 8 && load8(p) == 0x2020202020202020u)
          p += 8;
      } else if (c == '\t' || c == '\r') {
        ++p;
      } else if (c == '\n') {
        ++p;
        ++line_;
        line_start_ = offset(p);
      } else {
        break;
      }
    }
    p_ = p;
  }

  static std::uint64_t load8(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    return word;
  }

  // Whether any of the eight bytes ends a plain run of a string: a control
  // character, a quote, a backslash or a byte past ASCII.
  static bool ends_run(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    auto zero_byte = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
    const std::uint64_t below_space = (word - 0x20 * ones) & ~word & highs;
    return ((word & highs) | below_space | zero_byte(word ^ (0x22 * ones)) |
            zero_byte(word ^ (0x5C * ones))) != 0;
  }

  // Past the plain bytes of a string sixteen at a time, as far as sixteen
  // remain: to the first byte that ends the run, or to the last sixteen.
  const char* skip_plain16(const char* p) const {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (end_ - p >= 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      // Signed, bytes past ASCII are below the space as control characters are.
      const __m128i ends =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                       _mm_cmplt_epi8(bytes, space));
      const int mask = _mm_movemask_epi8(ends);
      if (mask != 0)
        return p + std::countr_zero(static_cast<unsigned>(mask));
      p += 16;
    }
#endif
    return p;
  }

  // A token from `first` to just before `past`, on the current line.
  Token token(TokenKind kind, const char* first, const char* past) const {
    Token t;
    t.kind = kind;
    t.line = line_;
    t.first_column = static_cast<std::uint32_t>(offset(first) - line_start_ + 1);
    t.last_column = static_cast<std::uint32_t>(offset(past) - line_start_);
    return t;
  }

  // A key, the colon after it and the white space after that.
  bool key() {
    if (p_ == end_ || *p_ != '"' || !string(TokenKind::key))
      return false;
    skip_space();
    if (p_ == end_ || *p_ != ':')
      return false;
    ++p_;
    skip_space();
    return true;
  }

  bool scalar() {
    const char c = *p_;
    if (c == '"')
      return string(TokenKind::string);
    if (c == '-' || ascii::is_digit(c))
      return number();
    for (auto [word, kind, value] : {std::tuple{std::string_view("true"), TokenKind::boolean, true},
                                     {std::string_view("false"), TokenKind::boolean, false},
                                     {std::string_view("null"), TokenKind::null, false}}) {
      if (c != word.front())
        continue;
      if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
        return false;
      Token t = token(kind, p_, p_ + word.size());
      t.boolean = value;
      if (!dropping())
        out_->push(t);
      p_ += word.size();
      return true;
    }
    return false;
  }

  // At the opening quote.
  bool string(TokenKind kind) {
    const char* first = p_++;
    const char* run = p_; // the start of the bytes not yet copied
    bool escaped = false;
    decoded_.clear();
    while (true) {
      const char* p = skip_plain16(p_);
      while (end_ - p >= 8 && !ends_run(load8(p)))
        p += 8;
      while (p != end_) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80)
          break;
        ++p;
      }
      p_ = p;
      if (p_ == end_)
        return false;
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"')
        break;
      if (c < 0x20)
        return false;
      if (c >= 0x80) {
        const std::size_t length = utf8_length(p_, end_);
        if (length == 0)
          return false;
        p_ += length;
        continue;
      }
      // A backslash: the text from here on is decoded.
      decoded_.append(run, p_);
      escaped = true;
      if (!escape())
        return false;
      run = p_;
    }
    const char* past = p_ + 1;
    if (escaped)
      decoded_.append(run, p_);
    const std::string_view text = escaped ? std::string_view(decoded_) : std::string_view(run, p_);
    last_text_is_key_ = text == key_;
    if (!dropping())
      out_->push_text(token(kind, first, past), text);
    p_ = past;
    return true;
  }

  // At a backslash: appends what it stands for.
  bool escape() {
    if (end_ - p_ < 2)
      return false;
    const char e = p_[1];
    p_ += 2;
    switch (e) {
    case '"':
    case '\\':
    case '/':
      decoded_ += e;
      return true;
    case 'b':
      decoded_ += '\b';
      return true;
    case 'f':
      decoded_ += '\f';
      return true;
    case 'n':
      decoded_ += '\n';
      return true;
    case 'r':
      decoded_ += '\r';
      return true;
    case 't':
      decoded_ += '\t';
      return true;
    case 'u':
      break;
    default:
      return false;
    }
    std::uint32_t code = 0;
    if (!hex4(code))
      return false;
    if (code >= 0xDC00 && code <= 0xDFFF)
      return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
      std::uint32_t low = 0;
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u')
        return false;
      p_ += 2;
      if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
        return false;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    utf8::append(decoded_, code);
    return true;
  }

  bool hex4(std::uint32_t& code) {
    if (end_ - p_ < 4)
      return false;
    for (int i = 0; i < 4; ++i) {
      const int digit = ascii::hex_value(p_[i]);
      if (digit < 0)
        return false;
      code = code * 16 + static_cast<std::uint32_t>(digit);
    }
    p_ += 4;
    return true;
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, then its value: an
  // integer that does not fit 64 bits is a floating-point number.
  bool number() {
    const char* first = p_;
    const bool negative = *p_ == '-';
    if (negative)
      ++p_;
    auto digits = [&] {
      if (p_ == end_ || !ascii::is_digit(*p_))
        return false;
      while (p_ != end_ && ascii::is_digit(*p_))
        ++p_;
      return true;
    };
    if (p_ != end_ && *p_ == '0') {
      ++p_;
      if (p_ != end_ && ascii::is_digit(*p_))
        return false;
    } else if (!digits()) {
      return false;
    }
    bool floating = false;
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      floating = true;
      if (!digits())
        return false;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      floating = true;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-'))
        ++p_;
      if (!digits())
        return false;
    }
    if (!floating) {
      if (negative) {
        std::int64_t value = 0;
        if (auto [at, ec] = std::from_chars(first, p_, value); ec == std::errc() && at == p_) {
          // "-0" is an ordinary zero.
          Token t = token(value < 0 ? TokenKind::negative_integer : TokenKind::unsigned_integer, first, p_);
          t.bits = std::bit_cast<std::uint64_t>(value);
          if (!dropping())
            out_->push(t);
          return true;
        }
      } else {
        std::uint64_t value = 0;
        if (auto [at, ec] = std::from_chars(first, p_, value); ec == std::errc() && at == p_) {
          Token t = token(TokenKind::unsigned_integer, first, p_);
          t.bits = value;
          if (!dropping())
            out_->push(t);
          return true;
        }
      }
    }
    double value = 0;
    auto [at, ec] = std::from_chars(first, p_, value);
    // Out of range either way, or cut short by the conversion: left to the
    // general parser.
    if (ec != std::errc() || at != p_ || !std::isfinite(value) || (value == 0 && !zero_digits(first, p_)))
      return false;
    Token t = token(TokenKind::floating, first, p_);
    t.bits = std::bit_cast<std::uint64_t>(value);
    if (!dropping())
      out_->push(t);
    return true;
  }

  // Whether the number's digits before any exponent are all zero (a zero
  // value from anything else is an underflow).
  static bool zero_digits(const char* first, const char* past) {
    for (const char* at = first; at != past && *at != 'e' && *at != 'E'; ++at)
      if (*at >= '1' && *at <= '9')
        return false;
    return true;
  }

  const char* begin_; // the window's start: the whole text, or the bytes read and not yet let go
  const char* p_;
  const char* end_;
  std::uint64_t origin_ = 0; // the place of `begin_` in the whole text
  std::uint32_t line_ = 1;
  std::uint64_t line_start_ = 0; // the place of the current line's first byte
  Tape& tape_;
  Tape* out_;    // the tape tokens go to: `tape_`, or `element_` while handing out
  Tape element_; // the element being read of the array handed out
  std::size_t handing_depth_ = 0;
  std::string_view key_;
  const ElementSink* sink_;
  std::string decoded_;           // an escaped string's text
  bool last_text_is_key_ = false; // whether the last string or key was `key_`
  bool drop_elements_ = false;    // the elements handed out are only checked
  std::size_t base_depth_ = 0;    // the containers a run's elements stand in
  std::size_t run_size_ = 0;
  const RunSink* runs_ = nullptr; // the elements of the array handed out are cut into runs
  const TextSource* source_ = nullptr;
  bool source_done_ = false;
  std::string window_; // a streamed text's bytes
};

} // namespace

bool scan_stream_cutting(const TextSource& source, Tape& tape, std::string_view key, std::size_t run_size,
                         const RunSink& sink) {
  Scanner scanner(source, tape, key, nullptr);
  scanner.cut_elements(run_size, sink);
  return scanner.run();
}

bool scan_elements(std::string_view elements, const TextPlace& place, const ElementSink& sink) {
  Tape frame; // nothing of a run goes on it
  Scanner scanner(elements, frame, {}, &sink);
  scanner.read_run_at(place);
  return scanner.run_elements();
}

bool scan_tape(std::string_view text, Tape& tape) {
  return Scanner(text, tape, {}, nullptr).run();
}

bool scan_tape_handing_out(std::string_view text, Tape& tape, std::string_view key, const ElementSink& sink) {
  return Scanner(text, tape, key, &sink).run();
}

bool scan_tape_checking(std::string_view text, Tape& tape, std::string_view key) {
  Scanner scanner(text, tape, key, nullptr);
  scanner.drop_elements();
  return scanner.run();
}

bool scan_stream_handing_out(const TextSource& source, Tape& tape, std::string_view key,
                             const ElementSink& sink) {
  return Scanner(source, tape, key, &sink).run();
}

} // namespace tov::json::detail
