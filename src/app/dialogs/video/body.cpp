// The video window's body: the page address and "Look up", the status
// line with its install offer, the error or FLAC line, the quality list or
// the list view, the folder, file name (or the list's quality) and
// subtitle rows, and the buttons.

#include <algorithm>
#include <array>

#include "app/core/video/playlistdlg.hpp"
#include "app/core/video/video_windows.hpp"
#include "app/dialogs/video/model.hpp"
#include "app/dialogs/video/rows.hpp"
#include "app/dialogs/video/video.hpp"
#include "app/winui/button.hpp"
#include "app/winui/button_row.hpp"
#include "app/winui/check.hpp"
#include "app/winui/combo_box.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "app/winui/wrap.hpp"
#include "base/url.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "i18n/number.hpp"
#include "i18n/placeholder.hpp"

namespace tov::dialogs::video {
namespace {

using winui::on_screen;
using winui::Rect;

// The right edge of the fields and buttons, as an offset from the body's x: buttons_right takes it
// as it is, the rectangles add x to it.
constexpr float k_right = 489;

// Measures the translated labels, so the fields start at one x whatever the language. The widest
// label gets 17 added, then the limits apply: 40 gives 57, raised to 70; 90 gives 107; 140 gives
// 157, cut to 150.
float label_column(bool list) {
  const winui::Font font = winui::dialog_font();
  const std::array<std::string_view, 3> labels{"Save to", list ? "Quality" : "File name", "Subtitles"};
  float widest = 0;
  for (std::string_view label : labels)
    widest = std::max(widest, winui::layout_text(font, i18n::tr(label)));
  return std::clamp(widest + 17, 70.0F, 150.0F);
}

} // namespace

// Draws one frame and reads its input. Edits of the fields, drop-downs and boxes go straight into
// `state`, `list_view` and `rows`; work the body can't do itself (look-up, install, folder picker,
// Helpers, closing, finishing) goes back in the answer, and show_video acts on it in the same
// frame.
VideoAnswer video_dialog_ui(videodlg::VideoDialog& state, std::optional<playlistdlg::PlaylistView>& list_view,
                            VideoRows& rows, const VideoView& view, float width, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // All positions below are written for left-to-right; mirroring over x to x + width turns them
  // round. The result is held in a local for the whole body, so that everything drawn here falls
  // under it.
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  // Read once for two uses further down: in the address it starts the look-up, elsewhere it stands
  // for Download Now.
  const bool enter = winui::enter_pressed();
  const theme::Color ink = winui::colour(theme::Role::text);
  const theme::Color muted = winui::colour(theme::Role::text_muted);
  VideoAnswer answer;
  const bool list = list_view.has_value();

  // The page address and "Look up".
  winui::caption(painter, x + 11, y + 21, i18n::tr("Page address"), ink);
  const std::array<winui::ButtonEntry, 1> look_entry{{{"Look up", 90}}};
  const winui::ButtonPlaces look_place = winui::buttons_right(k_right, 8, look_entry, 160);
  const float look_left = x + look_place[0].first;
  const winui::EditResponse address =
      winui::text_field(on_screen({x + 11, y + 28, look_left - 8, y + 49}), state.address, true, false);
  // Only the first frame gives the address the focus. The flag lives in the state, so later frames
  // leave the focus where the user put it.
  if (!state.focus_given) {
    winui::focus_editor(address.id);
    state.focus_given = true;
  }
  const bool can_look_up = videodlg::look_up_possible(state);
  const winui::Response look =
      winui::button(on_screen({look_left, y + 28, x + k_right, y + 49}), "Look up",
                    can_look_up ? winui::ButtonKind::default_ : winui::ButtonKind::disabled, can_look_up);
  // An Enter in the frame in which the field loses the focus still belongs to the address. The
  // same flag is tested at the buttons, so one press can't both look up and download.
  const bool enter_in_address = enter && (address.has_focus || address.lost_focus);
  // can_look_up holds back all three triggers, auto_look_up too, which asks for a look-up without
  // a click or key.
  if (can_look_up && (look.clicked || enter_in_address || state.auto_look_up)) {
    answer.look_up = true;
    // The look-up reads the address as the field is to show it: the field,
    // which keeps its own copy while it has the focus (Enter leaves it
    // there), takes it too.
    if (std::string address_read = videodlg::look_up_address(state); address_read != state.address) {
      state.address = std::move(address_read);
      winui::set_editor_text(address.id, state.address);
    }
  }

  // The offer and the status line.
  const std::optional<Offer> offer = helper_offer(state);
  const bool installing = state.install_kind != videodlg::InstallKind::none;
  // The right limit of the status text. With an install button it moves to 9 left of that button,
  // and the list view below gets the same limit.
  float status_right = x + k_right;
  // While one install runs there is no button for another, even if a helper is still missing.
  if (offer && !installing) {
    const std::string_view label =
        offer->kind == videodlg::InstallKind::ytdlp ? "Install yt-dlp" : "Install ffmpeg";
    const std::array<winui::ButtonEntry, 1> install_entry{{{label, 90}}};
    const winui::ButtonPlaces place = winui::buttons_right(k_right, 8, install_entry, 200);
    const float left = x + place[0].first;
    status_right = left - 9;
    // A click counts only when helpers.tools is set, since the install needs that value; without
    // it the button is drawn but the click gives no answer.
    if (winui::button(on_screen({left, y + 57, x + k_right, y + 78}), label, winui::ButtonKind::normal, false)
            .clicked &&
        state.helpers.tools)
      answer.install = offer->kind;
  }
  const StatusLine status = status_line(state, list);
  float status_baseline = y + 70; // the status's last line
  switch (status.kind) {
  case StatusKind::installing:
  case StatusKind::looking_up:
    busy_spinner(painter, x + 18, y + 66, 6);
    (void)winui::label_fit_tip(painter, x + 31, y + 70, i18n::tr(status.text), ink, status_right,
                               "video-status");
    break;
  case StatusKind::ffmpeg_offer:
  case StatusKind::offer: {
    // Two lines where one does not hold it; an error or a note below then
    // starts under the second.
    const std::string_view text = i18n::tr(status.text);
    const std::vector<std::string> lines = winui::wrap_words(text, status_right - (x + 11));
    // Just a split into exactly two lines is drawn as two. One line, or three and more, goes to
    // the single fitted line with its tip, and the baseline stays at y + 70.
    if (lines.size() == 2) {
      winui::caption(painter, x + 11, y + 70, lines[0], muted);
      winui::caption(painter, x + 11, y + 83, lines[1], muted);
      status_baseline = y + 83;
    } else {
      (void)winui::label_fit_tip(painter, x + 11, y + 70, text, muted, status_right, "video-offer");
    }
    break;
  }
  case StatusKind::title:
    (void)winui::label_fit_tip(painter, x + 11, y + 70, status.text, ink, status_right, "video-title");
    break;
  case StatusKind::list:
  case StatusKind::nothing:
    break;
  }

  // The error line, or the FLAC note: read whole over the top of the
  // quality list, which gives up rows to it. A failure (yt-dlp's own words
  // can run long) takes lines down to three rows of the list, the note three.
  int note_lines = 1;
  // A one-line status gives y + 86 (70 + 16); an offer on two lines has its baseline at y + 83 and
  // pushes the note down to y + 99.
  const float note_top = std::max(y + 86, status_baseline + 16);
  if (state.error_text)
    note_lines = winui::sentence_lines(painter, x + 11, note_top, *state.error_text,
                                       winui::colour(theme::Role::error), x + k_right, 13, 8, "video-error")
                     .lines;
  else if (shows_flac_note(state))
    note_lines = winui::sentence_lines(painter, x + 11, note_top,
                                       i18n::tr("FLAC keeps the sound exactly, but it can't add quality the "
                                                "site's sound doesn't have: the file is only bigger."),
                                       muted, x + k_right, 13, 3, "video-flac")
                     .lines;
  const bool noted = state.error_text || shows_flac_note(state);
  // The list starts 8 under the note's last baseline. With note_top at y + 86, one line gives y +
  // 94, the same as no note; three lines give y + 120; eight give y + 185, which leaves 59 down to
  // the list's bottom at y + 244. The max keeps a count of 0 from moving the list up.
  const float list_top = noted ? note_top + 8 + 13 * static_cast<float>(std::max(note_lines, 1) - 1) : y + 94;

  // The qualities, or the list.
  // A list the window shows no more starts over when another one comes.
  if (list)
    playlist_dialog_ui(*list_view, rows.entries, x, y, !installing, status_right - x);
  else
    rows.entries = winui::RowListState{};
  if (!list)
    (void)quality_list(state, rows.qualities, {x + 11, list_top, x + k_right, y + 244});

  // The rows.
  const float column = label_column(list);
  const float field = x + column;
  winui::caption(painter, x + 11, y + 266, i18n::tr("Save to"), ink);
  (void)winui::text_field(on_screen({field, y + 253, x + 459, y + 274}), state.folder, true, false);
  // While a folder picker is already open the click is ignored, so a second one isn't asked for.
  if (winui::button(on_screen({x + 467, y + 253, x + k_right, y + 274}), "...", winui::ButtonKind::normal,
                    false)
          .clicked &&
      !view.picking)
    answer.browse = true;
  if (list) {
    playlistdlg::PlaylistView& playlist = *list_view;
    winui::caption(painter, x + 11, y + 297, i18n::tr("Quality"), ink);
    // The choices depend on whether ffmpeg is there, so they are built anew each frame and may get
    // fewer or more while the window is open.
    const std::vector<playlistdlg::ListChoice> choices =
        playlistdlg::list_choices(state.helpers.ffmpeg.has_value());
    std::vector<std::string> labels;
    for (const auto& choice : choices)
      labels.push_back(videodlg::format_label(choice.label));
    // These views point into `labels`, which must stay alive and unchanged until the combo box has
    // been drawn.
    const std::vector<std::string_view> items(labels.begin(), labels.end());
    // Keeps the shown index inside the current choices: a stored 5 with 3 choices shows the last,
    // 2. There must be at least one choice, as size() - 1 would wrap round on an empty list.
    const std::size_t current = std::min(playlist.quality, choices.size() - 1);
    if (const auto picked = winui::combo_box(on_screen({field, y + 284, x + k_right, y + 305}), items,
                                             current, true, "playlist-quality")) {
      // Quality and container are set together from one choice, so the two always fit each other
      // after a pick.
      playlist.quality = *picked;
      playlist.container = choices[*picked].container;
    }
  } else {
    winui::caption(painter, x + 11, y + 297, i18n::tr("File name"), ink);
    (void)winui::text_field(on_screen({field, y + 284, x + k_right, y + 305}), state.file_name, true, false);
    // Subtitles: the drop-down first, its label after it in the colour it needs.
    const std::vector<std::string> options = subtitle_options(state);
    const std::vector<std::string_view> items(options.begin(), options.end());
    const bool enabled = subtitles_enabled(state);
    // A disabled drop-down shows option 0, the "None" entry, but state.subtitle_choice keeps its
    // value, so the user's choice is back once subtitles can be had again.
    const std::size_t shown = enabled ? std::min(state.subtitle_choice, options.size() - 1) : 0;
    if (const auto picked = winui::combo_box(on_screen({field, y + 315, field + 200, y + 336}), items, shown,
                                             enabled, "video-subs"))
      state.subtitle_choice = *picked;
    winui::caption(painter, x + 11, y + 328, i18n::tr("Subtitles"),
                   winui::colour(enabled ? theme::Role::text : theme::Role::text_disabled));
    const EmbedBox embed = embed_box(state);
    // The box works on a copy. embed.ticked is false whenever the box is disabled, so writing it
    // back without a check would wipe the user's stored wish; only a click on an enabled box
    // reaches the state.
    bool ticked = embed.ticked;
    const winui::Response box = winui::check_box(
        field + 212, y + 319, ticked, i18n::tr("Put them into the video"), embed.enabled, 1, x + k_right);
    if (embed.enabled && box.clicked)
      state.embed_subtitles = ticked;
    if (embed.tooltip)
      winui::hover_text_over(box.rect, *embed.tooltip);
  }

  // The buttons.
  const bool possible = app::download_possible(state, list_view);
  const std::array<winui::ButtonEntry, 3> right_entries{
      {{"Download Now", 105}, {"Later", 73}, {"Cancel", 73}}};
  const winui::ButtonPlaces places = winui::buttons_right(k_right, 8, right_entries, 160);
  const auto rect_of = [&](std::size_t i) {
    return Rect{x + places[i].first, y + 358, x + places[i].first + places[i].second, y + 379};
  };
  // "Helpers..." may grow with its translation only up to 19 left of "Download Now", but it is
  // given at least 90.
  const float helpers_right = places[0].first - 19;
  const std::array<winui::ButtonEntry, 1> left_entry{{{"Helpers...", 90}}};
  const winui::ButtonPlaces helpers_place =
      winui::buttons_left(8, left_entry, std::max(90.0F, helpers_right - 11));
  const winui::Response helpers_button =
      winui::button(on_screen({x + helpers_place[0].first, y + 358,
                               x + helpers_place[0].first + helpers_place[0].second, y + 379}),
                    "Helpers...", winui::ButtonKind::normal, false);
  if (helpers_button.clicked)
    answer.open_helpers = true;
  const winui::Response now =
      winui::button(on_screen(rect_of(0)), "Download Now",
                    possible ? winui::ButtonKind::default_ : winui::ButtonKind::disabled, possible);
  // The tip gives the reason why the button is disabled; hovering is tested on the button's
  // rectangle directly.
  if (!possible)
    if (const auto tip = app::download_tooltip(state, list_view);
        tip && winui::hovered(on_screen(rect_of(0))))
      winui::text_tooltip(i18n::tr(*tip));
  const winui::Response later =
      winui::button(on_screen(rect_of(1)), "Later",
                    possible ? winui::ButtonKind::normal : winui::ButtonKind::disabled, false);
  const winui::Response cancel =
      winui::button(on_screen(rect_of(2)), "Cancel", winui::ButtonKind::normal, false);

  // Escape is for the question while it waits.
  if (list && list_view->question)
    winui::claim_key(ImGui::GetIO().KeyMap[ImGuiKey_Escape]);
  // Cancel comes before any finish, so a frame that also holds an Enter closes the window and adds
  // nothing.
  if (cancel.clicked) {
    answer.kind = VideoAnswer::Kind::close;
    return answer;
  }
  // Enter means Download Now only if nobody else has it: not the address, not a button that took
  // it, and no window that claimed the key.
  const bool enter_for_now = enter && !enter_in_address && !winui::enter_taken_by_button() &&
                             !winui::key_claimed(ImGui::GetIO().KeyMap[ImGuiKey_Enter]);
  const bool now_pressed = now.clicked || (possible && enter_for_now);
  if (possible && (now_pressed || later.clicked)) {
    const videodlg::Finish finish = now_pressed ? videodlg::Finish::download_now : videodlg::Finish::later;
    // Exactly 500 chosen videos go through, 501 ask first. The question carries which button
    // asked, and the body returns without finishing; show_question draws it from the next frame on
    // and puts a yes into confirm_answer.
    if (list && list_view->chosen_count > 500) {
      list_view->question = playlistdlg::ListQuestion{
          i18n::format_named(i18n::tr("Add {n} downloads to the list? Each video gets its own row."),
                             {{"n", i18n::format_count(list_view->chosen_count)}}),
          static_cast<std::uint8_t>(finish)};
      return answer;
    }
    state.finish_choice = finish;
    answer.kind = VideoAnswer::Kind::finished;
    return answer;
  }
  // Takes the question's answer and clears it in one step, so it can finish the window only once.
  // If a download is no longer possible by then, the yes is dropped and the window stays open.
  const videodlg::Finish confirmed = std::exchange(state.confirm_answer, videodlg::Finish::none);
  if (confirmed != videodlg::Finish::none && possible) {
    state.finish_choice = confirmed;
    answer.kind = VideoAnswer::Kind::finished;
  }
  return answer;
}

} // namespace tov::dialogs::video
