/*
 * Draws the two row lists of the video window, and the spinner shown while a listing runs, as
 * immediate-mode code that runs anew each frame. The dialog state or list view passed in holds the
 * real choice, while the row list state holds the cursor and what the list keeps between frames.
 * Both functions hand row_list callbacks that paint a row and give its text, then turn the events
 * it returns into changes of the state. Those changes come after the list is drawn, so a row's
 * callbacks see the same state throughout the pass.
 */
#include "app/dialogs/video/rows.hpp"

#include <algorithm>
#include <array>
#include <string>

#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include "app/dialogs/routine/util/utilities.hpp"
#include "app/dialogs/video/list_model.hpp"
#include "app/host/frame_request.hpp"
#include "app/winui/busy_spinner.hpp"
#include "app/winui/button.hpp"
#include "app/winui/button_row.hpp"
#include "app/winui/check.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/icon.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/readonly.hpp"
#include "app/winui/text.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::dialogs::video {
namespace {

using winui::on_screen;
using winui::Rect;

// The text a row reads as: its shown label without the isolate that keeps
// its direction.
std::string plain(std::string_view shown) {
  return std::string(i18n::strip_isolate(shown));
}

} // namespace

void busy_spinner(ImDrawList& painter, float cx, float cy, float radius) {
  // The point is converted as a rectangle without width, so its left edge is the converted centre
  // itself.
  const Rect centre = on_screen({cx, cy, cx, cy});
  const auto arc = winui::busy_spinner_arc(static_cast<float>(ImGui::GetTime()), centre.left, cy, radius);
  std::array<ImVec2, winui::k_spinner_points> points{};
  for (std::size_t i = 0; i < arc.size(); ++i)
    points[i] = ImVec2(arc[i].x, arc[i].y);
  painter.AddCircle({centre.left, cy}, radius, winui::to_imgui(winui::colour(theme::Role::progress_track)),
                    24, 2);
  painter.AddPolyline(points.data(), int(points.size()), winui::to_imgui(winui::colour(theme::Role::accent)),
                      0, 2);
  // The arc's position comes from the clock, so it moves only when another frame is drawn. 50 ms
  // asks for about 20 frames a second for as long as the spinner is being drawn.
  winui::request_frame_within(std::chrono::milliseconds(50));
}

bool quality_list(videodlg::VideoDialog& state, winui::RowListState& rows, Rect box) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // Reading the flag clears it, so new choices reset the list once. The reset has to come before
  // the two steps below, as it would wipe the selection and the request to scroll.
  if (std::exchange(state.new_choices, false))
    rows = winui::RowListState{};
  // The dialog's choice overwrites the list's selection on every frame, so a choice made elsewhere
  // shows up here. A move made by the user inside row_list is copied back at the end.
  rows.selected = state.choice_picked ? std::optional(state.choice_index) : std::nullopt;
  if (std::exchange(state.reveal_choice, false))
    rows.keep_visible = true;
  const winui::Font font = winui::dialog_font();
  const std::string unknown(i18n::tr("size unknown"));
  const auto size_of = [&](const tools::video::FormatChoice& choice) {
    return choice.size ? size_text(*choice.size) : unknown;
  };
  const winui::RowListEvents events = winui::row_list(
      box, state.choices.size(), k_row_height, rows, "video-choices", i18n::tr("Quality"),
      [&](const winui::RowPaint& row) {
        const tools::video::FormatChoice& choice = state.choices[row.row];
        const float top = row.rect.top;
        winui::icon(painter, winui::FileType{choice.container}, row.rect.left + 3, top);
        const std::string size = size_of(choice);
        // The size is measured first because the label gets what is left. With the row's right
        // edge at 400 and a size 50 wide, the size covers 344 to 394 and the label ends at 338, a
        // gap of 6.
        const float size_width = winui::layout_text(font, size);
        (void)winui::label_right(painter, row.rect.right - 6, top + 13, size, row.ink, row.rect.left + 120);
        (void)winui::label_fit_tip_hashed(painter, row.rect.left + 23, top + 13,
                                          videodlg::format_label(choice.label), row.ink,
                                          row.rect.right - 12 - size_width, {"video-choice", row.row});
      },
      [&](std::size_t row) {
        const tools::video::FormatChoice& choice = state.choices[row];
        return plain(videodlg::format_label(choice.label)) + ", " + size_of(choice);
      });
  // A move that leaves no row selected changes nothing, and the test also guards the dereference
  // below.
  if (!events.moved || !rows.selected)
    return false;
  state.choice_index = *rows.selected;
  state.choice_picked = true;
  state.label_to_pick.reset(); // the user's own pick holds
  // Takes its input from the state alone, so the new index must be stored before this call.
  videodlg::refresh_file_name(state);
  return true;
}

void playlist_dialog_ui(playlistdlg::PlaylistView& view, winui::RowListState& rows, float x, float y,
                        bool show_status, float status_right) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  constexpr std::string_view id = "playlist-rows";
  const theme::Color ink = winui::colour(theme::Role::text);
  // Both lines are read out to a screen reader as they change: the listing
  // moves on without the user doing anything.
  if (show_status) {
    const std::string status = status_text(view);
    // The text starts 20 further right during a run, clear of the spinner, which spans x + 12 to x
    // + 24.
    const float left = view.run ? x + 31 : x + 11;
    if (view.run)
      busy_spinner(painter, x + 18, y + 66, 6);
    const winui::LabelRect shown =
        winui::label_fit_tip(painter, left, y + 70, status, ink, x + status_right, "playlist-status");
    winui::status_text(shown.rect, "playlist-status", status);
  }
  // The note is read whole over the top of the list, which gives up rows
  // to it: a failure (yt-dlp's own words can run long) takes lines down to
  // three rows of the list.
  float list_top = y + 94;
  if (const auto note = note_text(view)) {
    const winui::SentenceLines shown =
        winui::sentence_lines(painter, x + 11, y + 86, *note,
                              winui::colour(view.note ? theme::Role::error : theme::Role::text_muted),
                              x + 489, 13, 6, "playlist-note");
    winui::status_text(shown.rect, "playlist-note", *note);
    // The first line has its own space above the list, so only further lines push it down, and a
    // count of zero counts as one. Six lines give y + 94 + 65 = y + 159, leaving 55 points, enough
    // for three rows of 17.
    list_top += 13 * static_cast<float>(std::max(shown.lines, 1) - 1);
  }
  // With the status line hidden no spinner asks for frames, so a running listing asks for its own,
  // about four a second.
  if (view.run)
    winui::request_frame_within(std::chrono::milliseconds(250));

  // Space toggles the cursor row while the list has the keyboard focus (as
  // the last frame left it); taken before the list, which takes Space too.
  const bool space = ImGui::GetCurrentContext()->NavId == winui::child_id("row-list", id) &&
                     winui::key_pressed(GLFW_KEY_SPACE);
  const std::string icon_kind = view.container;
  const winui::Font font = winui::dialog_font();
  // Holds at most one row per frame, whether it came from a mark, a double click or Space. A later
  // source replaces an earlier one, so two of them on the same row flip it once, not twice.
  std::optional<std::size_t> toggled;
  const winui::RowListEvents events = winui::row_list(
      {x + 11, list_top, x + 489, y + 214}, view.entries.size(), k_row_height, rows, id, view.list_label,
      [&](const winui::RowPaint& row) {
        const tools::playlist::PlaylistEntry& entry = view.entries[row.row];
        const float top = row.rect.top;
        const theme::Color row_ink = entry.unavailable ? winui::colour(theme::Role::text_disabled) : row.ink;
        if (!entry.unavailable) {
          // chosen runs parallel to entries: both are indexed by the same row and must have the
          // same length.
          bool mark = view.chosen[row.row];
          if (winui::check_square(row.rect.left + 3, top + 2, mark, entry.title, "playlist-row", row.row))
            toggled = row.row;
        }
        winui::icon(painter, winui::FileType{icon_kind}, row.rect.left + 21, top);
        float title_right = row.rect.right - 6;
        if (entry.duration) {
          const std::string duration = tools::playlist::format_duration(*entry.duration);
          // Keeps 10 points between title and duration: with the row's right edge at 478 and a
          // duration 40 wide, the title ends at 422 and the duration starts at 432.
          title_right -= winui::layout_text(font, duration) + 10;
          (void)winui::label_right(painter, row.rect.right - 6, top + 13, duration, row_ink,
                                   row.rect.left + 60);
        }
        (void)winui::label_fit_tip_hashed(painter, row.rect.left + 41, top + 13,
                                          i18n::isolate_bidi(i18n::first_strong_isolate, entry.title),
                                          row_ink, title_right, {"playlist-title", row.row});
      },
      [&](std::size_t row) {
        const tools::playlist::PlaylistEntry& entry = view.entries[row];
        if (!entry.duration)
          return entry.title;
        return entry.title + ", " + tools::playlist::format_duration(*entry.duration);
      },
      // A screen reader reads the chosen marks of the rows off the screen
      // too; an unavailable entry has no mark to tick.
      [&](std::size_t row) -> std::optional<winui::AccessCheck> {
        if (view.entries[row].unavailable)
          return std::nullopt;
        return view.chosen[row] ? winui::AccessCheck::ticked : winui::AccessCheck::clear;
      });
  if (events.double_clicked)
    toggled = events.double_clicked;
  // Read after the list has run, so that Space acts on the cursor as this frame left it.
  const std::optional<std::size_t> cursor = winui::selected_row(rows, view.entries.size());
  if (space && cursor)
    toggled = cursor;
  if (toggled)
    toggle(view, *toggled);

  const std::optional<std::string> third = third_button(view);
  std::vector<winui::ButtonEntry> entries{{"Select all", 90}, {"Select none", 90}};
  if (third)
    entries.push_back({*third, 100});
  const winui::ButtonPlaces places = winui::buttons_left(8, entries, 160);
  std::vector<winui::Response> pressed;
  // The whole row of buttons is drawn before a click is acted on, so the labels and the third
  // button's presence match the view as it was when third was read.
  for (std::size_t i = 0; i < entries.size(); ++i)
    pressed.push_back(winui::button(
        on_screen({x + places[i].first, y + 222, x + places[i].first + places[i].second, y + 243}),
        entries[i].label, winui::ButtonKind::normal, false));
  if (pressed[0].clicked)
    select_all(view);
  if (pressed[1].clicked)
    select_none(view);
  // The third response exists only when third has a value, so that test must come first.
  if (third && pressed[2].clicked)
    press_third_button(view);
  // The count may reach left to 8 points past the last button. It is drawn last, so it already
  // includes this frame's toggles and button clicks.
  const float left = x + (places.empty() ? 11 : places.back().first + places.back().second) + 8;
  (void)winui::label_right(painter, x + 489, y + 236, chosen_text(view), ink, left);
}

} // namespace tov::dialogs::video
