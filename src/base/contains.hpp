#pragma once
// Whether a range holds a value: the standard library's own comes only with
// a later compiler.

#include <algorithm>
#include <ranges>

namespace tov {

template <std::ranges::input_range Range, class Value> bool contains(Range&& range, const Value& value) {
  return std::ranges::find(range, value) != std::ranges::end(range);
}

} // namespace tov
