#pragma once
// Records and already parsed JSON values: a raw value passed through a record
// unchanged, a record read from a value (settings merged as a JSON value), and
// a record turned into a value. Include <nlohmann/json.hpp> where the values
// themselves are used; this header only needs their declaration.

#include <nlohmann/json_fwd.hpp>

#include "base/json_record.hpp"

namespace tov::json {

// Any JSON value, object members kept in their order.
template <> struct Codec<nlohmann::ordered_json> {
  static Result<nlohmann::ordered_json> read(Reader& reader);
  static void write(Writer& writer, const nlohmann::ordered_json& value);
};

// A tape over a parsed value. Errors read from it carry no position.
Tape tape_of(const nlohmann::ordered_json& value);

template <class T> Result<T> read_value(const nlohmann::ordered_json& value) {
  Tape tape = tape_of(value);
  Reader reader(tape);
  T out = TRY(Codec<T>::read(reader));
  TRY(reader.finish());
  return out;
}

// The value as JSON, exactly as `write` would give it. (`Value` only keeps the
// return type dependent, so this header works before <nlohmann/json.hpp>.)
template <class T, class Value = nlohmann::ordered_json> Result<Value> to_value(const T& value) {
  std::string text = TRY(write(value, Style::compact));
  return read<Value>(text);
}

} // namespace tov::json
