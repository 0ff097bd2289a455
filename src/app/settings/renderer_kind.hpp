#pragma once
// The drawing back end the user chose for the next start.

#include <cstdint>
#include <string_view>

namespace tov::settings {

enum class RendererKind : std::uint8_t { open_gl, direct3d, vulkan, metal };

// "OpenGl", "Direct3D", "Vulkan" or "Metal": the form in log lines
// ("draw with OpenGl from the next start"). The settings file has names of
// its own for these.
std::string_view text_form(RendererKind kind);

} // namespace tov::settings
