#pragma once
// Keyboard helpers shared by the widgets: taking a key press out of this
// frame's input (so no later widget or dialog sees it), and access keys
// (Alt with the character a label marks).
//
// Threads: the UI thread, inside a frame of a toolkit context.

namespace tov::winui {

// True when `key` (the windowing layer's key number) was pressed this
// frame; the press is then gone for everything after.
bool take_key_press(int key);

// Alt with the key of `character` (a letter or digit, any case) this frame;
// the press is taken.
bool access_key_pressed(char character);

// Whether access keys are underlined now: while Alt is held, or always when
// the palette says so.
bool access_keys_visible();

} // namespace tov::winui
