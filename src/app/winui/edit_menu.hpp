#pragma once
// The right-click menu of every editable text box: Undo, Cut, Copy, Paste,
// Delete and Select all, opened by a right click at the pointer or by
// Shift+F10 below the box's left end, driven by pointer, arrows, Enter,
// Escape and the access keys, and carried out through the box's own editor
// so that the menu's Undo and the keyboard's share one history.
//
// The menu is a popup window of its own (menu_popup.hpp).
//
// Threads: the UI thread, inside a frame of a toolkit context.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "app/winui/keys.hpp"
#include "app/winui/menu_popup.hpp"
#include "app/winui/paint.hpp"

namespace tov::winui {

// What an editor answers for the frame.
struct EditResponse {
  ImGuiID id = 0; // the editor's
  Rect rect;      // the box
  bool enabled = true;
  bool has_focus = false;
  bool gained_focus = false;
  bool lost_focus = false;
  bool changed = false;
  bool hovered = false;
  bool secondary_clicked = false;
  std::optional<std::string> label; // the caption that names the box
};

enum class EditAction : std::uint8_t { undo = 0, cut = 1, copy = 2, paste = 3, del = 4, select_all = 5 };

// A row of the menu: a command, or a separator (no action).
struct EditMenuRow {
  std::optional<EditAction> action;
  std::string_view label; // English, "&" before the access key
  bool enabled = false;
};

// What the rows' enabled states rest on.
struct EditMenuFacts {
  bool can_undo = false;
  bool has_selection = false;
  bool password = false;
  bool clipboard_has_text = false;
  bool has_text = false;
};
std::array<EditMenuRow, 8> edit_menu_rows(const EditMenuFacts& facts);

// Text pasted into a one-line box: trailing line breaks cut, CR LF and
// every other CR, LF and TAB a space, other control characters dropped.
std::string single_line_paste(std::string_view text);

// After the box's editor, once per frame. `text` is the caller's string the
// editor edits.
void edit_context_menu(const EditResponse& editor, std::string& text, bool password, bool multiline);

// Whether the box's menu is open.
bool edit_menu_open(ImGuiID editor);

// For the box's editor, just before it runs: drives the box's open menu
// and carries out a command chosen from it in this very frame (through the
// editor's own keys, so it joins the editor's undo history), the box taking
// the keyboard focus at once so that the next keys typed are its own; keeps
// pointer presses on the open menu away from the editor. Tells whether the
// menu gave the box its focus back.
class [[nodiscard]] EditorTurn {
public:
  EditorTurn(ImGuiID editor, std::string& text, bool password, bool multiline);
  EditorTurn(const EditorTurn&) = delete;
  EditorTurn& operator=(const EditorTurn&) = delete;
  ~EditorTurn();
  // Right after the editor: the frame's input as it was for everything else.
  void done();
  // A command of the menu brought the focus back: not the user's Tab.
  bool refocused_by_menu() const { return refocus_; }

private:
  void carry_out(int pending);
  ImGuiID editor_ = 0;
  std::optional<EditAction> action_;
  std::optional<KeyView> keys_;
  std::optional<chrome::MenuPointerGuard> pointer_;
  bool clicks_hidden_ = false;
  bool clicked_[3] = {};
  bool down_[3] = {};
  bool refocus_ = false;
  bool done_ = false;
};

} // namespace tov::winui
