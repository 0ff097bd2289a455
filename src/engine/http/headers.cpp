/*
 * Checks header names and values byte by byte and implements the ordered field list behind
 * `HeaderMap`. Each lookup walks the list from the front and compares names without letter case.
 * `get` and `get_all` hand out views into the stored strings, so a later change of the map can
 * leave them dangling.
 */
#include "engine/http/headers.hpp"

#include <algorithm>

#include "base/text_case.hpp"

namespace tov::http {
namespace {

bool is_tchar(unsigned char c) {
  if (c >= '0' && c <= '9')
    return true;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
    return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

} // namespace

bool is_valid_header_name(std::string_view name) {
  // The empty name needs its own test, since `all_of` is true for an empty range.
  return !name.empty() && std::all_of(name.begin(), name.end(),
                                      [](char c) { return is_tchar(static_cast<unsigned char>(c)); });
}

bool is_valid_header_value(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    // Without the cast, bytes from 128 up would be negative where `char` is signed and fail the
    // test.
    auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 32 && byte != 127);
  });
}

std::string_view trim_ows(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

std::optional<std::string_view> HeaderMap::get(std::string_view name) const {
  for (const auto& field : fields_)
    if (text::ascii_iequals(field.name, name))
      return std::string_view(field.value);
  return std::nullopt;
}

std::vector<std::string_view> HeaderMap::get_all(std::string_view name) const {
  std::vector<std::string_view> values;
  for (const auto& field : fields_)
    if (text::ascii_iequals(field.name, name))
      values.emplace_back(field.value);
  return values;
}

void HeaderMap::append(std::string name, std::string value) {
  fields_.push_back({std::move(name), std::move(value)});
}

// The new field goes to the end of the list, not to the place of the old one.
void HeaderMap::set(std::string name, std::string value) {
  remove(name);
  append(std::move(name), std::move(value));
}

std::size_t HeaderMap::remove(std::string_view name) {
  return std::erase_if(fields_,
                       [&](const HeaderField& field) { return text::ascii_iequals(field.name, name); });
}

} // namespace tov::http
