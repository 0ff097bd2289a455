/*
 * Turns JSON text into a flat tape of tokens that a reader then walks by index. A scanner tries
 * the text first; if it refuses, nlohmann's SAX parser starts over, and its events fill a new tape
 * while a shared byte counter yields lines and columns. A fault ends the tape with a broken token
 * carrying the message, so the reader meets it in its place. Reading goes forward: begin a
 * container, ask for the next key or element, read or skip the value, then finish.
 */
#include "base/json_reader.hpp"
#include "base/quote.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/ascii.hpp"
#include "base/json_scan.hpp"
#include "base/json_writer.hpp"

namespace tov::json {

std::string Error::message() const {
  if (!position_)
    return description_;
  return fmt::format("{} at line {} column {}", description_, position_->line, position_->column);
}

// The 64 bits are reinterpreted, not converted, so the result has meaning only for a token of kind
// negative_integer.
std::int64_t Token::negative() const {
  return std::bit_cast<std::int64_t>(bits);
}
double Token::floating() const {
  return std::bit_cast<double>(bits);
}

// ---- building ------------------------------------------------------------

void Tape::push(Token token) {
  tokens_.push_back(token);
}

void Tape::push_text(Token token, std::string_view text) {
  // The text is kept as an offset and a length, not a pointer, so the arena may move as it grows.
  token.ref = static_cast<std::uint32_t>(arena_.size());
  token.size = static_cast<std::uint32_t>(text.size());
  arena_.append(text);
  tokens_.push_back(token);
}

void Tape::open(Token token) {
  // Remembers where the opening token sits, so that closing can come back and fill in its `ref`.
  open_.push_back(static_cast<std::uint32_t>(tokens_.size()));
  tokens_.push_back(token);
}

void Tape::close(Token token) {
  // The opening token learns the index its closing token is about to get: in `[1,2]` token 0
  // receives 3. A container must be open here, as the stack is not checked for being empty.
  tokens_[open_.back()].ref = static_cast<std::uint32_t>(tokens_.size());
  open_.pop_back();
  tokens_.push_back(token);
}

void Tape::fail(std::string description, std::optional<Position> where) {
  Token token;
  token.kind = TokenKind::broken;
  if (where) {
    token.line = where->line;
    token.first_column = token.last_column = where->column;
  }
  // Skipping an unclosed container must land on the fault, not past it.
  for (std::uint32_t index : open_)
    tokens_[index].ref = static_cast<std::uint32_t>(tokens_.size());
  open_.clear();
  // Pushed after the loop above, so the broken token lands on the very index the open containers
  // now point to.
  push_text(token, description);
}

void Tape::finish() {
  // A tape that ended in a fault keeps its broken token as the last one.
  if (tokens_.empty() || tokens_.back().kind != TokenKind::broken)
    tokens_.push_back(Token{});
}

namespace {

// ---- parsing -------------------------------------------------------------

struct Cursor {
  std::size_t consumed = 0; // bytes the lexer has taken, its one look-ahead byte included
  bool saw_end = false;     // the lexer found no byte left to take
};

// The input nlohmann's lexer reads through: counting what it takes is how each
// token's end, hence its line and column, is known.
class CountingIterator {
public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  // Both ends of the input share one cursor, so bytes taken through the first and the end noticed
  // in a comparison land in the same place.
  CountingIterator(const char* at, Cursor* cursor) : at_(at), cursor_(cursor) {}

  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    ++at_;
    ++cursor_->consumed;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator old = *this;
    ++*this;
    return old;
  }
  // NOTE: the lexer compares with the end before every read. A number is read
  // with one byte of look-ahead except at the very end of the text; noting here
  // that the end was reached tells the two apart.
  friend bool operator==(const CountingIterator& a, const CountingIterator& b) {
    bool same = a.at_ == b.at_;
    // A default-made iterator has no cursor to write to.
    if (same && a.cursor_ != nullptr)
      a.cursor_->saw_end = true;
    return same;
  }

private:
  const char* at_ = nullptr;
  Cursor* cursor_ = nullptr;
};

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A fault of the text, at the byte a reader would have been looking at.
struct Fault {
  std::string description;
  std::size_t at;
};

// What may come next after the last complete token.
enum class Expect : std::uint8_t {
  top,          // the value
  top_done,     // nothing but white space
  array_first,  // a value or ']'
  array_next,   // ',' or ']'
  object_first, // a key or '}'
  colon,        // ':' and a value
  object_next,  // ',' or '}'
};

// Receives nlohmann's SAX events and writes the tape; on a fault, works out from
// the text what was expected there, in the words the files' readers use.
class TapeBuilder {
public:
  TapeBuilder(Tape& tape, std::string_view text, const Cursor& cursor)
      : tape_(tape), text_(text), cursor_(cursor) {}

  bool null() { return scalar(token(TokenKind::null, cursor_.consumed), false); }
  bool boolean(bool value) {
    Token t = token(TokenKind::boolean, cursor_.consumed);
    t.boolean = value;
    return scalar(t, false);
  }
  bool number_integer(std::int64_t value) {
    // "-0" arrives here as 0: it is an ordinary unsigned zero.
    Token t = token(value < 0 ? TokenKind::negative_integer : TokenKind::unsigned_integer, number_end());
    // The sign survives as a bit pattern, which `negative()` turns back.
    t.bits = std::bit_cast<std::uint64_t>(value);
    return scalar(t, true);
  }
  bool number_unsigned(std::uint64_t value) {
    Token t = token(TokenKind::unsigned_integer, number_end());
    t.bits = value;
    return scalar(t, true);
  }
  bool number_float(double value, const std::string&) {
    Token t = token(TokenKind::floating, number_end());
    t.bits = std::bit_cast<std::uint64_t>(value);
    return scalar(t, true);
  }
  bool string(std::string& value) {
    // A string ends with its closing quote and needs no look-ahead, so the consumed count is
    // already its end.
    tape_.push_text(token(TokenKind::string, cursor_.consumed), value);
    after_value(false);
    return true;
  }
  bool binary(nlohmann::json::binary_t&) { return true; } // JSON text has none
  bool key(std::string& value) {
    tape_.push_text(token(TokenKind::key, cursor_.consumed), value);
    expect_ = Expect::colon;
    last_was_number_ = false;
    return true;
  }
  bool start_object(std::size_t) { return open(TokenKind::begin_object); }
  bool end_object() { return close(TokenKind::end_object); }
  bool start_array(std::size_t) { return open(TokenKind::begin_array); }
  bool end_array() { return close(TokenKind::end_array); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& error) {
    // nlohmann gives id 406 to a number too large for a double. The text is well-formed then, so
    // the grammar check would find nothing to name.
    Fault fault = error.id == 406 ? out_of_range() : diagnose();
    // position_of counts bytes up to and including the faulty one, hence the +1; the minimum keeps
    // a fault at the end of the text on its last byte. `[1,]` fails at byte 3 and reports column
    // 4, while `[1` fails at byte 2 and reports column 2.
    tape_.fail(std::move(fault.description), position_of(std::min(text_.size(), fault.at + 1)));
    return false;
  }

private:
  // In `[12]` the lexer has taken four bytes when it reports the number, the `]` among them, so
  // the number ends at 3. In a bare `12` it has taken two and met the end, so nothing is
  // subtracted.
  std::size_t number_end() const { return cursor_.saw_end ? cursor_.consumed : cursor_.consumed - 1; }

  // A token ending at `end` and starting at the first byte after the previous
  // token that is no white space or separator.
  Token token(TokenKind kind, std::size_t end) {
    // Call this once per token and in text order, since it moves last_end_. In `[1, 22]` the
    // second number starts its search at byte 2, skips the comma and the space to byte 4, and ends
    // at 6: columns 5 to 6.
    std::size_t start = last_end_;
    while (start < text_.size() && (is_space(text_[start]) || text_[start] == ',' || text_[start] == ':'))
      ++start;
    last_end_ = end;
    Position first = position_of(start + 1);
    Token t;
    t.kind = kind;
    t.line = first.line;
    t.first_column = first.column;
    t.last_column = position_of(end).column;
    return t;
  }

  bool scalar(Token t, bool number) {
    tape_.push(t);
    after_value(number);
    return true;
  }

  bool open(TokenKind kind) {
    Token t = token(kind, cursor_.consumed);
    // Counted before the container goes onto the tape, so k_max_depth levels pass and the next one
    // fails at its own bracket. Returning false stops the parser, so no second fault is added.
    if (++depth_ > k_max_depth) {
      tape_.fail("recursion limit exceeded", Position{t.line, t.first_column});
      return false;
    }
    tape_.open(t);
    arrays_.push_back(kind == TokenKind::begin_array);
    expect_ = kind == TokenKind::begin_array ? Expect::array_first : Expect::object_first;
    last_was_number_ = false;
    return true;
  }

  bool close(TokenKind kind) {
    tape_.close(token(kind, cursor_.consumed));
    --depth_;
    // Popped before after_value runs, which must look at the parent: the closed container is
    // itself a value in it.
    arrays_.pop_back();
    after_value(false);
    return true;
  }

  // Sets what may follow a complete value, judged by the innermost container still open.
  void after_value(bool number) {
    last_was_number_ = number;
    if (arrays_.empty())
      expect_ = Expect::top_done;
    else
      expect_ = arrays_.back() ? Expect::array_next : Expect::object_next;
  }

  // Line and column after the first `index` bytes: the line holding byte
  // index-1 and that byte's column (0 when it is a line break).
  Position position_of(std::size_t index) {
    // Tokens ask for growing positions, so the scan resumes where it stopped and the whole text is
    // walked about once. Only a request for an earlier byte starts again from the top.
    if (index < scanned_) {
      scanned_ = 0;
      line_ = 1;
      line_start_ = 0;
    }
    for (; scanned_ < index; ++scanned_) {
      if (text_[scanned_] == '\n') {
        ++line_;
        line_start_ = scanned_ + 1;
      }
    }
    return Position{line_, static_cast<std::uint32_t>(index - line_start_)};
  }

  std::size_t skip_space(std::size_t at) const {
    while (at < text_.size() && is_space(text_[at]))
      ++at;
    return at;
  }

  bool at_end(std::size_t at) const { return at >= text_.size(); }

  // Works out the fault anew from the text after the last complete token, guided by expect_;
  // nlohmann's own message is not used. Everything before that point is known to be well-formed,
  // so only the next few symbols need a look.
  Fault diagnose() const {
    // nlohmann takes "01" as the number 0 followed by a stray digit.
    if (last_was_number_ && !at_end(last_end_) && ascii::is_digit(text_[last_end_]))
      return {"invalid number", last_end_};
    std::size_t at = skip_space(last_end_);
    const std::size_t eof = text_.size();
    switch (expect_) {
    case Expect::top:
      return value_fault(at);
    case Expect::top_done:
      return {"trailing characters", at};
    case Expect::array_first:
      if (at_end(at))
        return {"EOF while parsing a list", eof};
      return value_fault(at);
    case Expect::array_next:
      if (at_end(at))
        return {"EOF while parsing a list", eof};
      if (text_[at] != ',')
        return {"expected `,` or `]`", at};
      // The comma is there, so either a bracket follows it or the value after it is at fault.
      at = skip_space(at + 1);
      if (!at_end(at) && text_[at] == ']')
        return {"trailing comma", at};
      return value_fault(at);
    case Expect::object_first:
      if (at_end(at))
        return {"EOF while parsing an object", eof};
      if (text_[at] != '"')
        return {"key must be a string", at};
      return string_fault(at);
    case Expect::colon:
      if (at_end(at))
        return {"EOF while parsing an object", eof};
      if (text_[at] != ':')
        return {"expected `:`", at};
      // The colon is in place, so the fault must lie in the value behind it.
      return value_fault(skip_space(at + 1));
    case Expect::object_next:
      if (at_end(at))
        return {"EOF while parsing an object", eof};
      if (text_[at] != ',')
        return {"expected `,` or `}`", at};
      at = skip_space(at + 1);
      // Running out right after a comma is worded as a missing value, unlike running out before
      // the comma.
      if (at_end(at))
        return {"EOF while parsing a value", eof};
      if (text_[at] == '}')
        return {"trailing comma", at};
      if (text_[at] != '"')
        return {"key must be a string", at};
      return string_fault(at);
    }
    return {"expected value", at};
  }

  // Names what is wrong with the value starting at `at`. Text whose start reads well as a string
  // or word still ends in a fault, because this is asked only after the parser has refused it.
  Fault value_fault(std::size_t at) const {
    if (at_end(at))
      return {"EOF while parsing a value", text_.size()};
    char c = text_[at];
    if (c == '"')
      return string_fault(at);
    if (c == 't' || c == 'f' || c == 'n') {
      std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
      // Starts at 1, since the first letter chose the word. `trux` fails at its fourth byte, and
      // `tru` at the end of the text counts as cut short.
      for (std::size_t i = 1; i < word.size(); ++i) {
        if (at_end(at + i))
          return {"EOF while parsing a value", text_.size()};
        if (text_[at + i] != word[i])
          return {"expected ident", at + i};
      }
    }
    if (c == '-' || ascii::is_digit(c))
      return scan_number(at).fault.value_or(Fault{"invalid number", at});
    return {"expected value", at};
  }

  // `end` is where the scan stopped: one past the number when it is well-formed, otherwise the
  // place of the fault.
  struct NumberScan {
    std::size_t end;
    std::optional<Fault> fault;
  };

  // The JSON number grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  NumberScan scan_number(std::size_t at) const {
    std::size_t i = at;
    // Takes a run of digits from `i` and insists on at least one, which the integer part, the
    // fraction and the exponent all need.
    auto digits = [&]() -> std::optional<Fault> {
      if (at_end(i))
        return Fault{"EOF while parsing a value", text_.size()};
      if (!ascii::is_digit(text_[i]))
        return Fault{"invalid number", i};
      while (!at_end(i) && ascii::is_digit(text_[i]))
        ++i;
      return std::nullopt;
    };
    if (text_[i] == '-')
      ++i;
    if (!at_end(i) && text_[i] == '0') {
      // A leading zero must stand alone: `-012` fails at byte 2, the digit after the zero.
      ++i;
      if (!at_end(i) && ascii::is_digit(text_[i]))
        return {i, Fault{"invalid number", i}};
    } else if (auto fault = digits()) {
      return {i, fault};
    }
    if (!at_end(i) && text_[i] == '.') {
      ++i;
      if (auto fault = digits())
        return {i, fault};
    }
    if (!at_end(i) && (text_[i] == 'e' || text_[i] == 'E')) {
      ++i;
      if (!at_end(i) && (text_[i] == '+' || text_[i] == '-'))
        ++i;
      if (auto fault = digits())
        return {i, fault};
    }
    return {i, std::nullopt};
  }

  Fault out_of_range() const {
    // The refused number never became a token, so last_end_ still marks the token before it and
    // the same separators are skipped to find its start.
    std::size_t start = last_end_;
    while (start < text_.size() && (is_space(text_[start]) || text_[start] == ',' || text_[start] == ':'))
      ++start;
    NumberScan scan = scan_number(start);
    // Points at the number's last byte: `1e999` ends at 5, giving byte 4 and column 5. The test
    // for zero keeps the unsigned subtraction from wrapping.
    return {"number out of range", scan.end > 0 ? scan.end - 1 : 0};
  }

  // Walks the string from its opening quote at `at` and returns the first thing that breaks it: an
  // early end, a bad escape, a raw control character or ill-formed UTF-8.
  Fault string_fault(std::size_t at) const {
    const std::size_t eof = text_.size();
    // Reads four hex digits into `unit`, and blames the first byte that is not one.
    auto hex4 = [&](std::size_t from, std::uint32_t& unit) -> std::optional<Fault> {
      unit = 0;
      for (std::size_t j = 0; j < 4; ++j) {
        if (at_end(from + j))
          return Fault{"EOF while parsing a string", eof};
        const int digit = ascii::hex_value(text_[from + j]);
        if (digit < 0)
          return Fault{"invalid escape", from + j};
        unit = unit * 16 + static_cast<std::uint32_t>(digit);
      }
      return std::nullopt;
    };
    std::size_t i = at + 1;
    while (true) {
      if (at_end(i))
        return {"EOF while parsing a string", eof};
      auto c = static_cast<unsigned char>(text_[i]);
      if (c == '"')
        return {"expected value", at}; // the string itself was fine
      if (c == '\\') {
        if (at_end(++i))
          return {"EOF while parsing a string", eof};
        char e = text_[i];
        if (e != 'u') {
          // strchr also finds the terminating zero of its list, so a zero byte after the backslash
          // needs its own test.
          if (std::strchr("\"\\/bfnrt", e) == nullptr || e == '\0')
            return {"invalid escape", i};
          ++i;
          continue;
        }
        std::uint32_t unit = 0;
        if (auto fault = hex4(i + 1, unit))
          return *fault;
        // From the `u` past its four digits, so `i - 1` below is the last digit of the escape.
        i += 5;
        // A low surrogate may come only as the second half of a pair, which is consumed further
        // down together with its first half.
        if (unit >= 0xDC00 && unit <= 0xDFFF)
          return {"invalid unicode code point", i - 1};
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          if (at_end(i + 1) || text_[i] != '\\' || text_[i + 1] != 'u')
            return {"lone leading surrogate in hex escape", i - 1};
          std::uint32_t low = 0;
          if (auto fault = hex4(i + 2, low))
            return *fault;
          // Past the backslash, the `u` and the four digits of the second half.
          i += 6;
          if (low < 0xDC00 || low > 0xDFFF)
            return {"invalid unicode code point", i - 1};
        }
        continue;
      }
      if (c < 0x20)
        return {"control character (\\u0000-\\u001F) found while parsing a string", i};
      if (c >= 0x80) {
        // The lead byte gives the length: 0xE2 asks for three bytes. A stray continuation byte
        // such as 0x80 falls into the two-byte case, where the validity check refuses it.
        std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        if (at_end(i + n - 1) || !is_valid_utf8(text_.substr(i, n)))
          return {"invalid unicode code point", i};
        i += n;
        continue;
      }
      ++i;
    }
  }

  Tape& tape_;
  std::string_view text_;
  // A reference, because the lexer's iterators go on changing the counts between one event and the
  // next.
  const Cursor& cursor_;
  std::size_t last_end_ = 0; // end of the last complete token
  // Used only to tell a stray digit after a number, as in `01`, from other faults.
  bool last_was_number_ = false;
  Expect expect_ = Expect::top;
  std::vector<bool> arrays_; // open containers: true for an array
  std::size_t depth_ = 0;
  // position_of's scan state
  std::size_t scanned_ = 0;
  std::uint32_t line_ = 1;
  std::size_t line_start_ = 0;
};

std::optional<Position> end_of(const Token& t) {
  if (t.line == 0)
    return std::nullopt;
  return Position{t.line, t.last_column};
}

std::optional<Position> start_of(const Token& t) {
  if (t.line == 0)
    return std::nullopt;
  return Position{t.line, t.first_column};
}

// Where a reader stands just before the token: an invalid bracket is reported
// there, as the bracket itself was never taken.
std::optional<Position> before(const Token& t) {
  if (t.line == 0)
    return std::nullopt;
  // Columns count from 1, so a bracket that opens a line gives column 0.
  return Position{t.line, t.first_column - 1};
}

// A float as error texts show it: every digit written out, no exponent, and
// ".0" when there is no fraction (1e20 shows as 100000000000000000000.0).
std::string plain_float(double value) {
  if (std::isnan(value))
    return "NaN";
  if (std::isinf(value))
    return value < 0 ? "-inf" : "inf";
  // signbit rather than a comparison with zero, so that negative zero shows as `-0.0`.
  std::string text = std::signbit(value) ? "-" : "";
  if (value == 0)
    return text + "0.0";
  // `point` says how many digits stand before the decimal point. 12.5 is `125` with 2; 0.05 is `5`
  // with -1, so one zero is put in front; 1e20 is `1` with 21, so twenty zeros are added behind.
  auto [digits, point] = detail::shortest_digits(value);
  auto n = static_cast<int>(digits.size());
  if (point <= 0)
    return text + "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  if (n <= point)
    return text + digits + std::string(static_cast<std::size_t>(point - n), '0') + ".0";
  return text + digits.substr(0, static_cast<std::size_t>(point)) + "." +
         digits.substr(static_cast<std::size_t>(point));
}

std::string quoted(std::string_view text) {
  return debug_quoted(text);
}

} // namespace

namespace detail {

Tape parse_generally(std::string_view text) {
  Tape tape;
  Cursor cursor;
  // The builder keeps references to the tape and the cursor, so both are declared before it and
  // outlive it.
  TapeBuilder builder(tape, text, cursor);
  try {
    CountingIterator first(text.data(), &cursor);
    CountingIterator last(text.data() + text.size(), &cursor);
    // The last two arguments demand that nothing follows the value and refuse comments. On false
    // the builder has already put a broken token at the end, so there is nothing left to finish.
    if (nlohmann::json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json, true, false))
      tape.finish();
  } catch (const std::exception& e) { // out of memory: nothing else throws here
    // The half-built tape goes first, along with its list of open containers, so that the message
    // becomes the sole token.
    tape = Tape{};
    tape.fail(e.what(), std::nullopt);
  }
  return tape;
}

} // namespace detail

Tape Tape::parse(std::string_view text) {
  // The byte order mark is cut off before any counting, so columns on the first line start after
  // it.
  if (text.starts_with("\xEF\xBB\xBF"))
    text.remove_prefix(3);
  // Token places are 32-bit; no file we read comes near this.
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
    Tape tape;
    tape.fail("the text is too large to read", std::nullopt);
    return tape;
  }
  try {
    Tape tape;
    // Room enough that a large tape is not moved (held twice) while it
    // grows: the texts are never longer than the text they are written in,
    // and pretty text takes more than eight bytes a token. Room not used
    // costs no memory.
    tape.tokens_.reserve(text.size() / 8 + 8);
    tape.arena_.reserve(text.size());
    // On refusal this half-filled tape is dropped and the text is read again from its start, so
    // only refused text pays for two passes.
    if (detail::scan_tape(text, tape)) {
      tape.finish();
      return tape;
    }
  } catch (const std::exception&) { // out of memory: the general parser says so
  }
  // A fault somewhere: the general parser finds it and names it.
  return detail::parse_generally(text);
}

// ---- reading -------------------------------------------------------------

Next Reader::peek() const {
  // Looks without taking anything. Keys, closing brackets, the end and a fault all give `none`, as
  // no value starts there.
  switch (next_token().kind) {
  case TokenKind::null:
    return Next::null;
  case TokenKind::boolean:
    return Next::boolean;
  case TokenKind::unsigned_integer:
  case TokenKind::negative_integer:
    return Next::integer;
  case TokenKind::floating:
    return Next::floating;
  case TokenKind::string:
    return Next::string;
  case TokenKind::begin_array:
    return Next::array;
  case TokenKind::begin_object:
    return Next::object;
  default:
    return Next::none;
  }
}

// The error to give when the tape has nothing more to offer, either because the text was faulty or
// because it is used up. None means an ordinary token comes next.
std::optional<Error> Reader::broken_here() const {
  const Token& t = next_token();
  if (t.kind == TokenKind::broken)
    return Error(std::string(tape_->text(t)), end_of(t));
  if (t.kind == TokenKind::end)
    return Error("EOF while parsing a value", end_of(t));
  return std::nullopt;
}

Error Reader::invalid_type(std::string_view expected) const {
  // A fault in the text goes before a complaint about the type, or broken JSON would be reported
  // as a wrong kind of value.
  if (auto broken = broken_here())
    return *broken;
  const Token& t = next_token();
  bool bracket = t.kind == TokenKind::begin_array || t.kind == TokenKind::begin_object;
  return Error(fmt::format("invalid type: {}, expected {}", describe(*tape_, t), expected),
               bracket ? before(t) : end_of(t));
}

// Speaks of the token just taken, so the caller must have moved past the value first.
Error Reader::invalid_value(std::string_view found, std::string_view expected) const {
  return error_after_last(fmt::format("invalid value: {}, expected {}", found, expected));
}

Error Reader::invalid_value(std::string_view expected) const {
  if (index_ == 0)
    return Error(fmt::format("invalid value: nothing, expected {}", expected));
  // The last token taken stands right before the index, hence the test for 0 above.
  return invalid_value(describe(*tape_, tape_->tokens()[index_ - 1]), expected);
}

Error Reader::error_after_last(std::string description) const {
  if (index_ == 0)
    return Error(std::move(description));
  return Error(std::move(description), end_of(tape_->tokens()[index_ - 1]));
}

Error Reader::error_at_next(std::string description) const {
  return Error(std::move(description), start_of(next_token()));
}

Result<void> Reader::read_null(std::string_view expected) {
  if (next_token().kind != TokenKind::null)
    return std::unexpected(invalid_type(expected));
  ++index_;
  return {};
}

Result<bool> Reader::read_bool(std::string_view expected) {
  const Token& t = next_token();
  if (t.kind != TokenKind::boolean)
    return std::unexpected(invalid_type(expected));
  ++index_;
  return t.boolean;
}

// A number of the wrong size is taken before it is refused, as the error's position comes from the
// last token taken; a value of another type stays untaken. With a max of 255, 300 gives "invalid
// value: integer `300`, expected ...".
Result<std::uint64_t> Reader::read_unsigned(std::uint64_t max, std::string_view expected) {
  const Token& t = next_token();
  if (t.kind == TokenKind::unsigned_integer) {
    ++index_;
    if (t.bits > max)
      return std::unexpected(invalid_value(fmt::format("integer `{}`", t.bits), expected));
    return t.bits;
  }
  if (t.kind == TokenKind::negative_integer) {
    ++index_;
    return std::unexpected(invalid_value(fmt::format("integer `{}`", t.negative()), expected));
  }
  return std::unexpected(invalid_type(expected));
}

// The range must include zero: `max` is checked against unsigned tokens only and `min` against
// negative ones only.
Result<std::int64_t> Reader::read_signed(std::int64_t min, std::int64_t max, std::string_view expected) {
  const Token& t = next_token();
  if (t.kind == TokenKind::unsigned_integer) {
    ++index_;
    // The comparison is done unsigned, so a number beyond the signed range is refused before the
    // cast below. A negative `max` would turn into a huge bound here.
    if (t.bits > static_cast<std::uint64_t>(max))
      return std::unexpected(invalid_value(fmt::format("integer `{}`", t.bits), expected));
    return static_cast<std::int64_t>(t.bits);
  }
  if (t.kind == TokenKind::negative_integer) {
    ++index_;
    if (t.negative() < min)
      return std::unexpected(invalid_value(fmt::format("integer `{}`", t.negative()), expected));
    return t.negative();
  }
  return std::unexpected(invalid_type(expected));
}

Result<double> Reader::read_double(std::string_view expected) {
  const Token& t = next_token();
  switch (t.kind) {
  case TokenKind::unsigned_integer:
    ++index_;
    // Integers are accepted as doubles; beyond 2^53 the nearest double is returned, not the exact
    // value.
    return static_cast<double>(t.bits);
  case TokenKind::negative_integer:
    ++index_;
    return static_cast<double>(t.negative());
  case TokenKind::floating:
    ++index_;
    return t.floating();
  default:
    return std::unexpected(invalid_type(expected));
  }
}

// Returns a view, not a copy, so it must not be used once the tape is gone.
Result<std::string_view> Reader::read_string(std::string_view expected) {
  const Token& t = next_token();
  if (t.kind != TokenKind::string)
    return std::unexpected(invalid_type(expected));
  ++index_;
  return tape_->text(t);
}

Result<void> Reader::begin_object(std::string_view expected) {
  if (next_token().kind != TokenKind::begin_object)
    return std::unexpected(invalid_type(expected));
  ++index_;
  return {};
}

// Call it after begin_object until it gives none, and read or skip the value after each key. None
// also takes the closing brace, so the reader then stands behind the object.
Result<std::optional<std::string_view>> Reader::next_key() {
  const Token& t = next_token();
  if (t.kind == TokenKind::key) {
    ++index_;
    return tape_->text(t);
  }
  if (t.kind == TokenKind::end_object) {
    ++index_;
    return std::nullopt;
  }
  // Reached by a fault in the text too, which invalid_type reports in place of the missing key.
  return std::unexpected(invalid_type("a key"));
}

Result<void> Reader::begin_array(std::string_view expected) {
  if (next_token().kind != TokenKind::begin_array)
    return std::unexpected(invalid_type(expected));
  ++index_;
  return {};
}

// True leaves the element untaken: the caller must read or skip it before asking again, or the
// same element is announced forever. False has taken the closing bracket.
Result<bool> Reader::next_element() {
  const Token& t = next_token();
  if (t.kind == TokenKind::end_array) {
    ++index_;
    return false;
  }
  if (auto broken = broken_here())
    return std::unexpected(*broken);
  return true;
}

Result<void> Reader::skip_value() {
  if (auto broken = broken_here())
    return std::unexpected(*broken);
  const Token& t = next_token();
  if (t.kind == TokenKind::begin_array || t.kind == TokenKind::begin_object) {
    // Jumps to the closing token without visiting the contents. In `[1,[2,3]]` the inner array
    // opens at token 2 and has `ref` 5, so the index goes to 5 and then to 6.
    index_ = t.ref;
    // Checked again because an unclosed container points to the broken token, which must be
    // reported and not stepped over.
    if (auto broken = broken_here())
      return std::unexpected(*broken);
  }
  ++index_;
  return {};
}

// Call this after the top value has been read, to refuse anything left behind it. It does not move
// the index, so it can be repeated.
Result<void> Reader::finish() {
  const Token& t = next_token();
  if (t.kind == TokenKind::end)
    return {};
  if (t.kind == TokenKind::broken)
    return std::unexpected(*broken_here());
  return std::unexpected(error_at_next("trailing characters"));
}

// Words a token the way error texts name what was found; closing brackets, the end and a fault all
// read as "end of input".
std::string describe(const Tape& tape, const Token& token) {
  switch (token.kind) {
  case TokenKind::null:
    return "null";
  case TokenKind::boolean:
    return token.boolean ? "boolean `true`" : "boolean `false`";
  case TokenKind::unsigned_integer:
    return fmt::format("integer `{}`", token.bits);
  case TokenKind::negative_integer:
    return fmt::format("integer `{}`", token.negative());
  case TokenKind::floating:
    return fmt::format("floating point `{}`", plain_float(token.floating()));
  case TokenKind::string:
  case TokenKind::key:
    return "string " + quoted(tape.text(token));
  case TokenKind::begin_array:
    return "sequence";
  case TokenKind::begin_object:
    return "map";
  default:
    return "end of input";
  }
}

std::string unknown_variant(std::string_view name, std::span<const std::string_view> expected) {
  std::string text = fmt::format("unknown variant `{}`, ", name);
  // Three or more names are listed with commas, as in "expected one of `a`, `b`, `c`"; two are
  // joined by "or".
  switch (expected.size()) {
  case 0:
    return text + "there are no variants";
  case 1:
    return text + fmt::format("expected `{}`", expected[0]);
  case 2:
    return text + fmt::format("expected `{}` or `{}`", expected[0], expected[1]);
  default:
    text += "expected one of ";
    for (std::size_t i = 0; i < expected.size(); ++i)
      text += fmt::format("{}`{}`", i == 0 ? "" : ", ", expected[i]);
    return text;
  }
}

} // namespace tov::json
