/*
 * Formats a category for logs from its own name table: kinds 0 to 6 index it, and any higher value
 * prints as Custom with the id, so kind 7 with id 12 gives "Custom(12)".
 */
#include "app/model/category_text.hpp"

#include <array>
#include <string_view>

#include <fmt/format.h>

namespace tov::model {

std::string text_form(const Category& category) {
  static constexpr std::array<std::string_view, 7> k_builtin{"General",  "Compressed", "Documents", "Music",
                                                             "Programs", "Video",      "Torrents"};
  auto kind = static_cast<std::uint32_t>(category.kind);
  if (kind < k_builtin.size())
    return std::string(k_builtin[kind]);
  return fmt::format("Custom({})", category.id);
}

} // namespace tov::model
