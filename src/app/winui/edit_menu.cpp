#include "app/winui/edit_menu.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "app/chrome/menu.hpp"
#include "app/chrome/menu_popup.hpp"
#include "app/winui/button.hpp"
#include "app/winui/clipboard.hpp"
#include "app/winui/text.hpp"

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

  const ImGuiInputTextState* state = ImGui::GetInputTextState(editor.id);
  const int length = static_cast<int>(char_count(text));
  const auto [start, end] = selection(state, length);
  EditMenuFacts facts;
  facts.can_undo = state && state->GetUndoAvailCount() > 0;
  facts.has_selection = start < end;
  facts.password = password;
  facts.clipboard_has_text = clipboard_text().has_value();
  facts.has_text = length > 0;
  std::vector<chrome::MenuEntry> entries;
  for (const EditMenuRow& row : edit_menu_rows(facts))
    entries.push_back(row.action ? chrome::MenuEntry::command(
                                       row.label, static_cast<chrome::MenuAction>(*row.action), row.enabled)
                                 : chrome::MenuEntry::separator());
  const bool pointer_press = ImGui::IsMouseClicked(0) || ImGui::IsMouseClicked(1) || ImGui::IsMouseClicked(2);
  const chrome::MenuOutcome outcome =
      chrome::menu_popup(menu_name(editor.id), memory().GetFloat(slot(editor.id, "edit-menu-x")),
                         memory().GetFloat(slot(editor.id, "edit-menu-y")), entries);
  // Carried out by the editor when it has the focus again; a menu closed
  // from the keyboard gives the box its focus back too.
  if (outcome.kind == chrome::MenuOutcome::Kind::chosen) {
    close_record(editor.id);
    memory().SetInt(slot(editor.id, "edit-do"), static_cast<int>(outcome.action) + 1);
  } else if (outcome.kind == chrome::MenuOutcome::Kind::dismissed) {
    close_record(editor.id);
    if (!pointer_press)
      memory().SetInt(slot(editor.id, "edit-do"), k_focus_only);
  }
}

EditorTurn::EditorTurn(ImGuiID editor, bool multiline) : editor_(editor) {
  (void)multiline;
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiStorage& storage = memory();
  if (record_open(editor))
    pointer_.emplace(menu_name(editor));
  const ImGuiID pending_slot = slot(editor, "edit-do");
  const int pending = storage.GetInt(pending_slot, 0);
  if (pending <= 0)
    return;
  refocus_ = true;
  ImGuiInputTextState* state = ImGui::GetInputTextState(editor);
  if (g.ActiveId != editor || !state) {
    ImGui::SetKeyboardFocusHere(0);
    return;
  }
  storage.SetInt(pending_slot, 0);
  if (pending == k_focus_only)
    return;
  const auto action = static_cast<EditAction>(pending - 1);
  action_ = action;
  if (action == EditAction::cut || action == EditAction::paste || action == EditAction::del) {
    // The editor's history keeps the text; the selection it had is kept
    // here, so that Undo from the menu brings both back.
    storage.SetInt(slot(editor, "edit-undo-point"), state->GetUndoAvailCount() + 1);
    storage.SetInt(slot(editor, "edit-undo-from"), state->Stb.select_start);
    storage.SetInt(slot(editor, "edit-undo-to"), state->Stb.select_end);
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
