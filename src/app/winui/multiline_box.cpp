#include "app/winui/multiline_box.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "app/host/editor_font.hpp"
#include "app/host/frame_request.hpp"
#include "app/host/wide_chars.hpp"
#include "app/winui/access.hpp"
#include "app/winui/field_frame.hpp"
#include "app/winui/fit_audit.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/scroll_bar.hpp"
#include "app/winui/shaped_edit.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "app/winui/wrapped_lines.hpp"

namespace tov::winui {
namespace {

ImGuiID scroll_id(std::string_view key) {
  return ImHashStr(key.data(), key.size(), ImGui::GetID("multiline-scroll"));
}

// Set when the arrow keys give the box the focus, or its dialog does
// (`focus_editor`, whose slot this is); the box takes it when it is drawn
// next.
ImGuiID focus_slot(ImGuiID editor) {
  return ImHashStr("edit-focus", 0, editor);
}

// The line the caret is on, counted from 0.
int caret_line(const ImGuiInputTextState& state) {
  int line = 0;
  const int end = std::min(state.Stb.cursor, state.CurLenW);
  for (int i = 0; i < end; ++i)
    line += state.TextW[i] == '\n' ? 1 : 0;
  return line;
}

// The caret shown at a soft line's end (End, or a click past the line) is
// kept as its place plus one; any other caret reads it as the next line's
// start.
ImGuiID line_end_slot(ImGuiID editor) {
  return ImHashStr("multiline-line-end", 0, editor);
}

// Up and Down keep the caret's distance from the line's left end, as it
// was before the first of them, while the caret stays where they put it.
ImGuiID goal_x_slot(ImGuiID editor) {
  return ImHashStr("multiline-goal-x", 0, editor);
}
ImGuiID goal_at_slot(ImGuiID editor) {
  return ImHashStr("multiline-goal-at", 0, editor);
}

// The editor's characters, and their widths in its font, with the lines
// they wrap into.
struct Wrapped {
  std::vector<ImWchar> chars;
  std::vector<float> advances;
  std::vector<WrappedLine> lines;
};

Wrapped wrapped(const ImGuiInputTextState* state, const std::string& text, float width) {
  Wrapped out;
  if (state != nullptr) {
    out.chars.assign(state->TextW.Data, state->TextW.Data + state->CurLenW);
  } else {
    out.chars.resize(text.size() + 1);
    const int n = ImTextStrFromUtf8(out.chars.data(), static_cast<int>(out.chars.size()), text.c_str(),
                                    text.c_str() + text.size());
    out.chars.resize(static_cast<std::size_t>(n));
  }
  ImFont& font = *ImGui::GetFont();
  const float scale = ImGui::GetFontSize() / font.FontSize;
  out.advances.reserve(out.chars.size());
  for (const ImWchar c : out.chars)
    out.advances.push_back(c == '\n' ? 0.0F : font.GetCharAdvance(c) * scale);
  out.lines = wrap_lines(out.chars, out.advances, width);
  return out;
}

WrappedCaret shown_caret(const ImGuiInputTextState& state, ImGuiID editor) {
  const int cursor = state.Stb.cursor;
  return {cursor, ImGui::GetStateStorage()->GetInt(line_end_slot(editor), 0) == cursor + 1};
}

// The caret to `to`, the selection kept from its anchor with Shift.
void put_caret(ImGuiInputTextState& state, ImGuiID editor, WrappedCaret to, bool extend) {
  if (extend) {
    if (!state.HasSelection())
      state.Stb.select_start = state.Stb.cursor;
    state.Stb.select_end = state.Stb.cursor = to.caret;
  } else {
    state.Stb.select_start = state.Stb.select_end = state.Stb.cursor = to.caret;
  }
  state.Stb.has_preferred_x = 0;
  state.CursorAnimReset();
  ImGui::GetStateStorage()->SetInt(line_end_slot(editor), to.at_line_end ? to.caret + 1 : 0);
}

// Up, Down, Page Up, Page Down, Home and End (Ctrl not held) move by the
// lines as they are shown; the editor would move by the text's lines.
void line_keys(ImGuiInputTextState& state, ImGuiID editor, const Wrapped& wrap, float page_rows) {
  ImGuiIO& io = ImGui::GetIO();
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  const WrappedCaret caret = shown_caret(state, editor);
  const std::size_t at = wrapped_line_of(wrap.lines, caret);
  const WrappedLine& line = wrap.lines[at];
  const auto goal_x = [&] {
    if (storage.GetInt(goal_at_slot(editor), 0) == caret.caret + 1)
      return storage.GetFloat(goal_x_slot(editor), 0);
    return wrapped_caret_x(line, wrap.advances, caret.caret);
  };
  const auto to_line = [&](std::ptrdiff_t by) {
    const float x = goal_x();
    const auto last = static_cast<std::ptrdiff_t>(wrap.lines.size()) - 1;
    const auto target =
        static_cast<std::size_t>(std::clamp(static_cast<std::ptrdiff_t>(at) + by, std::ptrdiff_t{0}, last));
    put_caret(state, editor, wrapped_caret_at(wrap.lines[target], wrap.advances, x), io.KeyShift);
    storage.SetFloat(goal_x_slot(editor), x);
    storage.SetInt(goal_at_slot(editor), state.Stb.cursor + 1);
  };
  const auto page = static_cast<std::ptrdiff_t>(std::max(page_rows - 1, 1.0F));
  if (key_pressed(io.KeyMap[ImGuiKey_UpArrow]))
    to_line(-1);
  else if (key_pressed(io.KeyMap[ImGuiKey_DownArrow]))
    to_line(1);
  else if (key_pressed(io.KeyMap[ImGuiKey_PageUp]))
    to_line(-page);
  else if (key_pressed(io.KeyMap[ImGuiKey_PageDown]))
    to_line(page);
  else if (key_pressed(io.KeyMap[ImGuiKey_Home]))
    put_caret(state, editor, {line.begin, false}, io.KeyShift);
  else if (key_pressed(io.KeyMap[ImGuiKey_End]))
    put_caret(state, editor, {line.end, line.soft}, io.KeyShift);
}

// A click or a drag the editor took lands on the character under the
// pointer as the lines are shown.
void pointer_lands(ImGuiInputTextState& state, ImGuiID editor, const Wrapped& wrap, ImVec2 origin, float row,
                   bool hovered) {
  const ImGuiIO& io = ImGui::GetIO();
  const bool click = io.MouseClicked[0] && hovered && !state.SelectedAllMouseLock;
  const bool drag = !io.MouseClicked[0] && io.MouseDown[0] && !state.SelectedAllMouseLock &&
                    (io.MouseDelta.x != 0 || io.MouseDelta.y != 0);
  if (!click && !drag)
    return;
  const float down = std::floor((io.MousePos.y - origin.y) / row);
  const auto at = static_cast<std::size_t>(std::clamp(down, 0.0F, static_cast<float>(wrap.lines.size() - 1)));
  const WrappedCaret hit = wrapped_caret_at(wrap.lines[at], wrap.advances, io.MousePos.x - origin.x);
  // The editor began a selection from its own idea of the place; a plain
  // click has none, a Shift click or a drag keeps its anchor.
  put_caret(state, editor, hit, drag || (state.HasSelection() && io.KeyShift));
}

std::string utf8_of(std::span<const ImWchar> chars) {
  std::string out(chars.size() * 3 + 1, '\0');
  const int n =
      ImTextStrToUtf8(out.data(), static_cast<int>(out.size()), chars.data(), chars.data() + chars.size());
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// The shown lines, the selection and the caret, into the editor's own
// painter clipped to `clip`; the first line's top left corner at `origin`.
void draw_wrapped(ImDrawList& painter, const Wrapped& wrap, const ImGuiInputTextState* state, ImGuiID editor,
                  Rect clip, ImVec2 origin, float row, theme::Color ink) {
  ImFont* font = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  painter.PushClipRect(ImVec2(clip.left, clip.top), ImVec2(clip.right, clip.bottom), true);
  painter.PushTextureID(font->ContainerAtlas->TexID);
  const int from = state ? std::min(state->Stb.select_start, state->Stb.select_end) : 0;
  const int to = state ? std::max(state->Stb.select_start, state->Stb.select_end) : 0;
  const ImU32 fill = ImGui::GetColorU32(ImGuiCol_TextSelectedBg);
  const float sliver = std::max(1.0F, std::floor(font->GetCharAdvance(' ') * size / font->FontSize / 2));
  const std::size_t caret_line = state ? wrapped_line_of(wrap.lines, shown_caret(*state, editor)) : 0;
  for (std::size_t i = 0; i < wrap.lines.size(); ++i) {
    const WrappedLine& line = wrap.lines[i];
    const float top = origin.y + static_cast<float>(i) * row;
    if (top > clip.bottom || top + row < clip.top)
      continue;
    if (from < to && from < line.end && to > line.begin) {
      const float left = wrapped_caret_x(line, wrap.advances, std::max(from, line.begin));
      const float right = wrapped_caret_x(line, wrap.advances, std::min(to, line.end));
      painter.AddRectFilled(ImVec2(origin.x + left, top), ImVec2(origin.x + right, top + row), fill);
    }
    // A selected line feed shows as a sliver at its line's end.
    if (from < to && !line.soft && i + 1 < wrap.lines.size() && from <= line.end && line.end < to) {
      const float at = origin.x + wrapped_caret_x(line, wrap.advances, line.end);
      painter.AddRectFilled(ImVec2(at, top), ImVec2(at + sliver, top + row), fill);
    }
    const std::span<const ImWchar> chars(wrap.chars.data() + line.begin,
                                         static_cast<std::size_t>(line.end - line.begin));
    const std::string shown = utf8_of(chars);
    painter.AddText(font, size, ImVec2(origin.x, top), to_imgui(ink), shown.data(),
                    shown.data() + shown.size());
    if (fit_audit_on()) {
      // The spaces a line breaks after hang past the edge unseen.
      int last = line.end;
      while (last > line.begin && wrap.chars[static_cast<std::size_t>(last - 1)] == ' ')
        --last;
      const float width = wrapped_caret_x(line, wrap.advances, last);
      audit_text(painter, {origin.x, top, origin.x + width, top + row}, shown);
    }
    if (state && i == caret_line) {
      const float x = std::floor(origin.x + wrapped_caret_x(line, wrap.advances, state->Stb.cursor));
      if (caret_shown(*state))
        painter.AddLine(ImVec2(x, top + 0.5F), ImVec2(x, top + row - 1.5F), to_imgui(ink));
      ImGui::GetCurrentContext()->PlatformImePos = ImVec2(x - 1, top);
    }
  }
  painter.PopTextureID();
  painter.PopClipRect();
}

} // namespace

float multiline_offset(std::string_view key) {
  return ImGui::GetStateStorage()->GetFloat(scroll_id(key), 0);
}

EditResponse multiline_text_box(Rect rect, std::string& text, std::string_view key, bool enabled,
                                LineWrap wrap) {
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
  // A text that assistive technology set is the box's text, as if typed.
  const bool set_by_access = enabled && take_requested_text(editor, text);
  // Lines the toolkit would draw backwards or unjoined are drawn by our text
  // layer, the editor doing only the editing.
  const bool rtl_region = mirror_axis().has_value();
  const bool shaped = draws_shaped_lines(text, rtl_region);
  // Up to the editor's end `text` holds stand-ins for characters past U+FFFF.
  WideCharsScope wide(editor, text);
  // Typed text in the widgets' own face and size; its rows are the editor's,
  // a line of the face that draws the letters (lines drawn shaped: of the
  // face that draws their script, as our text layer lays them).
  std::optional<EditorFontScope> face;
  face.emplace(dialog_font(), text, shaped ? EditorRows::family : EditorRows::letters);
  const float row = ImGui::GetTextLineHeight();
  // The box shows whole lines: the text's room ends below the last line
  // that fits whole, and the text moves by whole lines (a box lower than
  // one line shows what it can).
  const Rect room = inner.grown(-2);
  const float rows_seen = std::floor(room.height() / row);
  const Rect clip = rows_seen >= 1 ? Rect{room.left, room.top, room.right, room.top + rows_seen * row} : room;
  const float view = rows_seen >= 1 ? rows_seen * row : inner.height();
  const float shown_offset = rows_seen >= 1 ? std::round(offset / row) * row : offset;

  EditorTurn turn(editor, text, false, true);
  if (focus_request_stands(storage, focus_slot(editor), editor, enabled))
    ImGui::SetKeyboardFocusHere(0);

  // Lines drawn shaped keep their whole width, scrolling sideways.
  const bool wrapping = wrap == LineWrap::words && !shaped;
  // The text's room, less a point for the caret after a line's end.
  const float wrap_width = inner.width() - 5;
  ImGuiInputTextState* active = g.ActiveId == editor ? ImGui::GetInputTextState(editor) : nullptr;
  std::optional<Wrapped> shown;
  if (wrapping) {
    shown.emplace(wrapped(active, text, wrap_width));
    if (active != nullptr && enabled)
      line_keys(*active, editor, *shown, std::floor(view / row));
  }
  const int cursor_before = active != nullptr ? active->Stb.cursor : -1;
  // The editor is as tall as its text, so it never scrolls itself: the
  // area around it does, by `offset`.
  int lines = 1;
  if (shown)
    lines = static_cast<int>(shown->lines.size());
  else
    for (char c : text)
      lines += c == '\n' ? 1 : 0;
  // A spare row, so that the editor never needs a scroll bar of its own.
  const float content = std::max(static_cast<float>(lines + 1) * row, 3 * row);
  ImGui::PushClipRect(ImVec2(clip.left, clip.top), ImVec2(clip.right, clip.bottom), true);
  bool changed = false, escape = false, activated = false, deactivated = false;
  {
    BareEditor bare(ink, enabled);
    // The text starts inside the 2-point clip margin.
    ImGui::SetCursorScreenPos(ImVec2(inner.left + 2, inner.top + 2 - shown_offset));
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
    if (shaped || wrapping)
      hidden.emplace();
    // Unwrapped, a line wider than the box scrolls sideways with the
    // caret, as a one-line field does: the end of a long list stays in
    // reach.
    keep_caret_to_keyboard(editor);
    changed = ImGui::InputTextMultiline("##multiline", &text, ImVec2(inner.width() - 2, content));
    activated = ImGui::IsItemActivated();
    deactivated = ImGui::IsItemDeactivated();
  }
  const ImVec2 origin(inner.left + 2, inner.top + 2 - shown_offset);
  if (wrapping && !window->DC.ChildWindows.empty()) {
    ImGuiInputTextState* state = g.ActiveId == editor ? ImGui::GetInputTextState(editor) : nullptr;
    shown.emplace(wrapped(state, text, wrap_width));
    if (state != nullptr) {
      // What the editor moved itself no longer shows at a line's end.
      if (state->Stb.cursor != cursor_before || changed)
        storage.SetInt(line_end_slot(editor), 0);
      pointer_lands(*state, editor, *shown, origin, row, g.HoveredId == editor);
    }
    draw_wrapped(*window->DC.ChildWindows.back()->DrawList, *shown, state, editor, clip, origin, row, ink);
  }
  face->cover(text);
  wide.restore();
  const ImGuiInputTextState* edited = ImGui::GetInputTextState(editor);
  const float sideways = edited != nullptr ? edited->ScrollX : 0;
  if (shaped && !window->DC.ChildWindows.empty())
    draw_shaped_lines(editor, *window->DC.ChildWindows.back()->DrawList, clip,
                      ImVec2(inner.left + 2 - sideways, inner.top + 2 - shown_offset), row, inner.width() - 2,
                      text, ink, rtl_region, g.HoveredId == editor);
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
  // reacts to Enter later in the frame (a default button, an accept key),
  // and the claim tells what read the press before the box (the window's
  // own Enter) to leave it.
  if (focused)
    for (const int enter : {io.KeyMap[ImGuiKey_Enter], io.KeyMap[ImGuiKey_KeyPadEnter]})
      if (key_pressed(enter))
        claim_key(enter);

  // What this frame drew; a later change shows in the next frame.
  const float drawn = shown_offset;
  // The caret stays in view while typing.
  if (focused)
    if (const ImGuiInputTextState* state = ImGui::GetInputTextState(editor)) {
      const float caret_top =
          static_cast<float>(shown ? wrapped_line_of(shown->lines, shown_caret(*state, editor))
                                   : static_cast<std::size_t>(caret_line(*state))) *
          row;
      // Whole inside the clip, whose lines are whole: a caret on the foot
      // line is not half cut.
      const float seen = std::max(clip.height(), row);
      if (caret_top < offset)
        offset = caret_top;
      else if (caret_top + row > offset + seen)
        offset = caret_top + row - seen;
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
  if (rows_seen >= 1)
    offset = std::round(offset / row) * row;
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
  response.changed = changed || set_by_access;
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
