#pragma once
// Editable combo boxes with a history: the pieces a dialog puts together
// where the user types a value typed often before (addresses, save-as
// paths). A framed text edit with room for an arrow button at its end, the
// arrow button, the keys that open the list or step through the history,
// and the list of earlier entries under the box. The dialog owns the text,
// the history and whether the list is open, and calls the pieces every
// frame in this order:
//   1. combo_edit; 2. combo_arrow_button; 3. a click on the arrow or
//   open_key_pressed inverts the open flag; 4. keep_combo_keys; 5. while
//   closed, list_arrow_keys steps through the history; 6. while open,
//   history_combo shows the list. An entry stepped to or chosen replaces
//   the text, handed to the edit with set_editor_text.
//
// Threads: the UI thread, inside a frame of a toolkit context.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <imgui.h>

#include "app/winui/button.hpp"
#include "app/winui/edit_menu.hpp"
#include "app/winui/paint.hpp"

namespace tov::winui {

// Entries the list shows at most, and how a long entry is shortened: texts
// of more than 72 characters keep their first 36 and last 35 around "…".
inline constexpr std::size_t k_history_shown = 20;
std::string shortened_entry(std::string_view text);

// The keys the combo's edit keeps this frame: the vertical arrows, and
// Escape while the list is open, so that the Escape that closes the list
// leaves the keyboard focus in the edit.
void keep_combo_keys(const EditResponse& edit, bool open);

// The field frame, the focus accent, the chevron and the text edit inset
// for the arrow button.
EditResponse combo_edit(Rect rect, std::string& text);
// The arrow button at the end of the combo (clicked by the pointer only).
Response combo_arrow_button(Rect rect, std::string_view id, bool open);
// The chevron inside the arrow button.
void edit_combo_chevron(ImDrawList& painter, Rect rect);
// Alt+Down or F4 on the focused edit (the press is taken).
bool open_key_pressed(const EditResponse& edit);
// Up or Down on the focused edit as a step through `count` entries from
// `current` (none: the text is no entry).
std::optional<std::size_t> list_arrow_keys(const EditResponse& edit, std::size_t count,
                                           std::optional<std::size_t> current);
// The list of `entries` under `anchor` for this frame; `empty_text` (already
// translated) stands alone, greyed, without entries. Gives the index of a
// chosen entry; a choice or a dismissal closes `open`.
std::optional<std::size_t> history_combo(std::string_view name, Rect anchor,
                                         std::span<const std::string> entries, std::string_view empty_text,
                                         bool& open);

} // namespace tov::winui
