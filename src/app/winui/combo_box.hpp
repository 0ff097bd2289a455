#pragma once
// Drop-down list boxes that choose one of a fixed list of texts: a closed box
// that looks like a push button showing the current item and a chevron, a
// list that opens under it with the current item marked, and the keys a
// list box takes (Space, Alt+Down or F4 to open, the arrows, Home and End,
// and typing the start of an item). Also the small pieces other drop-downs
// share: the guard that keeps the click which closed a list from opening it
// again, the chevron, mirrored one-line text and the frame of drop-down
// panels.
//
// The list is drawn over the owner's window with the widgets' popup menu.
//
// Threads: the UI thread, inside a frame of a toolkit context.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <imgui.h>

#include "app/host/fonts.hpp"
#include "app/winui/button.hpp"
#include "app/winui/paint.hpp"

namespace tov::winui {

// One drop-down list box for this frame. `items` are English texts, shown
// translated; an index at or beyond the end shows an empty text. Gives the
// new index when the user chose another item; the caller stores it.
std::optional<std::size_t> combo_box(Rect rect, std::span<const std::string_view> items, std::size_t current,
                                     bool enabled, std::string_view id);

// Whether the list of the box `id` of the current window is open.
bool combo_list_open(std::string_view id);

// Remembers where the click that just closed a popup of this window landed.
void note_dismiss_click(float x, float y);
// The response without its pointer click when that click is the one that
// just closed a popup over `rect`; the remembered point is forgotten once a
// click has used it or is over.
Response swallow_dismiss_click(Response response, Rect rect);

// The drop-down chevron with its top-left corner at (x, y).
void combo_chevron(ImDrawList& painter, float x, float y, bool enabled);
// One line of text starting at x (ending there inside a right-to-left
// region), its baseline at y; gives the rect it takes.
Rect paint_text_mirrored(ImDrawList& painter, std::string_view text, float x, float y, Font font,
                         theme::Color colour);
// The background and edge of a drop-down panel.
void draw_menu_frame(ImDrawList& painter, Rect rect);

} // namespace tov::winui
