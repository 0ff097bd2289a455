#pragma once
// The server location line that the download windows place after their
// label for the server: the place (a country with its flag, this computer,
// the local network, unknown, or a proxy), how far away it answers, and the
// address and explanations when hovered. While the built-in address table
// is loading (on a thread of its own) the line shows "..." and asks for a
// frame every 100 ms.
//
// Threads: the UI thread, inside a frame of a native window.

#include <optional>
#include <string_view>

#include <imgui.h>

#include "app/model/parts.hpp"

namespace tov::whereis {

// The flag of the country with this two-letter code over `rect` (logical,
// mirrored in a right-to-left region); false when there is none to paint.
bool paint_country_flag(ImDrawList& painter, std::string_view code, float left, float top, float right,
                        float bottom);

// The line at x, its text where `winui::caption` puts it at y, ending
// before `right`; `key` tells this window's and download's line apart.
void server_location_section(ImDrawList& painter, float x, float y, float right,
                             const std::optional<model::Seen>& seen, std::string_view key);

} // namespace tov::whereis
