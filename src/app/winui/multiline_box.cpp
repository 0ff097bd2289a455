#include "app/winui/multiline_box.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "app/host/editor_font.hpp"
#include "app/host/frame_request.hpp"
#include "app/host/wide_chars.hpp"
#include "app/winui/access.hpp"
#include "app/winui/field_frame.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/scroll_bar.hpp"
#include "app/winui/shaped_edit.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"

namespace tov::winui {
namespace {

ImGuiID scroll_id(std::string_view key) {
  return ImHashStr(key.data(), key.size(), ImGui::GetID("multiline-scroll"));
}

// Set when the arrow keys give the box the focus; the box takes it when it
// is drawn next.
ImGuiID focus_slot(ImGuiID editor) {
  return ImHashStr("multiline-focus", 0, editor);
}

// The line the caret is on, counted from 0.
int caret_line(const ImGuiInputTextState& state) {
  int line = 0;
  const int end = std::min(state.Stb.cursor, state.CurLenW);
  for (int i = 0; i < end; ++i)
    line += state.TextW[i] == '\n' ? 1 : 0;
  return line;
}

} // namespace

float multiline_offset(std::string_view key) {
  return ImGui::GetStateStorage()->GetFloat(scroll_id(key), 0);
}

EditResponse multiline_text_box(Rect rect, std::string& text, std::string_view key, bool enabled) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiIO& io = g.IO;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  draw_field_frame(painter, rect, enabled ? FieldLook::normal : FieldLook::disabled);
  const theme::Color ink = colour(enabled ? theme::Role::text : theme::Role::text_disabled);
  const Rect inner{rect.left + 4, rect.top + 2, rect.right - 20, rect.bottom - 3};
  const ImGuiID sid = scroll_id(key);
  float offset = storage.GetFloat(sid, 0);
  ImGui::PushOverrideID(ImHashStr(key.data(), key.size(), window->ID));
  const ImGuiID editor = window->GetID("##multiline");
  // Lines the toolkit would draw backwards or unjoined are drawn by our text
  // layer, the editor doing only the editing.
  const bool rtl_region = mirror_axis().has_value();
  const bool shaped = draws_shaped_lines(text, rtl_region);
  // Up to the editor's end `text` holds stand-ins for characters past U+FFFF.
  WideCharsScope wide(editor, text);
  // Typed text in the widgets' own face and size; its rows are the editor's.
  std::optional<EditorFontScope> face;
  face.emplace(dialog_font(), text);
  const float row = ImGui::GetTextLineHeight();
  const float view = inner.height();

  EditorTurn turn(editor, text, false, true);
  if (focus_request_stands(storage, focus_slot(editor), editor, enabled))
    ImGui::SetKeyboardFocusHere(0);

  // The editor is as tall as its text, so it never scrolls itself: the
  // area around it does, by `offset`.
  int lines = 1;
  for (char c : text)
    lines += c == '\n' ? 1 : 0;
  // A spare row, so that the editor never needs a scroll bar of its own.
  const float content = std::max(static_cast<float>(lines + 1) * row, 3 * row);
  const Rect clip = inner.grown(-2);
  ImGui::PushClipRect(ImVec2(clip.left, clip.top), ImVec2(clip.right, clip.bottom), true);
  bool changed = false, escape = false, activated = false, deactivated = false;
  {
    BareEditor bare(ink, enabled);
    // The text starts inside the 2-point clip margin.
    ImGui::SetCursorScreenPos(ImVec2(inner.left + 2, inner.top + 2 - offset));
    // Enter adds a line break here and is gone for the handlers after it;
    // Ctrl+Enter stays the dialog's. Escape leaves the box keeping what was
    // typed (the editor would put back the text it started with).
    KeyView keys;
    if (io.KeyCtrl) {
      keys.hide(io.KeyMap[ImGuiKey_Enter]);
      keys.hide(io.KeyMap[ImGuiKey_KeyPadEnter]);
    }
    if (g.ActiveId == editor) {
      escape = ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_Escape], false);
      keys.hide(io.KeyMap[ImGuiKey_Escape]);
    }
    std::optional<HiddenEditorInk> hidden;
    if (shaped)
      hidden.emplace();
    // A line wider than the box scrolls sideways with the caret, as a
    // one-line field does: the end of a long list stays in reach.
    changed = ImGui::InputTextMultiline("##multiline", &text, ImVec2(inner.width() - 2, content));
    activated = ImGui::IsItemActivated();
    deactivated = ImGui::IsItemDeactivated();
  }
  face->cover(text);
  wide.restore();
  const ImGuiInputTextState* edited = ImGui::GetInputTextState(editor);
  const float sideways = edited != nullptr ? edited->ScrollX : 0;
  if (shaped && !window->DC.ChildWindows.empty())
    draw_shaped_lines(editor, *window->DC.ChildWindows.back()->DrawList, clip,
                      ImVec2(inner.left + 2 - sideways, inner.top + 2 - offset), row, inner.width() - 2, text,
                      ink, rtl_region, g.HoveredId == editor);
  else if (draws_shaped_lines(text, rtl_region))
    request_frame_within(std::chrono::milliseconds(0)); // drawn shaped from the next frame
  face.reset();
  // The editor's text is in its own child area, the last one begun here.
  if (!window->DC.ChildWindows.empty())
    snap_glyphs(*window->DC.ChildWindows.back()->DrawList, 0);
  turn.done();
  ImGui::PopClipRect();
  ImGui::PopID();
  if (escape && g.ActiveId == editor)
    ImGui::ClearActiveID();
  const bool focused = g.ActiveId == editor;
  // Each Enter, the keypad's too, made its line break: none reaches what
  // reacts to Enter later in the frame (a default button, an accept key).
  if (focused) {
    (void)key_pressed(io.KeyMap[ImGuiKey_Enter]);
    (void)key_pressed(io.KeyMap[ImGuiKey_KeyPadEnter]);
  }

  // What this frame drew; a later change shows in the next frame.
  const float drawn = offset;
  // The caret stays in view while typing.
  if (focused)
    if (const ImGuiInputTextState* state = ImGui::GetInputTextState(editor)) {
      const float caret_top = static_cast<float>(caret_line(*state)) * row;
      if (caret_top < offset)
        offset = caret_top;
      else if (caret_top + row > offset + view)
        offset = caret_top + row - view;
    }
  // The editor is a toolkit window inside ours: the pointer over its text
  // is over the box.
  const bool over =
      ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) && rect.contains(io.MousePos.x, io.MousePos.y);
  if (over)
    offset += row * wheel_scroll(row, std::max(std::floor(view / row), 1.0F));
  if (enabled && content > view)
    scrollbar(ImHashStr("bar", 0, sid), {rect.right - 18, rect.top + 1, rect.right - 1, rect.bottom - 1},
              true, content, view, row, offset);
  offset = std::min(std::max(content - view, 0.0F), std::max(offset, 0.0F));
  if (offset != drawn)
    request_frame_within(std::chrono::milliseconds(0));
  storage.SetFloat(sid, offset);
  // The editor is only as tall as its lines: a click on the box below them
  // (not on its bar) gives it the focus as a click on the text does.
  const bool unclaimed =
      g.ActiveId == 0 || g.ActiveId == window->MoveId || g.ActiveId == window->RootWindow->MoveId;
  if (enabled && !focused && over && unclaimed && ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
      io.MousePos.x < rect.right - 18)
    storage.SetBool(focus_slot(editor), true);
  if (focused)
    draw_focus_line(painter, rect);

  EditResponse response;
  response.id = editor;
  response.rect = rect;
  response.enabled = enabled;
  response.changed = changed;
  response.has_focus = focused;
  response.gained_focus = activated;
  response.lost_focus = deactivated;
  response.hovered = over;
  response.secondary_clicked = enabled && over && ImGui::IsMouseClicked(1);
  response.label = take_caption_label(rect);
  edit_widget_info(response);
  edit_widget_text(response, text, false);
  // A target of the arrows from the controls around it; once focused it
  // keeps them all for its caret.
  if (enabled)
    offer_arrow_focus_editor(editor, rect, focus_slot(editor));
  keep_keys(g, response, true, true, false);
  edit_context_menu(response, text, false, true);
  return response;
}

} // namespace tov::winui
