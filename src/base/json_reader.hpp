#pragma once
// Strict JSON reading in two steps: the text is parsed once into a flat token
// tape, then records are pulled from the tape. A fault in the text does not
// stop the parse early for the caller: it becomes the tape's last token and is
// reported only when a reader reaches it, so faults come out in text order
// (a duplicate key before a broken bracket further on is the one reported).

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tov::json {

// Where reading stopped: 1-based line, and the column of the last byte read on
// that line (0 when reading stopped right after a line break).
struct Position {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

// A reading or writing failure. Read from text it carries the position and its
// message ends in " at line L column C"; a value read from an already parsed
// JSON value, or a value that cannot be written, has no position.
class [[nodiscard]] Error {
public:
  explicit Error(std::string description, std::optional<Position> where = std::nullopt)
      : description_(std::move(description)), position_(where) {}

  const std::string& description() const { return description_; }
  const std::optional<Position>& position() const { return position_; }
  std::string message() const;

  friend bool operator==(const Error&, const Error&) = default;

private:
  std::string description_;
  std::optional<Position> position_;
};

template <class T> using Result = std::expected<T, Error>;

enum class TokenKind : std::uint8_t {
  null,
  boolean,
  unsigned_integer, // 0 and above, fits 64 bits
  negative_integer, // below 0, fits 64 bits
  floating,         // written with a fraction or exponent, or too big for 64 bits
  string,
  key,
  begin_object,
  end_object,
  begin_array,
  end_array,
  broken, // the text's fault; always the last token
  end,    // nothing but white space after the value
};

struct Token {
  TokenKind kind = TokenKind::end;
  bool boolean = false;
  // Line of the token and the columns of its first and last byte (a token never
  // spans lines). Line 0: the token did not come from text.
  std::uint32_t line = 0;
  std::uint32_t first_column = 0;
  std::uint32_t last_column = 0;
  // unsigned_integer: the value; negative_integer and floating: their bits.
  std::uint64_t bits = 0;
  // string, key, broken: the text's place in the tape's arena.
  // begin_object, begin_array: `ref` is the index of the matching end token (or
  // of the broken token when the text breaks off inside).
  std::uint32_t ref = 0;
  std::uint32_t size = 0;

  std::int64_t negative() const;
  double floating() const;
};

// Nesting deeper than this is refused ("recursion limit exceeded").
inline constexpr std::size_t k_max_depth = 128;

class Tape {
public:
  // Parses the whole text (after a UTF-8 byte-order mark, which is skipped).
  // Never fails: a fault becomes the final `broken` token.
  static Tape parse(std::string_view text);

  const std::vector<Token>& tokens() const { return tokens_; }
  std::string_view text(const Token& token) const { return {arena_.data() + token.ref, token.size}; }

  // Building a tape from another source (an already parsed value). The token's
  // ref and size are filled in here for texts and containers.
  void push(Token token);
  void push_text(Token token, std::string_view text);
  void open(Token token);
  void close(Token token);
  void fail(std::string description, std::optional<Position> where);
  void finish(); // appends `end`; a broken tape is left as it is

private:
  std::vector<Token> tokens_;
  std::string arena_;
  std::vector<std::uint32_t> open_; // begin tokens not yet closed
};

// What the next value is, for codecs that take several JSON forms.
enum class Next : std::uint8_t { null, boolean, integer, floating, string, array, object, none };

// Pulls values from a tape in order. Every read either consumes one whole value
// or fails with the error to report (a fault of the text wins when the reader
// reaches it). The views it hands out live as long as the tape.
class Reader {
public:
  explicit Reader(const Tape& tape) : tape_(&tape) {}

  Next peek() const;
  const Token& next_token() const { return tape_->tokens()[index_]; }

  Result<void> read_null(std::string_view expected = "unit");
  Result<bool> read_bool(std::string_view expected = "a boolean");
  // Integers must fit [0, max] / [min, max]; a number written with a fraction or
  // an exponent is a float and refused. `expected` names the type ("u32").
  Result<std::uint64_t> read_unsigned(std::uint64_t max, std::string_view expected);
  Result<std::int64_t> read_signed(std::int64_t min, std::int64_t max, std::string_view expected);
  Result<double> read_double(std::string_view expected = "f64");
  Result<std::string_view> read_string(std::string_view expected = "a string");

  Result<void> begin_object(std::string_view expected);
  // The next key, or nullopt once the closing brace has been read.
  Result<std::optional<std::string_view>> next_key();
  Result<void> begin_array(std::string_view expected);
  // True when another element follows; false once the closing bracket has been read.
  Result<bool> next_element();
  Result<void> skip_value();
  // Only white space may follow the value.
  Result<void> finish();

  // "invalid type: {what the next value is}, expected {expected}" (or the text's
  // fault when the reader stands on it).
  Error invalid_type(std::string_view expected) const;
  // "invalid value: {found}, expected {expected}" at the last token read; without
  // `found`, the last value read is described ("string \"abc\"").
  Error invalid_value(std::string_view found, std::string_view expected) const;
  Error invalid_value(std::string_view expected) const;
  // An error placed at the end of the last token read (where a derived reader
  // stops: after a key, a value, a closing brace).
  Error error_after_last(std::string description) const;
  // An error placed at the first byte of the next token.
  Error error_at_next(std::string description) const;

private:
  std::optional<Error> broken_here() const;

  const Tape* tape_;
  std::size_t index_ = 0;
};

// "integer `5`", "string \"abc\"", "map"...: how an error names a value.
std::string describe(const Tape& tape, const Token& token);

// "unknown variant `x`, expected one of `A`, `B`, `C`" ("`A` or `B`" for two).
std::string unknown_variant(std::string_view name, std::span<const std::string_view> expected);

} // namespace tov::json
