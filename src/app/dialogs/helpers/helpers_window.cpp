/*
 * Draws the three helper rows and carries out what the user pressed, one frame at a time.
 * show_helpers_window first takes a finished check and a picked file, rereads the rows if
 * something changed, then draws; the body only reads the state and hands back an answer, and the
 * state is changed after the drawing. A press on a picker button opens a file picker whose result
 * is taken in a later frame under the helper's own id. The error's extra height travels the same
 * way, from one frame's answer to the next frame's window size.
 */
#include "app/dialogs/helpers/helpers_window.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/core/actions/pickers.hpp"
#include "app/dialogs/routine/frame/memory.hpp"
#include "app/winui/button.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/readonly.hpp"
#include "app/winui/rows.hpp"
#include "app/winui/text.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::dialogs {
namespace {

using winui::on_screen;

constexpr float k_error_step = 13;
// A failure's lines at most; the reasons the checks give take two or three.
constexpr int k_error_most_lines = 8;

std::string picker_id(tools::Helper helper) {
  return fmt::format("helper-{}", tools::folder_name(helper));
}

void read_rows(HelpersWindow& state) {
  for (std::size_t i = 0; i < tools::k_helpers.size(); ++i) {
    state.status[i] = helpers::row_status(state.choice, tools::k_helpers[i]);
    state.own_copy[i] = helpers::can_use_own_copy(state.choice, tools::k_helpers[i]);
  }
  state.stale = false;
}

} // namespace

HelpersWindow helpers_window(helpers::HelperChoice choice) {
  HelpersWindow state{.choice = std::move(choice)};
  read_rows(state);
  return state;
}

HelpersAnswer helpers_window_ui(const HelpersWindow& state, float width, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  const theme::Color ink = winui::colour(theme::Role::text);
  const winui::Font bold{"tahoma-bold", winui::size(theme::Size::font_dialog)};
  const bool can_pick = helpers::can_pick(state.choice);
  HelpersAnswer answer;
  for (std::size_t u = 0; u < tools::k_helpers.size(); ++u) {
    const tools::Helper helper = tools::k_helpers[u];
    // Rows stand 78 points apart: the tops are y + 8, y + 86 and y + 164, so the last row's
    // buttons end at y + 231, above the error text at y + 254.
    const float top = y + 8 + 78.0F * float(u);
    // Logical x: the painter mirrors it right to left.
    winui::paint_text(painter, bold, x + 14, top + 16, tools::folder_name(helper), ink);
    (void)winui::label_fit_tip_hashed(painter, x + 14, top + 36, state.status[u], ink, x + 486,
                                      {"helper", u});
    // Each entry is a text with its usual left edge and width: 214 + 150 + 8 gives 372, and 372 +
    // 114 ends at 486, the same right limit the status text has.
    const std::array<winui::RowEntry, 2> entries{
        {{"Use another program...", 214, 150}, {"Use TOV's own copy", 372, 114}}};
    // The row keeps its right end and grows to the left for its texts.
    const winui::RowPlaces places = winui::layout_labels(entries, 8, 14, 260);
    const winui::Rect pick_rect{x + places[0].first, top + 46, x + places[0].first + places[0].second,
                                top + 67};
    const winui::Rect own_rect{x + places[1].first, top + 46, x + places[1].first + places[1].second,
                               top + 67};
    const winui::Response pick =
        winui::button(on_screen(pick_rect), "Use another program...",
                      can_pick ? winui::ButtonKind::normal : winui::ButtonKind::disabled, false);
    const bool own_enabled = can_pick && state.own_copy[u];
    const winui::Response own =
        winui::button(on_screen(own_rect), "Use TOV's own copy",
                      own_enabled ? winui::ButtonKind::normal : winui::ButtonKind::disabled, false);
    if (pick.clicked && can_pick)
      answer.pick = helper;
    if (own.clicked && own_enabled)
      answer.own_copy = helper;
    if (u < 2)
      winui::etched_line(painter, x + 14, y + 82 + 78.0F * float(u), 472);
  }
  // A failure is read whole: it wraps over the window's width, and Close
  // moves down (the window grows) by the lines beyond the first. Its lines
  // end clear of the scroll bar the window shows in the frame before it has
  // grown.
  if (state.choice.error) {
    const winui::SentenceLines shown = winui::sentence_lines(
        painter, x + 14, y + 254, *state.choice.error, winui::colour(theme::Role::error), x + 470,
        k_error_step, k_error_most_lines, "helper-error");
    winui::status_text(shown.rect, "helper-error", *state.choice.error);
    // Three lines give (3 - 1) * 13 = 26 points; the max keeps a result of no lines from making
    // the height negative.
    answer.grown = k_error_step * static_cast<float>(std::max(shown.lines, 1) - 1);
  }
  const float b = y + answer.grown;
  const winui::Response close = winui::button(on_screen({x + 413, b + 260, x + 490, b + 281}), "Close",
                                              winui::ButtonKind::default_, true);
  if (close.clicked)
    answer.kind = HelpersAnswer::Kind::close;
  return answer;
}

bool show_helpers_window(app::App& app, DialogWindows& windows, std::string_view name, HelpersWindow& state) {
  if (helpers::take_check(state.choice))
    state.stale = true;
  // The break ends the loop after the first path found, even if its check did not start, so one
  // frame starts at most one check.
  for (const tools::Helper helper : tools::k_helpers) {
    std::optional<std::filesystem::path> picked = app::take_picked_path(app, picker_id(helper));
    if (!picked)
      continue;
    if (helpers::check_picked(state.choice, helper, std::move(*picked), app.wake))
      state.stale = true;
    break;
  }
  // The rereading comes after both steps above, so this frame already shows a check's result or
  // the new "Checking the program..." line.
  if (state.stale)
    read_rows(state);
  const DialogWindowSpec spec{.name = name,
                              .title = k_helpers_title,
                              .size = {k_helpers_size.x, k_helpers_size.y + extra_height(name)},
                              .escape = EscapeKey::close,
                              .enter = EnterKey::default_button};
  const HelpersAnswer answer = show_dialog_window(
      windows, spec, [&](float width, float x, float y) { return helpers_window_ui(state, width, x, y); });
  // Kept under the window's name for the next frame's size; an answer without an error stores 0,
  // which takes the window back to its normal height.
  set_extra_height(name, answer.grown);
  if (answer.pick) {
    const std::string title =
        i18n::format_named(i18n::tr("Choose {name}"), {{"name", tools::folder_name(*answer.pick)}});
    app::start_picker(app, picker_id(*answer.pick), app::open_file_request(title, {}));
  }
  if (answer.own_copy) {
    helpers::use_own_copy(state.choice, *answer.own_copy);
    // The rows were read before the drawing, so the changed choice is only marked here and read
    // again in the next frame.
    state.stale = true;
  }
  // Only the close kind ends the window; an answer that holds just a pick or an own-copy request
  // keeps it open.
  return !answer.is_none();
}

void open_helper_programs(DialogStates& states) {
  (void)states.open(k_helper_programs_name, helpers_window(helpers::new_helper_choice()));
}

void show_helper_programs(app::App& app, DialogWindows& windows, DialogStates& states) {
  auto* state = states.find<HelpersWindow>(k_helper_programs_name);
  if (state && show_helpers_window(app, windows, k_helper_programs_name, *state))
    states.close(k_helper_programs_name);
}

} // namespace tov::dialogs
