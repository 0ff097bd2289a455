/*
 * Runs the language window as one pass per frame. Keys are collected first, then the search box,
 * list, scroll bar and buttons are drawn while their clicks are added to the same FrameInput. That
 * input goes to frame_step at the very end, and its outcome is returned. LanguagePickState carries
 * the search text, selection, scroll position and focus flag from frame to frame. Positions are
 * worked out unmirrored, and on_screen converts the rectangles that are filled or hit-tested here.
 */
#include "app/dialogs/language/language_window.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/dialogs/language/language_flags.hpp"
#include "app/dialogs/routine/util/server_line.hpp"
#include "app/host/fonts.hpp"
#include "app/host/frame_request.hpp"
#include "app/winui/access.hpp"
#include "app/winui/button.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/item.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/scroll_bar.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "app/winui/wrap.hpp"
#include "i18n/i18n.hpp"

namespace tov::langpick {
namespace {

using winui::on_screen;

using theme::Role;
using winui::Rect;

constexpr std::string_view k_explanation =
    "Choose the language Kestrun Download Manager shows its windows in:";
constexpr float k_text_left = 12;
constexpr float k_text_right = 368;
constexpr float k_line_step = 13;
constexpr float k_row_height = 26;
// The list frame and the buttons, relative to the content's corner.
constexpr Rect k_list{12, 62, 368, 402};
constexpr float k_button_width = 73;
constexpr float k_button_height = 21;
constexpr float k_buttons_top = 419;
constexpr float k_ok_left = 214;
constexpr float k_cancel_left = 295;

// With repeat on, a key held down reports again at the toolkit's repeat rate; with it off, it
// reports only in the frame it goes down.
bool pressed(ImGuiKey key, bool repeat = true) {
  return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), repeat);
}

// Keys are read before the search box runs: while it has the focus it keeps
// Enter and Escape from everything drawn after it.
FrameInput keys_of_this_frame() {
  const ImGuiIO& io = ImGui::GetIO();
  FrameInput input;
  input.keys.up = pressed(ImGuiKey_UpArrow);
  input.keys.down = pressed(ImGuiKey_DownArrow);
  input.keys.page_up = pressed(ImGuiKey_PageUp);
  input.keys.page_down = pressed(ImGuiKey_PageDown);
  input.keys.ctrl_home = io.KeyCtrl && pressed(ImGuiKey_Home);
  input.keys.ctrl_end = io.KeyCtrl && pressed(ImGuiKey_End);
  // Enter counts only without Ctrl, Shift, Alt or Super. Enter and Escape are read without repeat,
  // so holding one down gives a single answer, while the arrow and page keys repeat to move on
  // through the list.
  const bool no_modifier = !io.KeyCtrl && !io.KeyShift && !io.KeyAlt && !io.KeySuper;
  input.enter = no_modifier && (pressed(ImGuiKey_Enter, false) || pressed(ImGuiKey_KeyPadEnter, false));
  input.escape = pressed(ImGuiKey_Escape, false);
  return input;
}

Rect moved(Rect r, float left, float top) {
  return {r.left + left, r.top + top, r.right + left, r.bottom + top};
}

struct RowHit {
  bool clicked = false;
  bool double_clicked = false;
  bool held = false;
  bool hovered = false;
};

// A row's toolkit identity, ("language-row", index), drawn or not.
ImGuiID row_id(std::size_t index) {
  // The toolkit derives an id from the whole id stack, so callers must be at the same stack depth
  // to get the same id for a row. The hit test, the accessibility node and the list's active
  // descendant all rely on that match. Both pushes are undone before returning.
  ImGui::PushID("language-row");
  ImGui::PushID(static_cast<int>(index));
  const ImGuiID id = ImGui::GetID("row");
  ImGui::PopID();
  ImGui::PopID();
  return id;
}

// Every row, in the view or not, is an option of the list for assistive
// technology: its name, selected state, place and the entry count. A row
// out of view sits at its place above or below the frame; clicking it
// selects it and scrolls to it, asking to see it only scrolls.
void row_accessibility(FrameInput& input, Rect screen, const Entry& entry, bool selected, std::size_t index,
                       std::size_t count, bool in_view) {
  winui::AccessNode node;
  node.id = row_id(index);
  node.role = winui::AccessRole::option;
  node.label = row_accessible_name(row_texts(entry, i18n::default_language_code()));
  node.selected = selected;
  node.index = index;
  node.item_count = count;
  node.offscreen = !in_view;
  node.rect = screen;
  // Requests are turned into the same input fields a mouse click would fill, so frame_step treats
  // both alike. A later row with a request overwrites an earlier one in the same frame.
  if (winui::take_access_request(node.id, winui::AccessAction::click)) {
    input.clicked_row = index;
    if (!in_view)
      input.scroll_request = index;
  } else if (!in_view && winui::take_access_request(node.id, winui::AccessAction::focus)) {
    input.scroll_request = index;
  }
  winui::add_access_node(std::move(node));
}

RowHit row_interaction(Rect screen, std::size_t index) {
  const ImGuiID id = row_id(index);
  const ImRect bb(screen.left, screen.top, screen.right, screen.bottom);
  RowHit hit;
  // A row that add_item turns down reports no hover, press or click.
  if (!winui::add_item(bb, id))
    return hit;
  // PressedOnClick reports the click when the button goes down, not when it is released. The
  // second press of a double click therefore sets both clicked and double_clicked.
  hit.clicked = ImGui::ButtonBehavior(bb, id, &hit.hovered, &hit.held, ImGuiButtonFlags_PressedOnClick);
  hit.double_clicked = hit.hovered && ImGui::IsMouseDoubleClicked(0);
  return hit;
}

void draw_row(ImDrawList& painter, Rect logical, const Entry& entry, bool selected, const RowHit& hit) {
  // The order decides the fill: a selected row keeps its selection colour even under the pointer.
  // A row pressed and then left by the pointer gets no fill, as both remaining cases need hovered.
  if (selected)
    winui::fill_rect(painter, on_screen(logical), winui::colour(Role::selection));
  else if (hit.held && hit.hovered)
    winui::fill_rect(painter, on_screen(logical), winui::colour(Role::subtle_pressed));
  else if (hit.hovered)
    winui::fill_rect(painter, on_screen(logical), winui::colour(Role::subtle_hot));
  const theme::Color main_ink = winui::colour(selected ? Role::selection_text : Role::text);
  const theme::Color side_ink = winui::colour(selected ? Role::selection_muted : Role::text_muted);

  // An entry without a value stands for the default language, here and for the flag below.
  const RowTexts texts = row_texts(entry, i18n::default_language_code());
  if (auto country = dialogs::info::language_flag(entry ? *entry : i18n::default_language_code()))
    (void)whereis::paint_country_flag(painter, *country, logical.left + 8, logical.top + 5.5F,
                                      logical.left + 28, logical.top + 20.5F);
  // The text starts at the same place whether or not a flag was painted, so names line up down the
  // list.
  const float main_x = logical.left + 36;
  float main_room = logical.right - 8 - main_x;
  if (!texts.side.empty()) {
    // The side text is measured first and the main text gets what is left, less a gap of 12. In a
    // row from 13 to 367 the main text starts at 49 and has 359 - 49 = 310 points; a side text 60
    // wide leaves 238.
    const float side_width = winui::layout_text(winui::dialog_font(), texts.side);
    main_room -= side_width + 12;
    winui::label_right(painter, logical.right - 8 - 1, logical.top + 17, texts.side, side_ink,
                       logical.left + 6);
  }
  // A very long side text can make the room negative, so it is held at 0 before the text is
  // shortened.
  const std::string shown =
      winui::elide_to_width(winui::dialog_font(), texts.main, std::max(main_room, 0.0F));
  winui::caption(painter, main_x, logical.top + 17, shown, main_ink);
}

} // namespace

float explanation_extra_height() {
  // This wrap width must equal the one language_window gives to paragraph, or the room reserved
  // would not fit the lines drawn. One line adds nothing; three add 2 * 13 = 26 points.
  const auto lines = winui::wrap_words(i18n::tr(k_explanation), k_text_right - k_text_left);
  return lines.size() > 1 ? static_cast<float>(lines.size() - 1) * k_line_step : 0;
}

float content_height() {
  return k_content_height + explanation_extra_height();
}

std::string_view window_title_english(const LanguagePickState& pick) {
  return pick.first_start ? "Choose a language" : "Language";
}

std::string_view window_title(const LanguagePickState& pick) {
  return i18n::tr(window_title_english(pick));
}

// The height is worked out afresh on each call, as the wrapping depends on the translated text:
// with three lines it is 452 + 26 = 478.
dialogs::DialogWindowSpec language_window_spec(const LanguagePickState& pick) {
  return {
      .name = "language", .title = window_title_english(pick), .size = {k_content_width, content_height()}};
}

Outcome language_window(const i18n::TranslationState& table, float left, float top, float width, bool rtl,
                        LanguagePickState& pick) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  FrameInput input = keys_of_this_frame();
  const auto mirror = winui::push_mirror(rtl, left, left + width);

  winui::paragraph(painter, left + k_text_left, top + 20, i18n::tr(k_explanation), winui::colour(Role::text),
                   left + k_text_right, k_line_step);
  // Everything below the explanation moves down by its extra lines.
  top += explanation_extra_height();
  const std::string_view search_label = i18n::tr("Search:");
  winui::caption(painter, left + 12, top + 46, search_label, winui::colour(Role::text));
  const float label_width = winui::layout_text(winui::dialog_font(), search_label);
  // The box begins 8 points after the translated label and always ends at left + 368, so a longer
  // label makes the box narrower. A label 45 wide puts its left edge at left + 65.
  const Rect search{left + 12 + label_width + 8, top + 34, left + 368, top + 55};
  const winui::EditResponse box = winui::text_field(on_screen(search), pick.search, true, false);
  // Focus is requested once per pick state. Repeating it each frame would pull the focus back from
  // whatever the user moved to. It has to follow text_field, whose response supplies the id.
  if (!pick.focus_requested) {
    winui::focus_editor(box.id);
    pick.focus_requested = true;
  }

  // The rows as they stand before this frame's clicks: a click picks what it
  // was drawn on.
  const std::vector<Entry> before = list_entries(table, pick);
  // The row indices put into the input below count in this list, which is taken after the search
  // box has run.
  const std::size_t count = before.size();
  const Rect frame = moved(k_list, left, top);
  // One point on each side is left for the frame's edge lines. That leaves 338 points of height,
  // exactly 13 rows of 26.
  const Rect inner = frame.grown(-1);
  // The bar takes its width from the rows, and only when there are more entries than fit.
  const bool has_bar = count > visible_rows;
  const float rows_right = has_bar ? inner.right - winui::k_scroll_bar_width : inner.right;
  winui::fill_rect(painter, on_screen(frame), winui::colour(Role::field));
  const Rect screen_frame = on_screen(frame);
  // The edges are four fills one point thick, cut from the rectangle already converted to screen
  // places; converting them again would mirror them twice.
  const theme::Color edge = winui::colour(Role::list_frame);
  winui::fill_rect(painter, {screen_frame.left, screen_frame.top, screen_frame.right, screen_frame.top + 1},
                   edge);
  winui::fill_rect(
      painter, {screen_frame.left, screen_frame.bottom - 1, screen_frame.right, screen_frame.bottom}, edge);
  winui::fill_rect(painter, {screen_frame.left, screen_frame.top, screen_frame.left + 1, screen_frame.bottom},
                   edge);
  winui::fill_rect(painter,
                   {screen_frame.right - 1, screen_frame.top, screen_frame.right, screen_frame.bottom}, edge);

  if (ImGui::IsMouseHoveringRect(ImVec2(screen_frame.left, screen_frame.top),
                                 ImVec2(screen_frame.right, screen_frame.bottom)))
    input.wheel_rows = winui::wheel_scroll(k_row_height, static_cast<float>(visible_rows));

  // The selection as the step will repair it, so the rows drawn show it.
  if (count > 0 && std::find(before.begin(), before.end(), pick.selected) == before.end())
    pick.selected = before.front();

  // The scroll position counts rows, not points. A negative one is raised to 0 before the cast,
  // since an unsigned index can't hold it.
  const std::size_t first = static_cast<std::size_t>(std::max(0.0F, std::floor(pick.scroll)));
  // One row beyond the visible number is also drawn; the clip rectangle cuts off what passes the
  // frame. Near the end the count limits it: 40 entries never give an index above 39.
  const std::size_t past_view = std::min(count, first + visible_rows + 1);
  const Rect inner_screen = on_screen({inner.left, inner.top, rows_right, inner.bottom});
  winui::AccessNode list;
  list.id = ImGui::GetID("language-list");
  list.role = winui::AccessRole::listbox;
  list.label = std::string(i18n::tr("Language"));
  list.rect = screen_frame;
  list.item_count = count;
  // Names the selected row as the list's active one, using the id its own node gets below. With no
  // entries it stays unset.
  for (std::size_t i = 0; i < count; ++i)
    if (before[i] == pick.selected)
      list.active_descendant = row_id(i);
  winui::add_access_node(std::move(list));
  ImGui::PushClipRect(ImVec2(inner_screen.left, inner_screen.top),
                      ImVec2(inner_screen.right, inner_screen.bottom), true);
  for (std::size_t i = 0; i < count; ++i) {
    // This must be the id given to the list's node above, so that the rows are attached to that
    // list.
    const winui::AccessParent in_list(ImGui::GetID("language-list"));
    // Rows out of view keep their place: above the frame or below it.
    const float row_top = inner.top + (static_cast<float>(i) - static_cast<float>(first)) * k_row_height;
    const Rect row{inner.left, row_top, rows_right, row_top + k_row_height};
    const bool in_view = i >= first && i < past_view;
    // Only rows in view are hit-tested and painted; the others just get their accessibility node.
    if (in_view) {
      const RowHit hit = row_interaction(on_screen(row), i);
      if (hit.clicked)
        input.clicked_row = i;
      if (hit.double_clicked)
        input.double_clicked_row = i;
      draw_row(painter, row, before[i], before[i] == pick.selected, hit);
    }
    row_accessibility(input, on_screen(row), before[i], before[i] == pick.selected, i, count, in_view);
  }
  ImGui::PopClipRect();
  if (count == 0)
    winui::paint_text(painter, winui::dialog_font(), frame.left + 10, frame.top + 20,
                      i18n::tr("No language matches."), winui::colour(Role::text_muted));

  if (has_bar) {
    // The bar works on a copy, and the state takes the new value only when the bar reports a
    // change. It is rounded to a whole row, so 4.6 becomes 5. The rows above were already drawn at
    // the old position, hence the immediate request for another frame.
    float offset = pick.scroll;
    const Rect bar = on_screen({rows_right, inner.top, inner.right, inner.bottom});
    if (winui::scrollbar(ImGui::GetID("language-list-bar"), bar, true, static_cast<float>(count),
                         static_cast<float>(visible_rows), 1, offset)) {
      pick.scroll = std::round(offset);
      winui::request_frame_within(std::chrono::milliseconds(0));
    }
  }

  // With no match there is nothing to accept, so OK is disabled and explains why on hover, while
  // Cancel stays usable.
  const bool empty = count == 0;
  const Rect ok{left + k_ok_left, top + k_buttons_top, left + k_ok_left + k_button_width,
                top + k_buttons_top + k_button_height};
  const Rect cancel{left + k_cancel_left, top + k_buttons_top, left + k_cancel_left + k_button_width,
                    top + k_buttons_top + k_button_height};
  const winui::Response ok_pressed = winui::push_button(
      on_screen(ok), i18n::tr("OK"), empty ? winui::ButtonKind::disabled : winui::ButtonKind::default_, true);
  winui::hover_text_if(ok_pressed, empty, "No language matches the search");
  const winui::Response cancel_pressed =
      winui::push_button(on_screen(cancel), i18n::tr("Cancel"), winui::ButtonKind::normal, false);
  input.ok_clicked = ok_pressed.clicked;
  input.cancel_clicked = cancel_pressed.clicked;
  // Enter on a focused button is that button's; the default action must
  // not run as well.
  if (ok_pressed.took_enter || cancel_pressed.took_enter)
    input.enter = false;

  // The step runs after all drawing, because the clicks of the rows and buttons are known only
  // now.
  const FrameResult result = frame_step(table, pick, input);
  // A click or arrow key may have moved the selection after the rows were painted, so another
  // frame is requested to show it. An outcome that ends the window needs none.
  if (result.outcome.kind == OutcomeKind::keep_open &&
      (input.clicked_row || input.keys.up || input.keys.down))
    winui::request_frame_within(std::chrono::milliseconds(0));
  return result.outcome;
}

} // namespace tov::langpick
