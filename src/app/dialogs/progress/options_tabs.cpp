/*
 * Draws the speed limiter and completion tabs of the progress window anew each frame, editing the
 * window's state in place. The limiter tab compares its boxes before and after the controls ran
 * and leaves what changed in pending_limit and pending_upload, which take_action later hands to
 * the application. The completion tab makes no request: its choices wait in the state until the
 * window ends. progress_ui draws the page first and the "Hide tab" button after it, and both take
 * the button's left edge from the same function.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "app/dialogs/progress/pages.hpp"
#include "app/dialogs/routine/util/utilities.hpp"
#include "app/host/fonts.hpp"
#include "app/model/amount_text.hpp"
#include "app/model/profile_folder.hpp"
#include "app/winui/access.hpp"
#include "app/winui/button.hpp"
#include "app/winui/button_row.hpp"
#include "app/winui/check.hpp"
#include "app/winui/combo_box.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/icon.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "app/winui/wrap.hpp"
#include "i18n/i18n.hpp"

namespace tov::dialogs::progress {
namespace {

using theme::Role;
using winui::on_screen;
using winui::Rect;

// The lines of the completion tab's note, this far apart.
constexpr float k_note_line = 13;

// A field counts as committed when it lost the focus, Enter was pressed in
// it, or a screen reader set its value.
bool committed(const winui::EditResponse& edit, bool enter) {
  // Enter is read once for the whole tab, so it counts only for the field that has the focus;
  // without that test one key press would commit both the download and the upload field.
  return edit.lost_focus || (edit.has_focus && enter) || winui::set_value_requested(edit.id);
}

} // namespace

// The right edge stays at x+497 and the label's width moves the left one: a button 96 wide starts
// at x+401.
float hide_tab_left(float x) {
  return x + 497 - winui::button_width("Hide tab", 96, 190);
}

// Only reports the click; progress_ui then calls hide_current_tab and asks for a new frame.
bool hide_tab_button(float x, float y) {
  return winui::button(on_screen({hide_tab_left(x), y + 135, x + 497, y + 156}), "Hide tab",
                       winui::ButtonKind::normal, false)
      .clicked;
}

void limiter_tab(ProgressState& state, const model::Item& item, float x, float p) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // Must run before the was_ copies below are taken: values loaded after them would look like the
  // user's own edits and raise a limit request as soon as the tab opens.
  load_limiter(state, item);
  const bool torrent = item.torrent.has_value();
  const bool enter = winui::enter_pressed();
  const theme::Color ink = winui::colour(Role::text);
  const theme::Color off = winui::colour(Role::text_disabled);
  const bool was_on = state.use_limiter;
  const bool was_remember = state.remember_limit;
  const bool was_upload = state.limit_upload;

  winui::caption(painter, x + 33, p + 51, i18n::tr("Transfer rate"), ink);
  winui::caption(painter, x + 136, p + 51, speed_text(item), ink);
  (void)winui::check_box(x + 33, p + 64, state.use_limiter, i18n::tr("Use Speed Limiter"), true,
                         torrent ? 1 : 0, torrent ? 286 : 0);
  (void)winui::label_fit_tip_hashed(painter, x + 33, p + 92, i18n::tr("Maximum download speed:"),
                                    state.use_limiter ? ink : off, torrent ? x + 284 : x + 525,
                                    {"limit-label", item.id});
  const winui::EditResponse field = winui::text_field(on_screen({x + 33, p + 100, x + 110, p + 123}),
                                                      state.limit_text, state.use_limiter, false);
  winui::caption(painter, x + 118, p + 113, i18n::tr("KBytes/sec"), state.use_limiter ? ink : off);

  // Stays empty for a download that is not a torrent, so no upload request can arise for it
  // further down.
  std::optional<winui::EditResponse> upload;
  if (torrent) {
    (void)winui::check_box(x + 290, p + 64, state.limit_upload, i18n::tr("Limit uploading"), true);
    (void)winui::label_fit_tip_hashed(painter, x + 290, p + 92, i18n::tr("Maximum upload speed:"),
                                      state.limit_upload ? ink : off, x + 525, {"upload-label", item.id});
    upload = winui::text_field(on_screen({x + 290, p + 100, x + 367, p + 123}), state.upload_text,
                               state.limit_upload, false);
    winui::caption(painter, x + 375, p + 113, i18n::tr("KBytes/sec"), state.limit_upload ? ink : off);
  }

  // The caption is drawn as two lines, while the box gets both joined as one label.
  const std::string first_line(i18n::tr("Remember Speed Limiter settings for this file"));
  const std::string second_line(i18n::tr("on download stop/resume"));
  (void)winui::check_square(x + 33, p + 134, state.remember_limit,
                            fmt::format("{} {}", first_line, second_line), "remember-limit-box", item.id);
  winui::caption(painter, x + 51, p + 137, first_line, ink);
  winui::caption(painter, x + 51, p + 150, second_line, ink);
  // The captions' click area stops where "Hide tab" begins: a click on the
  // button hides the tab and leaves the box as it is.
  (void)winui::toggle_on_click({x + 51, p + 127, std::min(x + 501, hide_tab_left(x)), p + 154},
                               "remember-limit", state.remember_limit);

  // The texts are reduced to digits before they are read as limits below, so "1a2" counts as 12.
  // Without an upload field there is no response to pass on, and its text is cleaned directly.
  winui::keep_clean(field, state.limit_text, keep_digits);
  if (upload)
    winui::keep_clean(*upload, state.upload_text, keep_digits);
  else
    keep_digits(state.upload_text);
  // Ticking the limiter gives was_on false and now_on true in this one frame; the next frame both
  // are true. A newer change replaces one still pending.
  if (auto change = limit_change({.was_on = was_on,
                                  .now_on = state.use_limiter,
                                  .was_remember = was_remember,
                                  .now_remember = state.remember_limit,
                                  .committed = committed(field, enter),
                                  .text = state.limit_text}))
    state.pending_limit = *change;
  // Independent of the download limit: both may be pending after one frame, and take_action then
  // hands over the download limit first and this one in a later frame.
  if (upload)
    if (auto change =
            upload_change(was_upload, state.limit_upload, committed(*upload, enter), state.upload_text))
      state.pending_upload = *change;
}

void completion_tab(ProgressState& state, const model::Item& item, float x, float p) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const theme::Color ink = winui::colour(Role::text);
  const std::string label(i18n::tr("Save To:"));
  const winui::LabelRect laid =
      winui::label_fit_tip_hashed(painter, x + 33, p + 45, label, ink, x + 270, {"save-to-label", item.id});
  // Only the label's width is taken from its rectangle. The icon follows 6 after the label but
  // never starts left of x+90: a width of 40 gives 79, raised to 90, and a width of 80 gives 119.
  const float icon_x = std::max(laid.rect.right - laid.rect.left + x + 33 + 6, x + 90);
  winui::icon(painter, winui::file_type_of(item.file_name), icon_x, p + 33);
  const float path_x = icon_x + 20;
  const std::string folder = model::path_for_display(item.dest.parent_path());
  // The path gets what is left up to x+507: with the icon at x+90 it starts at x+110 and has 397.
  const std::string shown = winui::elide_middle(winui::dialog_font(), folder, x + 507 - path_x);
  (void)winui::label_fit(painter, path_x, p + 45, path_line(shown), ink, x + 507);
  // The tooltip with the whole folder appears only when the path was shortened.
  if (shown != folder) {
    const Rect area = on_screen({path_x, p + 33, x + 507, p + 49});
    if (ImGui::IsMouseHoveringRect({area.left, area.top}, {area.right, area.bottom}))
      winui::text_tooltip(folder);
  }

  (void)winui::check_box(x + 33, p + 55, state.show_complete_dialog,
                         i18n::tr("Show download complete dialog"), true);
  winui::etched_line(painter, x + 33, p + 74, 474);
  // Read after the box above, so a click on it frees or locks the choices in the same frame.
  // Locking clears none of them; they keep their ticks.
  const bool free = !state.show_complete_dialog;
  // The note wraps where it does not fit (a wider typeface, a longer
  // translation); the choices under it move down by its extra lines.
  const int lines = winui::paragraph(
      painter, x + 33, p + 89,
      i18n::tr("These settings are unavailable when \"Show download complete dialog\" is turned on"),
      winui::colour(Role::text_muted), x + 525, k_note_line);
  // Three lines move the choices down by 26, one line by 0; the lower bound of 1 keeps a count of
  // 0 from moving them up.
  const float e = static_cast<float>(std::max(lines, 1) - 1) * k_note_line;
  (void)winui::check_box(x + 33, p + 96 + e, state.hang_up, i18n::tr("Hang up modem when done"), free);
  (void)winui::check_box(x + 33, p + 114 + e, state.exit_when_done,
                         i18n::tr("Exit Kestrun Download Manager when done"), free);
  (void)winui::check_box(x + 33, p + 132 + e, state.turn_off, i18n::tr("Turn off computer when done"), free,
                         1, x + 267);
  (void)winui::check_box(x + 52, p + 148 + e, state.force_close, i18n::tr("Force processes to terminate"),
                         free && state.turn_off);
  // In the order of PowerChoice, since the index is cast both ways: entry 1, "Sleep", is
  // PowerChoice::sleep.
  static constexpr std::array<std::string_view, 3> k_power{"Shut down", "Sleep", "Hibernate"};
  if (auto picked = winui::combo_box(on_screen({x + 267, p + 134 + e, x + 386, p + 155 + e}), k_power,
                                     static_cast<std::size_t>(state.power_choice), free && state.turn_off,
                                     "progress-turn-off"))
    state.power_choice = static_cast<PowerChoice>(*picked);
}

} // namespace tov::dialogs::progress
