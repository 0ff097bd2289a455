/*
 * Finds the square of a small icon, mirrored where needed, and paints into it through the
 * file-icon, menu-image or theme-icon code according to which alternative the variant holds.
 */
#include "app/winui/icon.hpp"

#include "app/icons/fileicons.hpp"
#include "app/icons/themeicons.hpp"
#include "app/winui/image_painter.hpp"
#include "app/winui/menu_icon.hpp"
#include "base/text_case.hpp"

namespace tov::winui {
namespace {

themeicons::Rect icon_space(Rect rect) {
  return {rect.left, rect.top, rect.right, rect.bottom};
}

void menu_image(ImDrawList& painter, const std::string& name, Rect rect) {
  if (const themeicons::ImageSource* image = chrome::menu_icon_uri(name))
    chrome::paint_menu_icon(painter, *image, rect);
}

// The file-type icons are chosen by a file name's extension.
fileicons::File file_of(const std::string& extension) {
  // Only the ending of this made-up name matters: "pdf" gives "x.pdf", and no extension gives
  // "file", which has no dot. The extension must come without its own dot.
  return {extension.empty() ? std::string("file") : "x." + extension};
}

} // namespace

FileType file_type_of(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  // The last dot decides: "a.tar.GZ" gives "gz", while "name" and "name." give the empty
  // extension.
  if (dot == std::string_view::npos || dot + 1 == file_name.size())
    return {};
  return {text::ascii_lower(file_name.substr(dot + 1))};
}

Rect icon_rect(const ItemIcon& icon, float x, float y) {
  const float s = std::holds_alternative<FileTypeLarge>(icon) ? 32.0f : 16.0f;
  // Mirroring swaps the edges: with the axis at 300, a 16-point icon at x = 10 covers 274 to 290.
  if (auto a = mirror_axis())
    return {*a - (x + s), y, *a - x, y + s};
  return {x, y, x + s, y + s};
}

void icon(ImDrawList& painter, const ItemIcon& icon, float x, float y, fileicons::FileIconCache& cache) {
  // Already mirrored, so the painting calls below must not mirror it again.
  const Rect rect = icon_rect(icon, x, y);
  DrawListPainter surface(painter);
  if (const auto* small = std::get_if<FileType>(&icon))
    fileicons::paint_file_icon(surface, file_of(small->extension), icon_space(rect), cache);
  else if (const auto* large = std::get_if<FileTypeLarge>(&icon))
    fileicons::paint_file_icon(surface, file_of(large->extension), icon_space(rect), cache);
  else if (const auto* image = std::get_if<MenuImage>(&icon))
    menu_image(painter, image->name, rect);
  else if (const auto* themed = std::get_if<Themed>(&icon))
    if (!themeicons::paint_icon(surface, themed->name, icon_space(rect)))
      menu_image(painter, themed->fallback, rect);
}

} // namespace tov::winui
