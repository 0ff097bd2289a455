/*
 * Draws the checksum windows and turns what the user does in them into checks and stored
 * checksums. On each frame `show_checksum` goes through the open states, picks up a finished
 * check's answer, has `checksum_ui` draw the body and then acts on what the body returned. The
 * body itself changes only its own state: starting a check, closing the window and storing a
 * checksum are left to `show_checksum`, after the drawing. Both sides take the window's extra
 * height from `extra_height`, so the frame and the buttons move together.
 */
#include "app/dialogs/checksum/checksum.hpp"

#include <array>

#include "app/winui/button.hpp"
#include "app/winui/button_row.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/readonly.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "i18n/i18n.hpp"

namespace tov::dialogs {
namespace {

using winui::on_screen;
using winui::Rect;

theme::Color tone_colour(checksum::Tone tone) {
  switch (tone) {
  case checksum::Tone::good:
    return winui::colour(theme::Role::text);
  case checksum::Tone::bad:
    return winui::colour(theme::Role::error);
  case checksum::Tone::plain:
    break;
  }
  return winui::colour(theme::Role::text_muted);
}

// Room for the second field, which exists only after a check that did not match. The window then
// grows from 118 to 148 points, and the buttons move from y + 87 to y + 117.
float extra_height(const checksum::ChecksumState& state) {
  return checksum::file_checksum(state) ? 30.0F : 0.0F;
}

} // namespace

// True means the command was meant for this window, even when the download is no longer in the
// list and nothing opens.
bool open_checksum_window(app::App& app, Openers& openers, const app::UiCommand& command) {
  if (!command.is<app::command::VerifyChecksum>() || !openers.download)
    return false;
  if (const model::Item* item = app.find(*openers.download))
    (void)open_or_raise(openers, checksum::window_name(item->id), checksum::first_state(*item));
  return true;
}

ChecksumWindowAnswer checksum_ui(checksum::ChecksumState& state, float width, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  const theme::Color ink = winui::colour(theme::Role::text);
  winui::caption(painter, x + 11, y + 21,
                 i18n::tr("Expected checksum (MD5, SHA-1, SHA-256, SHA-512 or CRC32):"), ink);
  const winui::EditResponse box =
      winui::text_field(on_screen({x + 11, y + 31, x + 419, y + 54}), state.text, true, false);
  // Only the first frame gives the focus; repeating it would pull the keyboard back from the
  // buttons on every frame.
  if (!state.focus_given) {
    winui::focus_editor(box.id);
    state.focus_given = true;
  }
  // Must come before the status line and the extra height are worked out, or an old answer would
  // be compared with the new text for a frame.
  if (box.changed)
    checksum::forget_check(state);

  const checksum::StatusLine status = checksum::status_line(state);
  if (!status.text.empty())
    (void)winui::label_fit_tip(painter, x + 11, y + 72, status.text, tone_colour(status.tone), x + 419,
                               "checksum-status");
  const float extra = extra_height(state);
  if (const auto own = checksum::file_checksum(state)) {
    const Rect got = on_screen({x + 11, y + 80, x + 419, y + 103});
    (void)winui::readonly_field(got, verify::hash_text(*own), "checksum-got");
    if (hovered(got))
      winui::text_tooltip(i18n::tr("The file's own checksum"));
  }

  const std::optional<verify::Hash> hash = verify::parse_checksum(state.text);
  const bool running = checksum::checking(state);
  const bool can_go = hash && !running;
  const bool finished = state.finished_file.has_value();
  // Right-aligned against the field's right edge, as wide as their labels.
  const std::string_view first_label = finished ? "Verify" : "OK";
  const std::string_view second_label = finished ? "Close" : "Cancel";
  const std::array<winui::ButtonEntry, 2> labels{{{first_label, 73}, {second_label, 73}}};
  const winui::ButtonPlaces places = winui::buttons_right(419, 8, labels, 160);
  const auto place = [&](std::size_t i) {
    return on_screen(
        {x + places[i].first, y + 87 + extra, x + places[i].first + places[i].second, y + 108 + extra});
  };
  const Rect first_rect = place(0);
  const winui::Response first = winui::button(
      first_rect, first_label, can_go ? winui::ButtonKind::default_ : winui::ButtonKind::disabled, can_go);
  if (!can_go && hovered(first_rect))
    winui::text_tooltip(
        i18n::tr(running ? "Checking the file..." : "Paste the checksum the download's page gives"));
  // Handled before the first button, so a close wins if both report a click in the same frame.
  const winui::Response second = winui::button(place(1), second_label, winui::ButtonKind::normal, false);
  if (second.clicked)
    return {.kind = ChecksumWindowAnswer::Kind::close};
  if (can_go && first.clicked) {
    if (!finished)
      return {.kind = ChecksumWindowAnswer::Kind::store, .hash = hash};
    // The kind stays `none`, which keeps the window open while the file is checked.
    return {.verify = true};
  }
  return {};
}

void show_checksum(app::App& app, DialogWindows& windows, DialogStates& states) {
  for (const std::string& name : states.names()) {
    auto* state = states.find<checksum::ChecksumState>(name);
    if (!state)
      continue;
    // The download left the list: a running check is told to answer as a notice, and nothing is
    // stored because there is no item to hold it.
    if (!app.find(state->id)) {
      checksum::window_closed(*state);
      states.close(name);
      continue;
    }
    // Taken before the size below is set, so a mismatch gets its taller window in the same frame
    // as its second field.
    checksum::take_answer(*state);
    const DialogWindowSpec spec{.name = name,
                                .title = k_checksum_title,
                                .size = {k_checksum_size.x, k_checksum_size.y + extra_height(*state)},
                                .escape = EscapeKey::close,
                                .enter = EnterKey::default_button};
    const ChecksumWindowAnswer answer = show_dialog_window(
        windows, spec, [&](float width, float x, float y) { return checksum_ui(*state, width, x, y); });
    // The result can be dropped: a failed start leaves its reason in the state, and the status
    // line shows it on the next frame.
    if (answer.verify)
      (void)checksum::start_check(app, *state);
    if (answer.is_none())
      continue;
    // The id and the checksum are copied out first, so nothing after the close reads the state.
    const std::uint64_t id = state->id;
    // OK brings its own hash. Every other close asks the state, which gives one only after a
    // check, so Cancel on an unfinished download stores nothing.
    const std::optional<verify::Hash> kept = answer.kind == ChecksumWindowAnswer::Kind::store
                                                 ? answer.hash
                                                 : checksum::checksum_kept_on_close(*state);
    checksum::window_closed(*state);
    states.close(name);
    if (kept)
      checksum::store_checksum(app, id, *kept);
  }
}

} // namespace tov::dialogs
