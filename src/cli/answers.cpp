#include "cli/answers.hpp"

#include "base/json_record.hpp"
#include "base/white_space.hpp"

namespace tov::cli {

namespace {

// The records would also take an array of their fields; an answer is an
// object or nothing.
template <class T> std::expected<T, std::string> read_object(std::string_view text) {
  auto value = json::read<T>(text);
  if (!value)
    return std::unexpected(value.error().message());
  if (!text::trim_ascii(text).starts_with('{'))
    return std::unexpected(std::string("expected a JSON object"));
  return std::move(*value);
}

} // namespace

std::expected<ipc::ErrorAnswer, std::string> read_error_answer(std::string_view text) {
  return read_object<ipc::ErrorAnswer>(text);
}

std::expected<ipc::PairAnswer, std::string> read_pair_answer(std::string_view text) {
  return read_object<ipc::PairAnswer>(text);
}

} // namespace tov::cli
