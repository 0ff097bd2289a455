#pragma once
// Small helpers of the model tests: fixture texts and reading outcomes.

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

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
