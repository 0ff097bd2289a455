#pragma once
// How deep JSON text nests, counted on the text itself: readers that recurse
// (nlohmann's among them) would otherwise overflow the stack on hostile input
// before any limit of theirs is reached.

#include <cstddef>
#include <string_view>

namespace tov::json {

// True when no array or object of the text lies more than max_depth deep.
// Brackets inside strings do not count; unbalanced text is left to the parser.
inline bool nesting_within(std::string_view text, std::size_t max_depth) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth)
        return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

} // namespace tov::json
