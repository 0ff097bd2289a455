#pragma once
// The one place where a line of text is placed: its baseline at (x, y) in
// points, the toolkit's font for now.
//
// Threads: the UI thread, inside a frame of a toolkit context.

#include <string_view>

#include <imgui.h>

#include "app/theme/record.hpp"

namespace tov::winui {

void place_text(ImDrawList& painter, float x, float baseline, std::string_view text, theme::Color colour);
float text_width(std::string_view text);

} // namespace tov::winui
