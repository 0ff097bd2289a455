#pragma once
// The 25 built-in file-type pictures under freedesktop icon names: a 16-pixel
// PNG, a 32-pixel PNG and a scalable SVG each, drawn for this program.

#include <array>
#include <cstdint>
#include <string_view>

#include "app/icons/source.hpp"

namespace tov::fileicons {

// Sorted in byte order; the first row also answers names not in the table.
extern const std::array<std::string_view, 25> BUILTIN_FILE_ICONS;

// The 16-pixel PNG at 16, the 32-pixel one at 32, the SVG at other sizes.
themeicons::ImageSource builtin_file_icon(std::string_view name, std::uint32_t px);

} // namespace tov::fileicons
