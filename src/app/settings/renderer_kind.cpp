/*
 * Gives each drawing back end its fixed log text, and an empty view for a value outside the
 * enumerators listed.
 */
#include "app/settings/renderer_kind.hpp"

namespace tov::settings {

std::string_view text_form(RendererKind kind) {
  switch (kind) {
  case RendererKind::opengl:
    return "OpenGl";
  case RendererKind::direct3d:
    return "Direct3D";
  case RendererKind::vulkan:
    return "Vulkan";
  case RendererKind::metal:
    return "Metal";
  }
  return {};
}

} // namespace tov::settings
