#pragma once
// Characters typed into a window, on their way to its focused editor.
//
// The toolkit queues typed characters as 16-bit units and turns every one
// past U+FFFF into U+FFFD before any editor sees it; it also drops typed
// characters of the Private Use Area, so an editor's stand-in for such a
// character (wide_chars.hpp) cannot be typed through it either. Characters
// past U+FFFF therefore wait here, with the characters typed after them so
// that the order holds, and the focused editor inserts them itself, one run
// per frame, before the toolkit hands it the ordinary characters that
// follow.
//
// Threads: the UI thread; the queue is the current toolkit context's.

#include <string>

namespace tov::winui {

// A character typed into the current context's window.
void type_char(char32_t c);
// At the start of each of the current context's frames, before its
// widgets. A run past U+FFFF that no editor took in a whole frame is
// dropped, as the toolkit drops what nobody types into.
void start_typed_frame();
// For the editor that holds the keyboard focus: the run of characters past
// U+FFFF now due, taken out of the queue. The ordinary characters after it
// go to the toolkit for this frame.
std::u32string take_typed_wide();
// Whether any typed character still waits (tests, and the frame loop,
// which draws another frame while one does).
bool typed_waiting();

// A character typed while Alt or Ctrl was held: no editor takes it, but
// one typed with Alt alone is what the menu bar matches its access keys
// against (the letter the keyboard's layout gives, whatever its key).
void type_modified_char(char32_t c, bool alt, bool ctrl);
// The characters typed with Alt and without Ctrl that reached the current
// context's window before this frame.
std::u32string alt_typed_this_frame();

} // namespace tov::winui
