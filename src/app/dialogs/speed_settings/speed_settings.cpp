/*
 * Opens, draws and answers the speed limiter's window. The body edits only the texts and switches
 * of the dialog's state; the limits are parsed when OK is clicked and travel in the answer.
 * show_speed_settings then closes the state, writes the values to the settings and applies them,
 * so Cancel leaves the settings as they were.
 */
#include "app/dialogs/speed_settings/speed_settings.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "app/core/schedule/speed_limits.hpp"
#include "app/dialogs/routine/frame/memory.hpp"
#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/number_field.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "app/winui/wrap.hpp"
#include "base/log.hpp"
#include "i18n/i18n.hpp"

namespace tov::dialogs {
namespace {

using winui::on_screen;

constexpr float k_line = 13;

// "... {kb} ...": the text before the field ends at x 266 (never left of
// the margin), the field follows it, the text after it 11 points on.
winui::EditResponse sentence_with_field(ImDrawList& painter, std::string& text, float x, float y,
                                        float right) {
  // The translation decides where the field stands in the sentence. Without a "{kb}" the whole
  // sentence goes before the field and nothing after it; the 4 skipped below is the length of the
  // mark.
  const std::string_view sentence = i18n::tr("Maximum download speed for one file {kb} KBytes/sec");
  const std::size_t at = sentence.find("{kb}");
  const std::string_view before = at == std::string_view::npos ? sentence : sentence.substr(0, at);
  const std::string_view after = at == std::string_view::npos ? std::string_view() : sentence.substr(at + 4);
  const theme::Color ink = winui::colour(theme::Role::text);
  const float before_width = winui::layout_text(winui::dialog_font(), before);
  // Text 200 points wide starts at x + 66 and ends at x + 266. Text 300 points wide would start
  // left of the margin, so it starts at x + 11 and ends at x + 311.
  const float start = std::max(x + 11, x + 266 - before_width);
  (void)winui::label_fit_tip_hashed(painter, start, y + 21, before, ink, right, {"sentence", 0});
  // The field keeps its place at x + 275 until the text needs more: with the 300 points above it
  // moves to x + 314.
  const float field = std::max(x + 275, start + before_width + 3);
  // Wide enough for the largest speed: the text after it follows.
  const float field_right = field + winui::number_field_width(k_most_limit_kb, 50);
  const winui::EditResponse box = winui::number_field(on_screen({field, y + 7, field_right, y + 30}), text,
                                                      k_least_limit_kb, k_most_limit_kb, true);
  (void)winui::label_fit_tip_hashed(painter, field_right + 11, y + 21, after, ink, right, {"sentence", 1});
  return box;
}

} // namespace

bool open_speed_settings(app::App& app, Openers& openers, const app::UiCommand& command) {
  if (!command.is<app::command::LimiterSettings>())
    return false;
  // Read before the close, which would make the answer false. An open window is closed and opened
  // again from the settings, so edits not confirmed with OK are lost.
  const bool was_open = openers.states.is_open(k_speed_settings_name);
  openers.states.close(k_speed_settings_name);
  if (was_open)
    raise_dialog_opening(k_speed_settings_name);
  openers.states.open(k_speed_settings_name, speed_settings_state(app.settings));
  if (was_open && openers.raise)
    openers.raise(k_speed_settings_name);
  return true;
}

SpeedSettingsAnswer file_speed_limit_ui(SpeedSettingsState& state, float width, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  const theme::Color ink = winui::colour(theme::Role::text);
  const winui::EditResponse per_file =
      sentence_with_field(painter, state.speed_limit_kb, x, y, x + width - 4);
  // The focus goes to the first field once. Without the flag it would be taken back on every
  // frame, and the total limit could not be typed.
  if (!state.focus_given) {
    winui::focus_editor(per_file.id);
    state.focus_given = true;
  }
  const int lines = winui::paragraph(
      painter, x + 11, y + 47,
      i18n::tr("Note: Internet servers may break connection when the speed is too limited! Thus it's not\n"
               "recommended to use Speed Limiter to download from servers that do not support\n"
               "\"resume\" feature."),
      ink, x + 449, k_line);
  // Negative counts become 0 before the cast, which would otherwise make them huge. The window's
  // size is worked out before this body runs, so a new count can reach it on the next frame at the
  // earliest.
  set_extra_lines(k_speed_settings_name, static_cast<std::uint64_t>(std::max(lines, 0)), 3);
  // Everything below the note moves down by the lines beyond three: five lines give 2 * 13 = 26
  // points. A shorter note moves nothing up.
  const float e = lines > 3 ? float(lines - 3) * k_line : 0.0F;
  (void)winui::check_box(x + 11, y + 86 + e, state.limiter_on_startup,
                         i18n::tr("Always turn on Speed Limiter on Kestrun Download Manager startup"), true);
  winui::etched_line(painter, x + 11, y + 108 + e, 431);
  // The field and its unit follow a label wider than its place.
  const std::string_view together = i18n::tr("Limit all downloads together to");
  // A label 140 points wide would need x + 172, so the field stays at x + 196; one of 200 points
  // pushes it to x + 232. The same x is handed to the check box below.
  const float field_x =
      std::max(x + 196, std::ceil(x + 27 + winui::layout_text(winui::dialog_font(), together) + 5));
  (void)winui::check_box(x + 11, y + 121 + e, state.global_limit_on, together, true, 1, field_x);
  const float total_right = field_x + winui::number_field_width(k_most_limit_kb, 60);
  (void)winui::number_field(on_screen({field_x, y + 116 + e, total_right, y + 139 + e}),
                            state.global_limit_kb, k_least_limit_kb, k_most_limit_kb, state.global_limit_on);
  winui::caption(painter, total_right + 8, y + 131 + e, i18n::tr("KBytes/sec"),
                 winui::colour(state.global_limit_on ? theme::Role::text : theme::Role::text_disabled));
  (void)winui::check_box(x + 29, y + 143 + e, state.global_only_active,
                         i18n::tr("Only while I'm using the computer"), state.global_limit_on);
  const winui::Response ok = winui::button(on_screen({x + 285, y + 164 + e, x + 358, y + 185 + e}), "OK",
                                           winui::ButtonKind::default_, true);
  const winui::Response cancel = winui::button(on_screen({x + 369, y + 164 + e, x + 442, y + 185 + e}),
                                               "Cancel", winui::ButtonKind::normal, false);
  if (cancel.clicked)
    return {.kind = SpeedSettingsAnswer::Kind::cancel};
  // The texts are parsed only now, so a field may be empty or out of range while the user types.
  if (ok.clicked)
    return {.kind = SpeedSettingsAnswer::Kind::ok, .values = speed_settings(state)};
  return {};
}

void show_speed_settings(app::App& app, DialogWindows& windows, DialogStates& states) {
  auto* state = states.find<SpeedSettingsState>(k_speed_settings_name);
  if (!state)
    return;
  const DialogWindowSpec spec{
      .name = k_speed_settings_name,
      .title = "Speed Limiter settings",
      .size = {k_speed_settings_size.x, k_speed_settings_size.y + extra_height(k_speed_settings_name)},
      .escape = EscapeKey::close,
      .enter = EnterKey::default_button};
  const SpeedSettingsAnswer answer = show_dialog_window(
      windows, spec, [&](float width, float x, float y) { return file_speed_limit_ui(*state, width, x, y); });
  if (answer.is_none())
    return;
  // The answer carries its own copy of the values, so the state can go before they are stored.
  // Both OK and Cancel pass here.
  states.close(k_speed_settings_name);
  if (answer.kind != SpeedSettingsAnswer::Kind::ok)
    return;
  store_speed_settings(app.settings, answer.values);
  // This call is given nothing but app, so the new values have to be in app.settings before it.
  app::apply_speed_limits(app);
  app.list_dirty = true;
  log::logger("tolvane::app")
      ->info("speed limits set: {} KB/s per download, {} KB/s in all ({})", answer.values.per_file_kb,
             answer.values.total_kb, answer.values.total_on ? "on" : "off");
}

} // namespace tov::dialogs
