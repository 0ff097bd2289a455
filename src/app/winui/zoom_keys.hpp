#pragma once
// The interface-size keys in whichever window has the keyboard: Ctrl+0,
// Ctrl+plus (or equals) and Ctrl+minus. A window that owns the size (the
// main window) applies the step at once; any other window (a dialog) asks
// for it, and the owner takes the asked size before its next frame, so that
// every window follows.
//
// Threads: the UI thread, inside a frame of a toolkit context.

#include <cstdint>
#include <optional>

namespace tov::winui {

// The size (per cent) the first zoom key pressed this frame asks for from
// `current_factor`; the press is taken. None without a key, or when the
// size would stay.
std::optional<std::uint16_t> zoom_key_step(float current_factor);

// `zoom_key_step`, the size kept for the owner; true when one was asked.
bool zoom_keys(float current_factor);
// The size a window asked for since the last call, as a factor.
std::optional<float> take_asked_zoom();

} // namespace tov::winui
