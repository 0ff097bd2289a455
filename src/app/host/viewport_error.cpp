/*
 * Turns a window error into fixed text; the returned views point at string literals, so they never
 * dangle.
 */
#include "app/host/viewport_error.hpp"

namespace tov::viewport {

std::string_view error_text(ViewportError error) {
  switch (error) {
  case ViewportError::no_display:
    return "no display to open windows on";
  case ViewportError::no_owner:
    return "a popup was asked for outside a frame of its owner";
  case ViewportError::no_gl_context:
    return "no OpenGL 3 context could be made";
  case ViewportError::renderer_failed:
    return "the OpenGL renderer did not start";
  }
  // Reached only by a value cast from outside the four enumerators.
  return "unknown window error";
}

} // namespace tov::viewport
