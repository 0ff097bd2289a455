#pragma once
// The program's icon that every native window carries (the main window,
// each dialog, the tray, the crash window): decoded once from the picture
// built into the program and shared from then on.
//
// Threads: any; the first call decodes, the others wait for it.

#include <memory>

#include "app/icons/png.hpp"
#include "app/icons/source.hpp"

namespace tov::app {

// Another reference to the one icon, 256 x 256 pixels with alpha; empty
// (no pixels, 0 x 0) when the built-in picture could not be decoded.
std::shared_ptr<const icons::Image> window_icon();

// The same artwork at 48 x 48 pixels, for windows that draw the icon at
// that size themselves; empty as above.
std::shared_ptr<const icons::Image> small_program_icon();

// The same picture as an image source ("bytes://../assets/icons/app/tov-48.png"),
// which the icon painters scale to the size drawn; none when the program
// holds no such picture.
const themeicons::ImageSource* program_icon_source();

} // namespace tov::app
