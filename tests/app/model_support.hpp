#pragma once
// Small helpers of the model tests: fixture texts and reading outcomes.

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "base/json_record.hpp"

namespace tov::model::test {

// tests/fixtures/app/<name>, without the final line break.
inline std::string fixture(std::string_view name) {
  std::ifstream in(std::string(TOV_TEST_FIXTURES) + "/app/" + std::string(name), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.ends_with('\n'))
    text.pop_back();
  return text;
}

// "ok", or what the reading failed with (without its position).
template <class T> std::string refusal(std::string_view text) {
  auto result = json::read<T>(text);
  return result ? "ok" : result.error().description();
}

// The whole text read by one of the named readers (a function taking the
// reader standing on the value), nothing but white space after it.
template <auto Read>
auto read_through(std::string_view text) -> decltype(Read(std::declval<json::Reader&>())) {
  json::Tape tape = json::Tape::parse(text);
  json::Reader reader(tape);
  auto result = Read(reader);
  if (result) {
    if (auto end = reader.finish(); !end)
      return std::unexpected(std::move(end).error());
  }
  return result;
}

// "ok", or what reading through `Read` failed with (without its position).
template <auto Read> std::string refused_by(std::string_view text) {
  auto result = read_through<Read>(text);
  return result ? "ok" : result.error().description();
}

// What a writing function made of one value, compact: `write` takes the
// writer and the value.
template <class T, class Write> std::string compact_by(Write write, const T& value) {
  json::Writer writer(json::Style::compact);
  write(writer, value);
  auto result = std::move(writer).finish();
  return result ? *result : "failed: " + result.error().description();
}

// The pretty JSON text, or "failed: " and the writer's failure.
template <class T> std::string written(const T& value) {
  auto result = json::write(value);
  return result ? *result : "failed: " + result.error().description();
}

// Gives each parameterised case the name it carries.
struct CaseName {
  template <class Info> std::string operator()(const Info& info) const {
    return std::string(info.param.name);
  }
};

} // namespace tov::model::test
