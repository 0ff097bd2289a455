#include "tools/address_tests.hpp"

#include <algorithm>

#include "base/form_urlencoded.hpp"

namespace tov::tools {

bool query_has_param(const url::Url& address, std::string_view name) {
  auto query = address.query();
  if (!query)
    return false;
  for (const auto& [key, value] : url::form_urlencoded::parse(*query))
    if (key == name && !value.empty())
      return true;
  return false;
}

bool query_has_tags(const url::Url& address) {
  return query_has_param(address, "tags");
}

bool any_numeric_segment(std::span<const std::string_view> segments) {
  return std::any_of(segments.begin(), segments.end(), [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  });
}

bool is_v_dash_segment(std::optional<std::string_view> segment) {
  return segment && segment->starts_with('v') && segment->find('-') != std::string_view::npos;
}

} // namespace tov::tools
