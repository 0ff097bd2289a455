#pragma once
// The catalogue of icon ids an icon set may hold, in the order a theme's icon
// folder is searched.

#include <array>
#include <string_view>

namespace tov::themeicons {

struct IconId {
  std::string_view id;
  std::string_view description; // what the picture shows; nothing reads it
};

extern const std::array<IconId, 53> ICON_IDS;

bool is_icon_id(std::string_view id);

} // namespace tov::themeicons
