// JSON texts: the token tape, and any value read through it. The tape must be
// well formed (one final end or broken token, every container's reference
// on its matching close); a text whose tape is whole reads as a value; a
// value read writes (compact and pretty) to texts that read back to it, and
// passes through a tape of its own unchanged.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_reader.hpp"
#include "base/json_record.hpp"
#include "base/json_value.hpp"
#include "fuzz_check.hpp"

namespace {

using tov::json::Tape;
using tov::json::TokenKind;
using Value = nlohmann::ordered_json;

bool closes(TokenKind open, TokenKind close) {
  return (open == TokenKind::begin_object && close == TokenKind::end_object) ||
         (open == TokenKind::begin_array && close == TokenKind::end_array);
}

void check_tape(const Tape& tape, std::string_view text) {
  const auto& tokens = tape.tokens();
  FUZZ_CHECK(!tokens.empty());
  const TokenKind last = tokens.back().kind;
  FUZZ_CHECK(last == TokenKind::end || last == TokenKind::broken);
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    const auto& token = tokens[i];
    FUZZ_CHECK(token.kind != TokenKind::end && token.kind != TokenKind::broken);
    if (token.kind == TokenKind::begin_object || token.kind == TokenKind::begin_array) {
      FUZZ_CHECK(open.size() < tov::json::k_max_depth);
      open.push_back(i);
    } else if (token.kind == TokenKind::end_object || token.kind == TokenKind::end_array) {
      FUZZ_CHECK(!open.empty());
      FUZZ_CHECK(closes(tokens[open.back()].kind, token.kind));
      FUZZ_CHECK(tokens[open.back()].ref == i);
      open.pop_back();
    } else if (token.kind == TokenKind::string || token.kind == TokenKind::key) {
      FUZZ_CHECK(tape.text(token).size() == token.size);
    }
  }
  // Containers the text broke off inside refer to the broken token.
  for (std::size_t index : open)
    FUZZ_CHECK(tokens[index].ref == tokens.size() - 1);
  if (last == TokenKind::end)
    FUZZ_CHECK(open.empty());
  // Every token lies within the text's lines.
  const auto lines = static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n') + 1);
  for (const auto& token : tokens)
    FUZZ_CHECK(token.line <= lines && token.first_column <= text.size() + 1);
}

Value read_back(const std::string& text) {
  auto value = tov::json::read<Value>(text);
  FUZZ_CHECK(value.has_value());
  return std::move(*value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = tov::fuzz::text_of(data, size);
  const Tape tape = Tape::parse(text);
  check_tape(tape, text);

  auto value = tov::json::read<Value>(text);
  FUZZ_CHECK(value.has_value() == (tape.tokens().back().kind == TokenKind::end));
  if (!value) {
    FUZZ_CHECK(value.error().position().has_value());
    return 0;
  }

  auto compact = tov::json::write(*value, tov::json::Style::compact);
  auto pretty = tov::json::write(*value, tov::json::Style::pretty);
  FUZZ_CHECK(compact.has_value() && pretty.has_value());
  const Value again = read_back(*compact);
  FUZZ_CHECK(again == *value);
  FUZZ_CHECK(read_back(*pretty) == *value);
  FUZZ_CHECK(tov::json::write(again, tov::json::Style::compact) == compact);

  auto through_tape = tov::json::read_value<Value>(*value);
  FUZZ_CHECK(through_tape.has_value() && *through_tape == *value);
  return 0;
}
