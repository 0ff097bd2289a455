#include "app/winui/text_box.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "app/host/editor_font.hpp"
#include "app/host/fonts.hpp"
#include "app/host/frame_request.hpp"
#include "app/host/wide_chars.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/access.hpp"
#include "app/winui/button.hpp"
#include "app/winui/field_frame.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/shaped_edit.hpp"
#include "app/winui/text.hpp"
#include "base/utf8.hpp"

namespace tov::winui {
namespace {

constexpr float k_standard_padding = 5;
// The text's room that a widening inset leaves in a narrow box.
constexpr float k_least_text_room = 24;

ImGuiStorage& box_memory() {
  return *ImGui::GetStateStorage();
}

// The toolkit's clipboard reader while a one-line editor runs: a paste
// arrives as one line.
decltype(ImGuiIO::GetClipboardTextFn) t_outer_read = nullptr;
void* t_outer_data = nullptr;
const char* one_line_clipboard(void*) {
  thread_local std::string t_cleaned;
  const char* raw = t_outer_read ? t_outer_read(t_outer_data) : nullptr;
  if (!raw)
    return nullptr;
  t_cleaned = single_line_paste(raw);
  return t_cleaned.empty() ? nullptr : t_cleaned.c_str();
}

class [[nodiscard]] OneLinePaste {
public:
  OneLinePaste() {
    ImGuiIO& io = ImGui::GetIO();
    t_outer_read = io.GetClipboardTextFn;
    t_outer_data = io.ClipboardUserData;
    io.GetClipboardTextFn = one_line_clipboard;
  }
  ~OneLinePaste() {
    ImGuiIO& io = ImGui::GetIO();
    io.GetClipboardTextFn = t_outer_read;
    t_outer_read = nullptr;
  }
  OneLinePaste(const OneLinePaste&) = delete;
  OneLinePaste& operator=(const OneLinePaste&) = delete;
};

// A password box never moves or deletes by words, which would tell where
// its spaces are: Ctrl with Left, Right, Backspace and Delete act on the
// whole text before or after the caret.
void password_keys(ImGuiInputTextState& state, KeyView& keys) {
  ImGuiIO& io = ImGui::GetIO();
  if (!io.KeyCtrl)
    return;
  const int length = state.CurLenW;
  const int anchor = state.HasSelection() ? state.Stb.select_start : state.Stb.cursor;
  const auto move_to = [&](int to, bool extend) {
    state.Stb.cursor = to;
    state.Stb.select_start = extend ? anchor : to;
    state.Stb.select_end = to;
    state.Stb.has_preferred_x = 0;
    state.CursorFollow = true;
    state.CursorAnimReset();
  };
  const auto pressed = [&](ImGuiKey key) { return ImGui::IsKeyPressed(io.KeyMap[key], true); };
  const bool shift = io.KeyShift;
  if (pressed(ImGuiKey_LeftArrow)) {
    move_to(0, shift);
    keys.hide(io.KeyMap[ImGuiKey_LeftArrow]);
  } else if (pressed(ImGuiKey_RightArrow)) {
    move_to(length, shift);
    keys.hide(io.KeyMap[ImGuiKey_RightArrow]);
  } else if (pressed(ImGuiKey_Backspace)) {
    move_to(0, true);
    keys.modifiers(false, false);
    keys.press(io.KeyMap[ImGuiKey_Backspace]);
  } else if (pressed(ImGuiKey_Delete)) {
    move_to(length, true);
    keys.modifiers(false, false);
    keys.press(io.KeyMap[ImGuiKey_Delete]);
  }
}

bool any_pointer_button_down() {
  const ImGuiIO& io = ImGui::GetIO();
  return std::any_of(std::begin(io.MouseDown), std::end(io.MouseDown), [](bool down) { return down; });
}

ImGuiID edit_focus_slot(ImGuiID editor) {
  return ImHashStr("edit-focus", 0, editor);
}

} // namespace

bool take_requested_text(ImGuiID editor, std::string& text) {
  std::optional<std::string> asked = requested_value(editor);
  if (!asked || *asked == text)
    return false;
  text = std::move(*asked);
  set_editor_text(editor, text);
  return true;
}

void set_editor_text(ImGuiID editor, std::string_view text) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiInputTextState* state = ImGui::GetInputTextState(editor);
  if (!state || g.ActiveId != editor)
    return;
  // The editor holds the U+FFFD form of a text that is not UTF-8, as
  // line_edit hands it over: its lengths count that form's bytes.
  const std::string valid = utf8::is_valid(text) ? std::string() : utf8::sanitized(text);
  if (!valid.empty())
    text = valid;
  state->TextW.resize(static_cast<int>(text.size()) + 1);
  state->CurLenW =
      ImTextStrFromUtf8(state->TextW.Data, state->TextW.Size, text.data(), text.data() + text.size());
  state->CurLenA = static_cast<int>(text.size());
  state->TextAIsValid = false; // shown from the caller's text until the next edit
  state->CursorClamp();
  state->Stb.undostate.undo_point = 0;
  state->Stb.undostate.undo_char_point = 0;
  state->Stb.undostate.redo_point = STB_TEXTEDIT_UNDOSTATECOUNT;
  state->Stb.undostate.redo_char_point = STB_TEXTEDIT_UNDOCHARCOUNT;
}

BareEditor::BareEditor(theme::Color ink, bool enabled) {
  ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(ink));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Border, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0F);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.0F);
  // Greyed by our own ink, not by the toolkit's fading.
  ImGui::PushStyleVar(ImGuiStyleVar_DisabledAlpha, 1.0F);
  ImGui::BeginDisabled(!enabled);
}

BareEditor::~BareEditor() {
  ImGui::EndDisabled();
  ImGui::PopStyleVar(4);
  ImGui::PopStyleColor(3);
}

void focus_editor(ImGuiID editor) {
  box_memory().SetBool(edit_focus_slot(editor), true);
}

ImGuiID dialog_opening_slot() {
  return ImGui::GetID("dialog-opening");
}

ImGuiID text_box_id(Rect rect) {
  const int opening = box_memory().GetInt(dialog_opening_slot(), 0);
  const ImGuiID id = ImHashData(&opening, sizeof opening, widget_id_at("text-box", rect));
  return id == 0 ? 1 : id;
}

Rect text_box_text_area(Rect rect, float padding) {
  return text_box_text_area(rect, padding, dialog_font());
}

Rect text_box_text_area(Rect rect, float padding, Font font) {
  const float g = std::floor((rect.height() - 8) / 2);
  Rect area{rect.left + padding, rect.top + g - 3, rect.right - padding, rect.top + g + 10};
  // The editor puts its baseline a whole ascent below the area's top. A
  // face taller than the 13-point line the area was made for would set
  // its digits on the box's bottom edge: the line moves up until its
  // baseline is a point above the area's bottom again.
  const float ascent = std::ceil(fonts().metrics(font.family, std::max(1.0F, std::round(font.size))).ascent);
  const float over = area.top + ascent - (area.bottom - 1);
  if (over > 0) {
    area.top -= over;
    area.bottom -= over;
  }
  return area;
}

float text_box_width_for(float text_width) {
  // The caret and its margin after the text: the room the design look's
  // inset keeps for a text that fits.
  return std::ceil(text_width) + 4 + 2 * k_standard_padding;
}

// What a password box shows for any password that is not empty.
constexpr std::string_view k_password_stars = "********";

EditResponse line_edit(Rect rect, std::string& text, bool enabled, bool password, float padding,
                       theme::Color text_colour, TextAlign align, std::optional<Font> font) {
  // The toolkit's editor takes UTF-8 alone: handed bytes that are not (a file
  // name or folder as the file system keeps it), it writes back their
  // U+FFFD form cut to their length, and an OK then renames the file. It
  // edits that form instead; the caller's bytes change only once the user
  // changes the text.
  if (!utf8::is_valid(text)) {
    const std::string valid = utf8::sanitized(text);
    std::string edited = valid;
    EditResponse response = line_edit(rect, edited, enabled, password, padding, text_colour, align, font);
    if (edited != valid)
      text = std::move(edited);
    return response;
  }
  const Font face_font = font.value_or(dialog_font());
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiIO& io = g.IO;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // The design look's wider inset, as far as the box keeps room for a few
  // digits and for a short text that fits with the standard inset: a
  // narrow number box shows its whole value ("1234"), not its last digits.
  if (theme::is_oressa()) {
    float room = k_least_text_room;
    if (!password)
      if (const float wanted = layout_text(face_font, text) + 4; wanted <= rect.width() - 2 * padding)
        room = std::max(room, wanted);
    padding = std::max(padding, std::min(10.0F, (rect.width() - room) / 2));
  }
  const ImGuiID box = text_box_id(rect);
  const Rect area = text_box_text_area(rect, padding, face_font);
  ImGui::PushOverrideID(box);
  const ImGuiID editor = window->GetID("##edit");
  // A text that assistive technology set is the box's text, as if typed.
  const bool set_by_access = enabled && take_requested_text(editor, text);
  // Text the toolkit would draw backwards or unjoined is drawn by our text
  // layer, the editor doing only the editing.
  const bool rtl_region = mirror_axis().has_value();
  const bool shaped = draws_shaped(text, password, rtl_region);
  // Up to the editor's end `text` holds stand-ins for characters past U+FFFF.
  WideCharsScope wide(editor, text);

  // The whole box shows the I-beam; a click in its padding focuses it.
  const bool pointer_on_box = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
                              rect.contains(io.MousePos.x, io.MousePos.y);
  if (enabled && pointer_on_box) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
    if (ImGui::IsMouseClicked(0) && !area.contains(io.MousePos.x, io.MousePos.y) && !edit_menu_open(editor))
      box_memory().SetBool(edit_focus_slot(editor), true);
  }

  EditorTurn turn(editor, text, password, false);
  if (focus_request_stands(box_memory(), edit_focus_slot(editor), editor, enabled) &&
      !turn.refocused_by_menu())
    ImGui::SetKeyboardFocusHere(0);

  bool escape = false;
  std::optional<KeyView> keys;
  if (g.ActiveId == editor) {
    keys.emplace();
    // Enter leaves the box focused and the text as it is (it stays for the
    // dialog's default button); Escape only takes the focus away, keeping
    // what was typed.
    keys->hide(io.KeyMap[ImGuiKey_Enter]);
    keys->hide(io.KeyMap[ImGuiKey_KeyPadEnter]);
    // A box that keeps Escape (its list is open) stays focused: the
    // Escape is for the list.
    escape = ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_Escape], false) && !kept_keys(g, editor).escape;
    if (kept_keys(g, editor).escape)
      claim_key(io.KeyMap[ImGuiKey_Escape]);
    keys->hide(io.KeyMap[ImGuiKey_Escape]);
    if (password)
      if (ImGuiInputTextState* state = ImGui::GetInputTextState(editor))
        password_keys(*state, *keys);
  }

  // Typed text in the widgets' own face and size, measured by it too.
  std::optional<EditorFontScope> face;
  face.emplace(face_font, text);

  // Right alignment: the editor sits against the area's right edge while
  // the text is narrower than the area.
  float left = area.left;
  float width = area.width();
  if (align == TextAlign::right && !shaped) {
    const std::string shown = password ? std::string(char_count(text), '*') : std::string();
    const float w = ImGui::CalcTextSize(password ? shown.c_str() : text.c_str()).x + 2;
    if (w < width) {
      left = area.right - w;
      width = w;
    }
  }

  // A text that fits shows from its start: the editor does not stay
  // scrolled from a frame in which the box's inset was still wider.
  if (!password && !shaped && ImGui::CalcTextSize(text.c_str()).x + 1 <= width)
    if (ImGuiInputTextState* state = ImGui::GetInputTextState(editor))
      state->ScrollX = 0;

  bool changed = false, activated = false, deactivated = false, hovered = false;
  {
    BareEditor bare(text_colour, enabled);
    ImGui::SetCursorScreenPos(ImVec2(left, area.top));
    ImGui::SetNextItemWidth(width);
    OneLinePaste paste;
    std::optional<HiddenEditorInk> hidden;
    // NOTE: a password shows a fixed row of stars, drawn below, so that the
    // box does not tell the password's length as one star a character would.
    if (shaped || (password && !text.empty()))
      hidden.emplace();
    keep_caret_to_keyboard(editor);
    changed = ImGui::InputText("##edit", &text, password ? ImGuiInputTextFlags_Password : 0);
    activated = ImGui::IsItemActivated();
    deactivated = ImGui::IsItemDeactivated();
    hovered = ImGui::IsItemHovered();
  }
  face->cover(text);
  wide.restore();
  if (password && !text.empty() && !shaped) {
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const LaidText stars = layout_text_dir(face_font, k_password_stars);
    paint_glyphs(painter, area.left, area.top, stars, text_colour);
    if (const ImGuiInputTextState* state = g.ActiveId == editor ? ImGui::GetInputTextState(editor) : nullptr;
        state && caret_shown(*state))
      painter.AddLine({area.left + stars.width + 1, area.top}, {area.left + stars.width + 1, area.bottom},
                      to_imgui(text_colour));
  }
  if (shaped)
    draw_shaped_line(editor, area, text, text_colour, align == TextAlign::right, rtl_region,
                     hovered && g.HoveredId == editor);
  else if (draws_shaped(text, password, rtl_region))
    request_frame_within(std::chrono::milliseconds(0)); // drawn shaped from the next frame
  face.reset();
  keys.reset();
  turn.done();
  if (escape && g.ActiveId == editor)
    ImGui::ClearActiveID();
  ImGui::PopID();

  pass_focus_if_disabled(editor, enabled);
  if (!enabled && g.ActiveId == editor)
    ImGui::ClearActiveID();

  EditResponse response;
  response.id = editor;
  response.rect = rect;
  response.enabled = enabled;
  response.changed = changed || set_by_access;
  response.hovered = hovered || pointer_on_box;
  response.has_focus = g.ActiveId == editor;
  response.gained_focus = activated;
  response.lost_focus = deactivated;
  response.secondary_clicked = enabled && pointer_on_box && ImGui::IsMouseClicked(1);
  response.label = take_caption_label(rect);
  edit_widget_info(response);
  edit_widget_text(response, text, password);
  if (enabled)
    offer_arrow_focus_editor(editor, rect, edit_focus_slot(editor));
  // The editor's own filter: the arrows move its caret. A caller may set
  // another after it.
  keep_keys(g, response, true, true, false);

  // Focus that arrives by keyboard selects the whole text, caret at its end;
  // a click places the caret where it was.
  if (activated && !turn.refocused_by_menu() && !any_pointer_button_down())
    if (ImGuiInputTextState* state = ImGui::GetInputTextState(editor))
      state->SelectAll();

  if (enabled)
    edit_context_menu(response, text, password, false);
  return response;
}

EditResponse line_edit_at(Rect rect, std::string& text, bool enabled, bool password, float padding) {
  const theme::Color ink = colour(enabled ? theme::Role::text : theme::Role::text_disabled);
  return line_edit(rect, text, enabled, password, padding, ink,
                   mirror_axis() ? TextAlign::right : TextAlign::left);
}

EditResponse line_edit_plain(Rect rect, std::string& text, bool enabled) {
  return line_edit_at(rect, text, enabled, false, k_standard_padding);
}

EditResponse text_field(Rect rect, std::string& text, bool enabled, bool password) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  draw_field_frame(painter, rect, enabled ? FieldLook::normal : FieldLook::disabled);
  EditResponse response = line_edit_at(rect, text, enabled, password, k_standard_padding);
  if (response.has_focus)
    draw_focus_line(painter, rect);
  return response;
}

EditResponse text_field_opts(Rect rect, std::string& text, bool enabled, bool password) {
  return text_field(rect, text, enabled, password);
}

EditResponse text_field_plain(Rect rect, std::string& text, bool enabled) {
  return text_field(rect, text, enabled, false);
}

} // namespace tov::winui
