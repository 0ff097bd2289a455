/*
 * Runs the countdown that precedes an armed power action. show_turn_off returns at once unless the
 * scheduler holds such an action; otherwise it works out the time left and has queue_done_ui paint
 * it and turn a click or the end of the time into an answer. An answer clears the armed action
 * first and then carries it out, logs the end of a sample, or logs the cancelling.
 */
#include "app/dialogs/turn_off/turn_off.hpp"

#include <algorithm>
#include <array>

#include <imgui.h>

#include "app/core/health/power_action.hpp"
#include "app/host/frame_request.hpp"
#include "app/winui/button.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/rows.hpp"
#include "app/winui/text.hpp"
#include "base/log.hpp"
#include "i18n/i18n.hpp"
#include "i18n/number.hpp"
#include "i18n/placeholder.hpp"

namespace tov::dialogs {

using winui::on_screen;

DialogAnswer queue_done_ui(float width, std::string_view sentence, std::uint64_t seconds, bool time_up,
                           float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  const theme::Color ink = winui::colour(theme::Role::text);
  winui::caption(painter, x + 11, y + 21, i18n::tr("The download queue is done."), ink);
  // The sentence is translated with {n} still in it and the count is put in afterwards, so the
  // catalogue needs no entry per number.
  winui::caption(painter, x + 11, y + 34,
                 i18n::format_named(i18n::tr(sentence), {{"n", i18n::format_count(seconds)}}), ink);
  // As designed for English; longer labels widen the row to the right.
  constexpr std::array<winui::RowEntry, 2> k_designed{{{"Turn off now", 94, 90}, {"Cancel", 194, 73}}};
  const winui::RowPlaces row = winui::layout_labels_rev(k_designed, 10, 363, 200);
  const auto place = [&](std::size_t i) {
    return on_screen({x + row[i].first, y + 63, x + row[i].first + row[i].second, y + 84});
  };
  const winui::Response now = winui::button(place(0), "Turn off now", winui::ButtonKind::normal, false);
  const winui::Response cancel = winui::button(place(1), "Cancel", winui::ButtonKind::default_, true);
  // Cancel is tested first, so a click on it wins even in the frame in which the time runs out.
  if (cancel.clicked)
    return DialogAnswer::dismissed;
  if (now.clicked || time_up)
    return DialogAnswer::done;
  return DialogAnswer::none;
}

void show_turn_off(app::App& app, DialogWindows& windows) {
  if (!app.scheduler.power_action)
    return;
  // A copy, since the reset below empties the scheduler's action while its kind, `sample` and
  // `force` are still needed.
  const scheduler::PendingPowerAction armed = *app.scheduler.power_action;
  const auto left =
      std::max(armed.deadline - app.scheduler.hooks.monotonic(), std::chrono::steady_clock::duration{});
  // The count must go on without any input, so a new frame is asked for at least four times a
  // second.
  winui::request_frame_within(std::chrono::milliseconds(250));
  const std::string_view sentence = countdown_sentence(armed.action);
  const std::uint64_t seconds = seconds_shown(left);
  // Under a millisecond left shows 0 and waits: the action starts when no
  // time at all is left.
  const bool time_up = left == std::chrono::steady_clock::duration::zero();
  const DialogWindowSpec spec{.name = k_turn_off_name,
                              .title = "Kestrun Download Manager",
                              .size = {374, 100},
                              .on_top = true,
                              .by_itself = true,
                              // Enter cancels, whichever button has the focus: the safe answer.
                              .escape = EscapeKey::close,
                              .enter = EnterKey::close};
  const DialogAnswer answer = show_dialog_window(windows, spec, [&](float width, float x, float y) {
    return queue_done_ui(width, sentence, seconds, time_up, x, y);
  });
  if (no_answer_yet(answer))
    return;
  // Cleared before the action is carried out, so the next call finds nothing armed and cannot
  // start it a second time.
  app.scheduler.power_action.reset();
  if (answer == DialogAnswer::done && armed.sample)
    log::logger("tolvane::scheduler")->info("the sample countdown ended: nothing was turned off");
  else if (answer == DialogAnswer::done)
    (void)app::carry_out_power_action(app, armed.action, armed.force);
  else
    log::logger("tolvane::scheduler")->info("the power action was cancelled");
}

} // namespace tov::dialogs
