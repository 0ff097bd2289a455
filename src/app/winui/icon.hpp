#pragma once
// Small icons beside items: a download's file-type icon (16 or 32 points),
// one of the built-in menu images, or an icon of the theme's icon set with a
// menu image to stand in where the set has none. Placed at a logical
// position; inside a right-to-left region the square moves to its mirrored
// place and the picture keeps its own orientation.
//
// Threads: the UI thread, inside a frame of a native window.

#include <string>
#include <string_view>
#include <variant>

#include <imgui.h>

#include "app/winui/paint.hpp"

namespace tov::fileicons {
class FileIconCache;
FileIconCache& file_icon_cache();
} // namespace tov::fileicons

namespace tov::winui {

// The file-type icon of an extension (without the dot; empty: the generic
// file icon), 16 points.
struct FileType {
  std::string extension;
};
// The 16-point icon of a file name: its extension, lower-cased.
FileType file_type_of(std::string_view file_name);
// The same at 32 points.
struct FileTypeLarge {
  std::string extension;
};
// A built-in menu image by its short name ("tick", "folder_go", ...).
struct MenuImage {
  std::string name;
};
// An icon of the theme's icon set, else the menu image `fallback`; 16 points.
struct Themed {
  std::string name;
  std::string fallback;
};
using ItemIcon = std::variant<FileType, FileTypeLarge, MenuImage, Themed>;

// The square the icon covers at logical (x, y), mirrored in a right-to-left
// region.
Rect icon_rect(const ItemIcon& icon, float x, float y);

// Paints the icon at its size; an unknown menu image paints nothing. File
// types come through `cache`, the process's own unless told.
void icon(ImDrawList& painter, const ItemIcon& icon, float x, float y,
          fileicons::FileIconCache& cache = fileicons::file_icon_cache());

} // namespace tov::winui
