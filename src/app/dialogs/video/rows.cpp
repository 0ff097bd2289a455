#include "app/dialogs/video/rows.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <imgui_internal.h>

#include "app/dialogs/util/utilities.hpp"
#include "app/host/frame_request.hpp"
#include "app/winui/busy_spinner.hpp"
#include "app/winui/button.hpp"
#include "app/winui/button_row.hpp"
#include "app/winui/check.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/icon.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/list_keys.hpp"
#include "app/winui/scroll_bar.hpp"
#include "app/winui/text.hpp"
#include "base/text_case.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::dialogs::video {
namespace {

using winui::on_screen;
using winui::Rect;

// The well a list lies in.
void well(ImDrawList& painter, Rect box) {
  const Rect r = on_screen(box);
  winui::fill_rect(painter, r, winui::colour(theme::Role::field));
  painter.AddRect({r.left, r.top}, {r.right, r.bottom},
                  winui::to_imgui(winui::colour(theme::Role::list_frame)));
}

// The wheel over `body`, whole rows at a time, the fraction kept.
void wheel_rows(Rect body, std::size_t& top, float& fraction, std::size_t visible) {
  const Rect r = on_screen(body);
  if (!ImGui::IsMouseHoveringRect({r.left, r.top}, {r.right, r.bottom}))
    return;
  const float t = fraction + winui::wheel_scroll(k_row_height, float(visible));
  fraction = t - std::trunc(t);
  const auto whole = static_cast<std::int64_t>(std::trunc(t));
  top = static_cast<std::size_t>(std::max<std::int64_t>(0, std::int64_t(top) + whole));
}

// The scroll bar along the right edge when the rows do not fit.
void bar(std::string_view id, Rect box, std::size_t count, std::size_t visible, std::size_t& top) {
  float offset = float(top);
  if (winui::scrollbar(
          winui::child_id(id, "bar"),
          on_screen({box.right - 1 - winui::k_scroll_bar_width, box.top + 1, box.right - 1, box.bottom - 1}),
          true, float(count), float(visible), 1, offset))
    top = static_cast<std::size_t>(std::lround(offset));
}

struct Typed {
  std::string prefix;
  double at = -10;
};

// Printable characters typed this frame without Ctrl, Alt or Command,
// gathered while each comes within a second of the one before.
std::optional<std::string> typed_prefix(std::string_view id) {
  const ImGuiIO& io = ImGui::GetIO();
  if (io.KeyCtrl || io.KeyAlt || io.KeySuper)
    return std::nullopt;
  std::string typed;
  for (ImWchar c : io.InputQueueCharacters)
    if (c >= 0x20 && c < 0x7F)
      typed += static_cast<char>(c);
  if (typed.empty())
    return std::nullopt;
  static thread_local std::map<std::string, Typed, std::less<>> memory;
  Typed& kept = memory[std::string(id)];
  if (ImGui::GetTime() - kept.at > 1.0)
    kept.prefix.clear();
  kept.prefix += text::ascii_lower(typed);
  kept.at = ImGui::GetTime();
  return kept.prefix;
}

std::optional<std::size_t> type_ahead(const std::vector<tools::video::FormatChoice>& choices,
                                      std::optional<std::size_t> selected, std::string_view prefix) {
  if (choices.empty() || prefix.empty())
    return std::nullopt;
  const bool one_letter = std::ranges::all_of(prefix, [&](char c) { return c == prefix.front(); });
  const std::string_view term = one_letter ? prefix.substr(0, 1) : prefix;
  std::size_t start = selected.value_or(0);
  if (one_letter && selected)
    start = *selected + 1;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const std::size_t at = (start + i) % choices.size();
    if (text::lower(choices[at].label).starts_with(term))
      return at;
  }
  return std::nullopt;
}

} // namespace

std::size_t rows_that_fit(float box_height) {
  return std::max<std::size_t>(1, static_cast<std::size_t>(std::max(0.0F, (box_height - 2) / k_row_height)));
}

void busy_spinner(ImDrawList& painter, float cx, float cy, float radius) {
  const Rect centre = on_screen({cx, cy, cx, cy});
  const auto arc =
      torrentdlg::busy_spinner_arc(static_cast<float>(ImGui::GetTime()), centre.left, cy, radius);
  std::array<ImVec2, torrentdlg::k_spinner_points> points{};
  for (std::size_t i = 0; i < arc.size(); ++i)
    points[i] = ImVec2(arc[i].x, arc[i].y);
  painter.AddCircle({centre.left, cy}, radius, winui::to_imgui(winui::colour(theme::Role::progress_track)),
                    24, 2);
  painter.AddPolyline(points.data(), int(points.size()), winui::to_imgui(winui::colour(theme::Role::accent)),
                      0, 2);
  winui::request_frame_within(std::chrono::milliseconds(50));
}

bool quality_list(videodlg::VideoDialog& state, Rect box) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  constexpr std::string_view id = "video-choices";
  videodlg::RowListState& list = state.choice_list;
  const std::size_t count = state.choices.size();
  const std::size_t visible = rows_that_fit(box.height());
  const bool has_bar = count > visible;
  const float rows_right = box.right - 1 - (has_bar ? winui::k_scroll_bar_width : 0);
  well(painter, box);
  const Rect body{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
  const ImGuiID list_id = winui::child_id("row-list", id);
  const bool focused = ImGui::GetCurrentContext()->NavId == list_id;
  const std::optional<std::size_t> before = list.selected;
  wheel_rows(body, list.top, list.wheel_remainder, visible);
  if (focused && count > 0) {
    if (const auto key = winui::pressed_list_key()) {
      list.selected = winui::list_key_target(*key, list.selected, list.top, visible, count);
      list.scroll_to_selection = true;
    }
    if (const auto prefix = typed_prefix(id))
      if (const auto found = type_ahead(state.choices, list.selected, *prefix)) {
        list.selected = *found;
        list.scroll_to_selection = true;
      }
  }
  if (std::exchange(list.scroll_to_selection, false) && list.selected && *list.selected < count)
    list.top = winui::reveal_row(*list.selected, list.top, visible);
  list.top = std::min(list.top, count > visible ? count - visible : 0);

  const winui::Font font = winui::dialog_font();
  const std::string unknown(i18n::tr("size unknown"));
  for (std::size_t r = list.top; r < std::min(count, list.top + visible); ++r) {
    const tools::video::FormatChoice& choice = state.choices[r];
    const float top = box.top + 1 + float(r - list.top) * k_row_height;
    const Rect row_box{box.left + 1, top, rows_right, top + k_row_height};
    const winui::Response row = winui::interact(
        on_screen(row_box), winui::child_id(id, fmt::format("row{}", r)), true, winui::TabStop::no);
    const bool selected = list.selected == r;
    if (selected)
      winui::fill_rect(painter, on_screen(row_box),
                       winui::colour(focused ? theme::Role::selection : theme::Role::selection_inactive));
    else if (row.held && row.hovered)
      winui::fill_rect(painter, on_screen(row_box), winui::colour(theme::Role::row_pressed));
    else if (row.hovered)
      winui::fill_rect(painter, on_screen(row_box), winui::colour(theme::Role::subtle_hot));
    const theme::Color ink =
        winui::colour(selected && focused ? theme::Role::selection_text : theme::Role::text);
    winui::icon(painter, winui::FileType{choice.container}, row_box.left + 3, top);
    const std::string size = choice.size ? size_text(*choice.size) : unknown;
    const float size_width = winui::layout_text(font, size);
    (void)winui::label_right(painter, rows_right - 6, top + 13, size, ink, row_box.left + 120);
    (void)winui::label_fit_tip_hashed(painter, row_box.left + 23, top + 13,
                                      videodlg::format_label(choice.label), ink, rows_right - 12 - size_width,
                                      {"video-choice", r});
    if (row.clicked || (row.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right))) {
      list.selected = r;
      ImGui::SetFocusID(list_id, ImGui::GetCurrentWindow());
    }
  }
  const winui::Response body_response = winui::interact(on_screen(body), list_id, true);
  winui::keep_keys(*ImGui::GetCurrentContext(), body_response, false, true, false);
  if (focused && winui::keyboard_in_use()) {
    if (list.selected && *list.selected >= list.top && *list.selected < list.top + visible) {
      const float top = box.top + 1 + float(*list.selected - list.top) * k_row_height;
      winui::focus_ring(painter, on_screen({box.left + 1, top, rows_right, top + k_row_height}), 0);
    } else {
      winui::focus_ring(painter, on_screen(body), 0);
    }
  }
  if (has_bar)
    bar(id, box, count, visible, list.top);
  if (list.selected == before || !list.selected)
    return false;
  state.choice_index = *list.selected;
  videodlg::refresh_file_name(state);
  return true;
}

void playlist_dialog_ui(playlistdlg::PlaylistView& view, float x, float y, bool show_status,
                        float status_right) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  constexpr std::string_view id = "playlist-rows";
  const theme::Color ink = winui::colour(theme::Role::text);
  if (show_status) {
    const std::string status = playlistdlg::status_text(view);
    if (view.run) {
      busy_spinner(painter, x + 18, y + 66, 6);
      (void)winui::label_fit_tip(painter, x + 31, y + 70, status, ink, x + status_right, "playlist-status");
    } else {
      (void)winui::label_fit_tip(painter, x + 11, y + 70, status, ink, x + status_right, "playlist-status");
    }
  }
  if (const auto note = playlistdlg::note_text(view))
    (void)winui::label_fit_tip(painter, x + 11, y + 86, *note,
                               winui::colour(view.note ? theme::Role::error : theme::Role::text_muted),
                               x + 489, "playlist-note");
  if (view.run)
    winui::request_frame_within(std::chrono::milliseconds(250));

  const Rect box{x + 11, y + 94, x + 489, y + 214};
  const std::size_t count = view.entries.size();
  const std::size_t visible = rows_that_fit(box.height());
  const bool has_bar = count > visible;
  const float rows_right = box.right - 1 - (has_bar ? winui::k_scroll_bar_width : 0);
  well(painter, box);
  const Rect body{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
  const ImGuiID list_id = winui::child_id("row-list", id);
  const bool focused = ImGui::GetCurrentContext()->NavId == list_id;
  wheel_rows(body, view.top, view.scroll_fraction, visible);
  if (focused && count > 0) {
    if (const auto key = winui::pressed_list_key()) {
      view.cursor = winui::list_key_target(*key, view.cursor, view.top, visible, count);
      view.reveal_cursor = true;
    }
    if (view.cursor && *view.cursor < count && winui::key_pressed(GLFW_KEY_SPACE))
      playlistdlg::toggle(view, *view.cursor);
  }
  if (std::exchange(view.reveal_cursor, false) && view.cursor && *view.cursor < count)
    view.top = winui::reveal_row(*view.cursor, view.top, visible);
  view.top = std::min(view.top, count > visible ? count - visible : 0);

  const winui::Font font = winui::dialog_font();
  const std::string icon_kind = view.container;
  for (std::size_t r = view.top; r < std::min(count, view.top + visible); ++r) {
    const tools::playlist::PlaylistEntry& entry = view.entries[r];
    const float top = box.top + 1 + float(r - view.top) * k_row_height;
    const Rect row_box{box.left + 1, top, rows_right, top + k_row_height};
    const winui::Response row = winui::interact(
        on_screen(row_box), winui::child_id(id, fmt::format("row{}", r)), true, winui::TabStop::no);
    const bool at_cursor = view.cursor == r;
    if (at_cursor)
      winui::fill_rect(painter, on_screen(row_box),
                       winui::colour(focused ? theme::Role::selection : theme::Role::selection_inactive));
    else if (row.held && row.hovered)
      winui::fill_rect(painter, on_screen(row_box), winui::colour(theme::Role::row_pressed));
    else if (row.hovered)
      winui::fill_rect(painter, on_screen(row_box), winui::colour(theme::Role::subtle_hot));
    const theme::Color row_ink = winui::colour(entry.unavailable      ? theme::Role::text_disabled
                                               : at_cursor && focused ? theme::Role::selection_text
                                                                      : theme::Role::text);
    bool toggled = false;
    if (!entry.unavailable) {
      bool mark = view.chosen[r];
      toggled = winui::check_square(row_box.left + 3, top + 2, mark, entry.title, "playlist-row", r);
    }
    winui::icon(painter, winui::FileType{icon_kind}, row_box.left + 21, top);
    float title_right = rows_right - 6;
    if (entry.duration) {
      const std::string duration = tools::playlist::format_duration(*entry.duration);
      title_right -= winui::layout_text(font, duration) + 10;
      (void)winui::label_right(painter, rows_right - 6, top + 13, duration, row_ink, row_box.left + 60);
    }
    (void)winui::label_fit_tip_hashed(painter, row_box.left + 41, top + 13,
                                      i18n::isolate_bidi(i18n::first_strong_isolate, entry.title), row_ink,
                                      title_right, {"playlist-title", r});
    if (row.clicked || (row.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right))) {
      view.cursor = r;
      view.reveal_cursor = true;
      ImGui::SetFocusID(list_id, ImGui::GetCurrentWindow());
    }
    if (toggled || (row.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)))
      playlistdlg::toggle(view, r);
  }
  const winui::Response body_response = winui::interact(on_screen(body), list_id, true);
  winui::keep_keys(*ImGui::GetCurrentContext(), body_response, false, true, false);
  if (focused && winui::keyboard_in_use() &&
      !(view.cursor && *view.cursor >= view.top && *view.cursor < view.top + visible))
    winui::focus_ring(painter, on_screen(body), 0);
  if (has_bar)
    bar(id, box, count, visible, view.top);

  const std::optional<std::string> third = playlistdlg::third_button(view);
  std::vector<winui::ButtonEntry> entries{{"Select all", 90}, {"Select none", 90}};
  if (third)
    entries.push_back({*third, 100});
  const winui::ButtonPlaces places = winui::buttons_left(8, entries, 160);
  std::vector<winui::Response> pressed;
  for (std::size_t i = 0; i < entries.size(); ++i)
    pressed.push_back(winui::button(
        on_screen({x + places[i].first, y + 222, x + places[i].first + places[i].second, y + 243}),
        entries[i].label, winui::ButtonKind::normal, false));
  if (pressed[0].clicked)
    playlistdlg::select_all(view);
  if (pressed[1].clicked)
    playlistdlg::select_none(view);
  if (third && pressed[2].clicked)
    playlistdlg::press_third_button(view);
  const float left = x + (places.empty() ? 11 : places.back().first + places.back().second) + 8;
  (void)winui::label_right(painter, x + 489, y + 236, playlistdlg::chosen_text(view), ink, left);
}

} // namespace tov::dialogs::video
