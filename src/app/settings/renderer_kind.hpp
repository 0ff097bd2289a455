#pragma once
// The log-line form of the drawing back end the user chose.

#include <string_view>

#include "app/settings/fields.hpp"

namespace tov::settings {

// "OpenGl", "Direct3D", "Vulkan" or "Metal": the form in log lines
// ("draw with OpenGl from the next start"). The settings file has names of
// its own for these.
std::string_view text_form(RendererKind kind);

} // namespace tov::settings
