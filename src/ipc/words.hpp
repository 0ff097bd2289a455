#pragma once
// The words of a list written with Unicode white space between them (runs of
// it count as one separator), as the file-type and site lists are.

#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "base/white_space.hpp"

namespace tov::ipc {

inline std::vector<std::string_view> split_words(std::string_view list) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t start = at;
    while (at < list.size()) {
      auto decoded = utf8::decode(list, at);
      if (decoded.well_formed && text::is_white_space(decoded.code_point))
        break;
      at += decoded.length;
    }
    if (at > start)
      out.push_back(list.substr(start, at - start));
    if (at < list.size())
      at += utf8::decode(list, at).length;
  }
  return out;
}

} // namespace tov::ipc
