#pragma once
// A native window's whole client area as one toolkit window without chrome,
// padding or border, that draws to the window's last row and column of
// pixels. It is the window's panel, filled with the palette's "window"
// colour (the toolkit's own panel fill is the theme's "basis.panel").
//
// Threads: the UI thread, inside a frame of the native window.

#include <functional>

#include <imgui.h>

namespace tov::viewport {

void body_window(const char* name, ImGuiWindowFlags flags, const std::function<void()>& draw);

} // namespace tov::viewport
