#include "app/winui/edit_menu.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "app/core/desktop/clipboard.hpp"
#include "app/winui/button.hpp"
#include "app/winui/menu.hpp"
#include "app/winui/menu_popup.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "i18n/i18n.hpp"

namespace tov::winui {
namespace {

// The owner of the box's menu, by the editor's id.
ImGuiID slot(ImGuiID editor, const char* name) {
  return ImHashStr(name, 0, editor);
}
ImGuiStorage& memory() {
  return *ImGui::GetStateStorage();
}
// The waiting command that only gives the box its focus back.
constexpr int k_focus_only = 100;

// The open-menu record: the point the menu opened at.
ImGuiID menu_record(ImGuiID editor) {
  return slot(editor, "edit-menu");
}
bool record_open(ImGuiID editor) {
  return memory().GetBool(menu_record(editor), false);
}
void open_record(ImGuiID editor, float x, float y) {
  memory().SetBool(menu_record(editor), true);
  memory().SetFloat(slot(editor, "edit-menu-x"), x);
  memory().SetFloat(slot(editor, "edit-menu-y"), y);
}
void close_record(ImGuiID editor) {
  memory().SetBool(menu_record(editor), false);
}
// Whether the clipboard holds text, as read when the menu opened. It is read
// again only after the program itself put text there: the menu closes as
// soon as another program takes the focus, so no other change can happen
// while it is in use, and each read is a round trip to the clipboard's
// owner that the windowing layer waits for.
void forget_clipboard(ImGuiID editor) {
  memory().SetInt(slot(editor, "edit-menu-clip"), 0);
}
bool clipboard_has_text(ImGuiID editor) {
  const int generation = static_cast<int>(app::clipboard_generation() & 0x3FFFFFFF);
  const int known = memory().GetInt(slot(editor, "edit-menu-clip"), 0);
  if (known != 0 && memory().GetInt(slot(editor, "edit-menu-clip-gen"), -1) == generation)
    return known == 2;
  const bool has = app::clipboard_text().has_value();
  memory().SetInt(slot(editor, "edit-menu-clip"), has ? 2 : 1);
  memory().SetInt(slot(editor, "edit-menu-clip-gen"), generation);
  return has;
}

std::string menu_name(ImGuiID editor) {
  return fmt::format("edit-{:08X}", editor);
}

// The selection of the editor's state in characters, clamped to the text.
std::pair<int, int> selection(const ImGuiInputTextState* state, int length) {
  if (!state)
    return {length, length};
  const int a = std::min(state->Stb.select_start, length);
  const int b = std::min(state->Stb.select_end, length);
  return {std::min(a, b), std::max(a, b)};
}

// The editor's own key for a command; select-all sets the state instead.
struct Keystroke {
  int key;
  bool ctrl;
};
std::optional<Keystroke> keystroke(EditAction action) {
  const ImGuiIO& io = ImGui::GetIO();
  switch (action) {
  case EditAction::undo:
    return Keystroke{io.KeyMap[ImGuiKey_Z], true};
  case EditAction::cut:
    return Keystroke{io.KeyMap[ImGuiKey_X], true};
  case EditAction::copy:
    return Keystroke{io.KeyMap[ImGuiKey_C], true};
  case EditAction::paste:
    return Keystroke{io.KeyMap[ImGuiKey_V], true};
  case EditAction::del:
    return Keystroke{io.KeyMap[ImGuiKey_Delete], false};
  case EditAction::select_all:
    break;
  }
  return std::nullopt;
}

} // namespace

std::array<EditMenuRow, 8> edit_menu_rows(const EditMenuFacts& f) {
  const bool copyable = f.has_selection && !f.password;
  return {{
      {EditAction::undo, "&Undo", f.can_undo},
      {std::nullopt, {}, false},
      {EditAction::cut, "Cu&t", copyable},
      {EditAction::copy, "&Copy", copyable},
      {EditAction::paste, "&Paste", f.clipboard_has_text},
      {EditAction::del, "&Delete", f.has_selection},
      {std::nullopt, {}, false},
      {EditAction::select_all, "Select &all", f.has_text},
  }};
}

std::string single_line_paste(std::string_view text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += ' ';
      ++i;
    } else if (c == '\r' || c == '\n' || c == '\t') {
      out += ' ';
    } else if (c < 32 || c == 127) {
      continue;
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      ++i; // U+0080..U+009F
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool edit_menu_open(ImGuiID editor) {
  return record_open(editor);
}

namespace {

// The frame the box's menu was last driven in.
ImGuiID driven_slot(ImGuiID editor) {
  return slot(editor, "edit-menu-driven");
}

// Drives the open menu once this frame, with the rows' states as the box
// stands now.
chrome::MenuOutcome drive_menu(ImGuiID editor, const std::string& text, bool password) {
  memory().SetInt(driven_slot(editor), ImGui::GetFrameCount());
  const ImGuiInputTextState* state = ImGui::GetInputTextState(editor);
  const int length = static_cast<int>(char_count(text));
  const auto [start, end] = selection(state, length);
  EditMenuFacts facts;
  facts.can_undo = state && state->GetUndoAvailCount() > 0;
  facts.has_selection = start < end;
  facts.password = password;
  facts.clipboard_has_text = clipboard_has_text(editor);
  facts.has_text = length > 0;
  std::vector<chrome::MenuEntry> entries;
  for (const EditMenuRow& row : edit_menu_rows(facts))
    entries.push_back(row.action ? chrome::MenuEntry::command(
                                       row.label, static_cast<chrome::MenuAction>(*row.action), row.enabled)
                                 : chrome::MenuEntry::separator());
  return chrome::menu_popup(menu_name(editor), memory().GetFloat(slot(editor, "edit-menu-x")),
                            memory().GetFloat(slot(editor, "edit-menu-y")), entries);
}

// The characters typed in the frame of a keyboard choice: those up to the
// access key (or Space) that chose it were the menu's, the ones after it
// are the box's.
void drop_choosing_characters(ImGuiIO& io, chrome::MenuAction action) {
  std::optional<unsigned> key;
  for (const EditMenuRow& row : edit_menu_rows({}))
    if (row.action && static_cast<chrome::MenuAction>(*row.action) == action) {
      const chrome::AccessLabel label = chrome::parse_access_key(i18n::tr_in("menu", row.label));
      if (label.key_index) {
        const std::size_t at = char_offset(label.text, *label.key_index);
        const std::size_t end = char_offset(label.text, *label.key_index + 1);
        ImWchar c[2] = {0, 0};
        if (end > at)
          ImTextStrFromUtf8(c, 2, label.text.data() + at, label.text.data() + end);
        if (c[0] != 0)
          key = c[0];
      }
    }
  const auto lower = [](unsigned c) {
    return c < 128 ? static_cast<unsigned>(std::tolower(static_cast<int>(c))) : c;
  };
  auto& queue = io.InputQueueCharacters;
  for (int i = 0; i < queue.Size; ++i)
    if (queue[i] == ' ' || (key && lower(queue[i]) == lower(*key))) {
      queue.erase(queue.begin(), queue.begin() + i + 1);
      return;
    }
}

bool pointer_pressed() {
  return ImGui::IsMouseClicked(0) || ImGui::IsMouseClicked(1) || ImGui::IsMouseClicked(2);
}

// What waits for the editor after an outcome: a command, the focus alone, or
// nothing (0).
int pending_after(const chrome::MenuOutcome& outcome, bool pointer_press) {
  if (outcome.kind == chrome::MenuOutcome::Kind::chosen)
    return static_cast<int>(outcome.action) + 1;
  if (outcome.kind == chrome::MenuOutcome::Kind::dismissed && !pointer_press)
    return k_focus_only;
  return 0;
}

std::string state_text(const ImGuiInputTextState& state) {
  std::string out(static_cast<std::size_t>(state.CurLenW) * 4 + 1, '\0');
  const int n = ImTextStrToUtf8(out.data(), static_cast<int>(out.size()), state.TextW.Data,
                                state.TextW.Data + state.CurLenW);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// The editor holds the keyboard focus from now on, in this frame already,
// with its caret, selection and undo history as they were when they still
// fit the caller's text (a box never edited gets a fresh state, caret at
// the end); it takes this frame's keys as one that was focused before.
void take_focus_now(ImGuiID editor, const std::string& text, bool multiline) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (g.ActiveId == editor)
    return;
  ImGuiInputTextState* state = ImGui::GetInputTextState(editor);
  const bool fits = state && state->Stb.single_line == (multiline ? 0 : 1) && state_text(*state) == text;
  ImGui::SetActiveID(editor, window);
  ImGui::SetFocusID(editor, window);
  ImGui::FocusWindow(window);
  // NOTE: the editor ignores command keys in the frame it was activated in;
  // this one is a return to an editing that was already going on.
  g.ActiveIdIsJustActivated = false;
  // The keys the editor claims when it activates itself.
  g.ActiveIdUsingNavDirMask |= (1U << ImGuiDir_Left) | (1U << ImGuiDir_Right);
  g.ActiveIdUsingNavInputMask |= 1U << ImGuiNavInput_Cancel;
  g.ActiveIdUsingKeyInputMask |= (ImU64{1} << ImGuiKey_Home) | (ImU64{1} << ImGuiKey_End);
  if (multiline) {
    g.ActiveIdUsingNavDirMask |= (1U << ImGuiDir_Up) | (1U << ImGuiDir_Down);
    g.ActiveIdUsingKeyInputMask |= (ImU64{1} << ImGuiKey_PageUp) | (ImU64{1} << ImGuiKey_PageDown);
  }
  const bool fresh = !state || state->Stb.single_line != (multiline ? 0 : 1);
  if (fresh) {
    state = &g.InputTextState;
    state->ID = editor;
    state->ScrollX = 0;
    state->Stb = ImStb::STB_TexteditState{};
    state->Stb.undostate.redo_point = STB_TEXTEDIT_UNDOSTATECOUNT;
    state->Stb.undostate.redo_char_point = STB_TEXTEDIT_UNDOCHARCOUNT;
    state->Stb.single_line = multiline ? 0 : 1;
    state->Stb.initialized = 1;
    state->TextW.resize(1);
    state->TextW[0] = 0;
    state->CurLenW = 0;
  }
  state->InitialTextA.resize(static_cast<int>(text.size()) + 1);
  std::copy(text.c_str(), text.c_str() + text.size() + 1, state->InitialTextA.Data);
  if (fits) {
    state->CursorClamp();
  } else {
    // The text as the caller has it now; a history made on another text
    // no longer fits it.
    set_editor_text(editor, text);
    if (fresh)
      state->Stb.cursor = state->Stb.select_start = state->Stb.select_end = state->CurLenW;
  }
  state->CursorAnimReset();
}

} // namespace

void edit_context_menu(const EditResponse& editor, std::string& text, bool password, bool multiline) {
  (void)multiline; // the editor's own paste keeps the line breaks of a multi-line box
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiIO& io = g.IO;
  if (editor.secondary_clicked && ImGui::IsMousePosValid(&io.MousePos))
    open_record(editor.id, io.MousePos.x, io.MousePos.y);
  if (editor.has_focus && io.KeyShift && !io.KeyCtrl && take_key_press(k_key_f10))
    open_record(editor.id, mirror_axis() ? editor.rect.right : editor.rect.left, editor.rect.bottom);
  if (!record_open(editor.id))
    return;
  // While its menu is open the box does not edit: keys are the menu's.
  if (g.ActiveId == editor.id)
    ImGui::ClearActiveID();
  // After its first frame the box's turn before its editor drives the menu.
  if (memory().GetInt(driven_slot(editor.id), -1) == ImGui::GetFrameCount())
    return;
  forget_clipboard(editor.id);
  const bool pointer_press = pointer_pressed();
  const chrome::MenuOutcome outcome = drive_menu(editor.id, text, password);
  if (outcome.kind == chrome::MenuOutcome::Kind::chosen ||
      outcome.kind == chrome::MenuOutcome::Kind::dismissed)
    close_record(editor.id);
  // Carried out by the editor's turn in the next frame.
  if (const int pending = pending_after(outcome, pointer_press))
    memory().SetInt(slot(editor.id, "edit-do"), pending);
}

EditorTurn::EditorTurn(ImGuiID editor, std::string& text, bool password, bool multiline) : editor_(editor) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiIO& io = g.IO;
  ImGuiStorage& storage = memory();
  const ImGuiID pending_slot = slot(editor, "edit-do");
  if (record_open(editor)) {
    const bool pointer_press = pointer_pressed();
    const chrome::MenuOutcome outcome = drive_menu(editor, text, password);
    if (outcome.kind != chrome::MenuOutcome::Kind::chosen &&
        outcome.kind != chrome::MenuOutcome::Kind::dismissed) {
      if (g.ActiveId == editor)
        ImGui::ClearActiveID();
      pointer_.emplace(menu_name(editor));
      return;
    }
    close_record(editor);
    storage.SetInt(pending_slot, pending_after(outcome, pointer_press));
    if (outcome.kind == chrome::MenuOutcome::Kind::chosen) {
      // This frame's pointer presses and typed characters chose the
      // command; none of them is the editor's.
      clicks_hidden_ = true;
      for (int b = 0; b < 3; ++b) {
        clicked_[b] = std::exchange(io.MouseClicked[b], false);
        down_[b] = std::exchange(io.MouseDown[b], false);
      }
      drop_choosing_characters(io, outcome.action);
    }
  }
  const int pending = storage.GetInt(pending_slot, 0);
  if (pending <= 0)
    return;
  refocus_ = true;
  take_focus_now(editor, text, multiline);
  storage.SetInt(pending_slot, 0);
  carry_out(pending);
}

void EditorTurn::carry_out(int pending) {
  if (pending == k_focus_only)
    return;
  ImGuiStorage& storage = memory();
  ImGuiInputTextState* state = ImGui::GetInputTextState(editor_);
  if (!state)
    return;
  const auto action = static_cast<EditAction>(pending - 1);
  action_ = action;
  if (action == EditAction::cut || action == EditAction::paste || action == EditAction::del) {
    // The editor's history keeps the text; the selection it had is kept
    // here, so that Undo from the menu brings both back.
    storage.SetInt(slot(editor_, "edit-undo-point"), state->GetUndoAvailCount() + 1);
    storage.SetInt(slot(editor_, "edit-undo-from"), state->Stb.select_start);
    storage.SetInt(slot(editor_, "edit-undo-to"), state->Stb.select_end);
  }
  if (action == EditAction::select_all) {
    state->SelectAll();
    state->CursorFollow = true;
    return;
  }
  if (auto stroke = keystroke(action)) {
    keys_.emplace();
    keys_->modifiers(stroke->ctrl, false);
    keys_->press(stroke->key);
  }
}

EditorTurn::~EditorTurn() {
  done();
}

void EditorTurn::done() {
  if (std::exchange(done_, true))
    return;
  keys_.reset();
  pointer_.reset();
  if (clicks_hidden_) {
    ImGuiIO& io = ImGui::GetIO();
    for (int b = 0; b < 3; ++b) {
      io.MouseClicked[b] = clicked_[b];
      io.MouseDown[b] = down_[b];
    }
  }
  if (action_ == EditAction::undo) {
    ImGuiStorage& storage = memory();
    ImGuiInputTextState* state = ImGui::GetInputTextState(editor_);
    // Back at the step the menu's command started from.
    if (state && storage.GetInt(slot(editor_, "edit-undo-point"), 0) == state->GetUndoAvailCount() + 1) {
      const int length = state->CurLenW;
      state->Stb.select_start = std::min(storage.GetInt(slot(editor_, "edit-undo-from")), length);
      state->Stb.select_end = state->Stb.cursor =
          std::min(storage.GetInt(slot(editor_, "edit-undo-to")), length);
      storage.SetInt(slot(editor_, "edit-undo-point"), 0);
    }
  }
}

} // namespace tov::winui
