/*
 * Converts between ordered JSON values and the project's Reader, Writer and Tape by recursive
 * descent. Reading pulls tokens from a Reader and builds a value; writing walks a value and drives
 * a Writer; `tape_of` walks a value too, but records tokens, so that a Reader can run over a value
 * that was never text. Both walks count depth from 0 and refuse containers once k_max_depth is
 * reached. The Writer remembers a failure while its walk goes on, whereas the tape walk stops at a
 * `broken` token.
 */
#include "base/json_value.hpp"

#include <bit>

#include <nlohmann/json.hpp>

namespace tov::json {

Result<nlohmann::ordered_json> Codec<nlohmann::ordered_json>::read(Reader& reader) {
  using nlohmann::ordered_json;
  switch (reader.peek()) {
  case Next::null:
    TRY(reader.read_null());
    return ordered_json(nullptr);
  case Next::boolean:
    return ordered_json(TRY(reader.read_bool()));
  case Next::integer:
    // Both integer kinds arrive as Next::integer, so the token's own kind picks the range.
    // 18446744073709551615 fits only the unsigned read; the signed read stops at -1, as it is
    // reached only for the other kind.
    if (reader.next_token().kind == TokenKind::unsigned_integer)
      return ordered_json(TRY(reader.read_unsigned(std::numeric_limits<std::uint64_t>::max(), "u64")));
    return ordered_json(TRY(reader.read_signed(std::numeric_limits<std::int64_t>::min(), -1, "i64")));
  case Next::floating:
    return ordered_json(TRY(reader.read_double()));
  case Next::string:
    return ordered_json(std::string(TRY(reader.read_string())));
  case Next::array: {
    TRY(reader.begin_array("a sequence"));
    ordered_json out = ordered_json::array();
    while (TRY(reader.next_element()))
      out.push_back(TRY(read(reader)));
    return out;
  }
  case Next::object: {
    TRY(reader.begin_object("a map"));
    ordered_json out = ordered_json::object();
    while (true) {
      std::optional<std::string_view> key = TRY(reader.next_key());
      if (!key)
        return out;
      // A key that comes again overwrites the earlier value but keeps the earlier place in the
      // order.
      out[std::string(*key)] = TRY(read(reader));
    }
  }
  case Next::none:
    break;
  }
  return std::unexpected(reader.invalid_type("any valid JSON value"));
}

namespace {

// Recurses once per nesting level. A failure in an element does not end the loops around it: the
// Writer keeps its first failure and gives no output at `finish`.
void write_value(Writer& writer, const nlohmann::ordered_json& value, std::size_t depth) {
  using Type = nlohmann::ordered_json::value_t;
  // Only containers are refused here; a scalar may still stand at depth k_max_depth, because it
  // opens no further level.
  if (value.is_structured() && depth >= k_max_depth) {
    writer.fail("recursion limit exceeded");
    return;
  }
  switch (value.type()) {
  case Type::null:
    writer.null();
    return;
  case Type::boolean:
    writer.boolean(value.get<bool>());
    return;
  case Type::number_integer:
    writer.signed_integer(value.get<std::int64_t>());
    return;
  case Type::number_unsigned:
    writer.unsigned_integer(value.get<std::uint64_t>());
    return;
  case Type::number_float:
    writer.number(value.get<double>());
    return;
  case Type::string:
    writer.string(value.get_ref<const std::string&>());
    return;
  case Type::array:
    writer.begin_array();
    for (const auto& element : value)
      write_value(writer, element, depth + 1);
    writer.end_array();
    return;
  case Type::object:
    writer.begin_object();
    for (const auto& [key, element] : value.items()) {
      writer.key(key);
      write_value(writer, element, depth + 1);
    }
    writer.end_object();
    return;
  case Type::binary:
  case Type::discarded:
    break;
  }
  writer.fail("the value has no JSON form");
}

// Appends the tokens of one value and, for a container, of everything in it. Scalars return from
// the switch; arrays and objects leave it with `break` and share the code below, so the depth test
// applies to them alone.
void push_value(Tape& tape, const nlohmann::ordered_json& value, std::size_t depth) {
  using Type = nlohmann::ordered_json::value_t;
  Token token;
  switch (value.type()) {
  case Type::null:
    token.kind = TokenKind::null;
    return tape.push(token);
  case Type::boolean:
    token.kind = TokenKind::boolean;
    token.boolean = value.get<bool>();
    return tape.push(token);
  case Type::number_integer: {
    auto number = value.get<std::int64_t>();
    // A value held as signed may still be zero or more, and is then labelled unsigned: 5 gives
    // unsigned_integer with bits 5, -1 gives negative_integer with all 64 bits set. Codec::read
    // chooses its range by this kind.
    token.kind = number < 0 ? TokenKind::negative_integer : TokenKind::unsigned_integer;
    token.bits = std::bit_cast<std::uint64_t>(number);
    return tape.push(token);
  }
  case Type::number_unsigned:
    token.kind = TokenKind::unsigned_integer;
    token.bits = value.get<std::uint64_t>();
    return tape.push(token);
  case Type::number_float:
    token.kind = TokenKind::floating;
    token.bits = std::bit_cast<std::uint64_t>(value.get<double>());
    return tape.push(token);
  case Type::string:
    token.kind = TokenKind::string;
    return tape.push_text(token, value.get_ref<const std::string&>());
  case Type::array:
  case Type::object:
    break;
  case Type::binary:
  case Type::discarded:
    return tape.fail("the value has no JSON form", std::nullopt);
  }
  if (depth >= k_max_depth)
    return tape.fail("recursion limit exceeded", std::nullopt);
  bool array = value.is_array();
  token.kind = array ? TokenKind::begin_array : TokenKind::begin_object;
  tape.open(token);
  // push_value returns nothing, so a failure below shows only as the last token on the tape. Each
  // loop must look before it pushes more, or the mark would no longer be last and the callers
  // further up would miss it.
  auto broken = [&] { return tape.tokens().back().kind == TokenKind::broken; };
  if (array) {
    for (const auto& element : value) {
      push_value(tape, element, depth + 1);
      if (broken())
        return;
    }
  } else {
    for (const auto& [key, element] : value.items()) {
      Token key_token;
      key_token.kind = TokenKind::key;
      tape.push_text(key_token, key);
      push_value(tape, element, depth + 1);
      if (broken())
        return;
    }
  }
  token.kind = array ? TokenKind::end_array : TokenKind::end_object;
  tape.close(token);
}

} // namespace

void Codec<nlohmann::ordered_json>::write(Writer& writer, const nlohmann::ordered_json& value) {
  write_value(writer, value, 0);
}

Tape tape_of(const nlohmann::ordered_json& value) {
  Tape tape;
  push_value(tape, value, 0);
  tape.finish();
  return tape;
}

} // namespace tov::json
