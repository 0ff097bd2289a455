#pragma once
// One-line text boxes: the framed box, and the frameless edit core under it
// (the editable combo box puts the core in its own frame). The toolkit's
// single-line editor does the editing (caret, selection, clipboard keys,
// undo, scrolling, masking); around it: the box's identity from its place,
// focus by a click in the padding, pasted text cleaned to one line, the
// password box's word keys turned into whole-line keys, select-all when the
// focus arrives by keyboard, the caption as its label, the context menu,
// and the field's look.
//
// The text belongs to the caller, passed every frame and edited in place.
//
// Threads: the UI thread, inside a frame of a toolkit context.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "app/host/fonts.hpp"
#include "app/winui/edit_menu.hpp"
#include "app/winui/paint.hpp"

namespace tov::winui {

enum class TextAlign : std::uint8_t { left = 0, right = 1 };

// The box's id: its window, its top-left corner in whole points and how
// often the window's dialog was opened, so a box that moves or a dialog
// opened anew starts with a fresh caret, selection and undo history.
ImGuiID text_box_id(Rect rect);

// The text area inside a box of `rect` with `padding`: 13 points high.
Rect text_box_text_area(Rect rect, float padding);
Rect text_box_text_area(Rect rect, float padding, Font font);
// The width of a plain box (the standard inset) whose text area holds a text
// `text_width` wide with the caret after it.
float text_box_width_for(float text_width);

EditResponse text_field(Rect rect, std::string& text, bool enabled, bool password);
EditResponse text_field_opts(Rect rect, std::string& text, bool enabled, bool password);
EditResponse text_field_plain(Rect rect, std::string& text, bool enabled);
EditResponse line_edit_at(Rect rect, std::string& text, bool enabled, bool password, float padding);
EditResponse line_edit_plain(Rect rect, std::string& text, bool enabled);
// `font`: the face and size the typed text is drawn and measured in; none,
// the dialogs' own.
EditResponse line_edit(Rect rect, std::string& text, bool enabled, bool password, float padding,
                       theme::Color text_colour, TextAlign align, std::optional<Font> font = std::nullopt);

// The caller changed the text while its editor is editing it (the editor
// keeps its own copy then): the editor takes the new text, its caret kept
// within it and its undo history dropped, since the history's steps no
// longer fit the text.
void set_editor_text(ImGuiID editor, std::string_view text);
// A text that assistive technology set for the box this frame becomes its
// text, as if typed (call before the editor runs); whether it changed it.
bool take_requested_text(ImGuiID editor, std::string& text);

// `clean` keeps of the box's text what the field may hold (digits only,
// say); the editor is handed what it kept, so that a character refused
// never shows in the box, also while it has the focus.
template <class Clean> void keep_clean(const EditResponse& edit, std::string& text, Clean&& clean) {
  const std::string typed = text;
  clean(text);
  if (text != typed)
    set_editor_text(edit.id, text);
}

// The toolkit's editor without its own frame, fill or margins, in the
// given ink and greyed (not taking input) when not enabled, for its scope.
class [[nodiscard]] BareEditor {
public:
  BareEditor(theme::Color ink, bool enabled);
  ~BareEditor();
  BareEditor(const BareEditor&) = delete;
  BareEditor& operator=(const BareEditor&) = delete;
};

// The box whose editor is `editor` takes the keyboard focus from the next
// frame on, as a click in its padding gives it.
void focus_editor(ImGuiID editor);

// The storage slot a dialog raises each time it is opened anew.
ImGuiID dialog_opening_slot();

} // namespace tov::winui
