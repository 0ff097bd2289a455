#pragma once
// What can go wrong while opening native windows, one kind each.

#include <string_view>

namespace tov::viewport {

enum class ViewportError {
  no_display,      // the windowing layer found no display to open windows on
  no_owner,        // a popup was asked for outside a frame of its owner
  no_gl_context,   // no OpenGL 3 context could be made (or shared) for a window
  renderer_failed, // the toolkit's OpenGL back end did not start
};

// One English sentence per kind, for logs and the start-up's error line.
std::string_view error_text(ViewportError error);

} // namespace tov::viewport
