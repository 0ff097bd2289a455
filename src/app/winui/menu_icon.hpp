#pragma once
// The program's fifteen small menu images (16 × 16 PNG pictures built into
// it) for menu rows and toolbars: found by their short name and painted once
// the window's image loader has them.
//
// Threads: the UI thread (the table itself any thread may read).

#include <array>
#include <string_view>

#include <imgui.h>

#include "app/icons/source.hpp"
#include "app/winui/paint.hpp"

namespace tov::chrome {

// The names, as the menus and the main window ask for them.
extern const std::array<std::string_view, 15> MENU_IMAGES;

// The built-in image of exactly that name (letter case counts), with the
// address "bytes://../assets/icons/silk/NAME.png"; borrowed from the
// program's static data. Null for any other name.
const themeicons::ImageSource* menu_icon_uri(std::string_view name);

// Paints the image stretched over the rectangle (points) in its own
// colours. Nothing while the window's loader has no picture of it: outside a
// window's frame, or when it cannot be read.
void paint_menu_icon(ImDrawList& painter, const themeicons::ImageSource& image, winui::Rect rect);

} // namespace tov::chrome
