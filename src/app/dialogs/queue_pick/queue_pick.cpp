/*
 * Asks which queue a batch of downloads goes into and pushes the choice onto the queue answers in
 * DialogStates. open_queue_pick stores the question as the window's state, show_queue_pick draws
 * it each frame through download_later_ui, and the first answer other than none closes the window
 * and becomes one QueueChoiceAnswer. The selection and the check box live in that state, so they
 * last from frame to frame.
 */
#include "app/dialogs/queue_pick/queue_pick.hpp"

#include <algorithm>
#include <vector>

#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/combo_box.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/text.hpp"
#include "i18n/i18n.hpp"

namespace tov::dialogs {

using winui::on_screen;

QueuePickAnswer download_later_ui(QueuePickState& state, std::span<const std::string> queue_names, float x,
                                  float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto mirror =
      winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + k_queue_pick_size.x);
  const std::string label(i18n::tr("Add to queue:"));
  // The label ends at x + 92, 8 short of the combo box, whatever the translation's width: a width
  // of 70 starts it at x + 22.
  const float w = winui::layout_text(winui::dialog_font(), label);
  winui::caption(painter, x + 92 - w, y + 26, label, winui::colour(theme::Role::text));
  std::vector<std::string_view> names(queue_names.begin(), queue_names.end());
  if (auto picked = winui::combo_box(on_screen({x + 100, y + 12, x + 328, y + 33}), names, state.queue_index,
                                     true, "queue-pick"))
    state.queue_index = *picked;
  (void)winui::check_box(x + 100, y + 44, state.start_queue_now, i18n::tr("Start the queue now"), true);
  const winui::Response ok =
      winui::button(on_screen({x + 174, y + 78, x + 247, y + 99}), "OK", winui::ButtonKind::default_, true);
  const winui::Response cancel = winui::button(on_screen({x + 255, y + 78, x + 328, y + 99}), "Cancel",
                                               winui::ButtonKind::normal, false);
  if (cancel.clicked)
    return {QueuePickAnswer::Kind::cancel, state.queue_index};
  if (ok.clicked)
    return {state.start_queue_now ? QueuePickAnswer::Kind::ok_and_start : QueuePickAnswer::Kind::ok,
            state.queue_index};
  return {};
}

void open_queue_pick(DialogStates& states, app::QueueChoice choice) {
  // The open question keeps its state. The newer ids are answered at once with the first queue,
  // not started; without queue names nothing is pushed.
  if (states.is_open(k_queue_pick_name)) {
    if (!choice.names.empty())
      states.answers().queue.push(app::QueueChoiceAnswer{
          .ids = std::move(choice.ids), .queue = choice.names.front(), .start_now = false});
    return;
  }
  reset_window_state(k_queue_pick_name);
  states.open(k_queue_pick_name, QueuePickState{.choice = std::move(choice)});
}

void show_queue_pick(HostView, DialogWindows& windows, DialogStates& states) {
  QueuePickState* state = states.find<QueuePickState>(k_queue_pick_name);
  if (!state)
    return;
  const std::vector<std::string> names = state->choice.names;
  const DialogWindowSpec spec{.name = k_queue_pick_name,
                              .title = k_queue_pick_title,
                              .size = k_queue_pick_size,
                              .escape = EscapeKey::close,
                              .enter = EnterKey::default_button};
  const QueuePickAnswer answer = show_dialog_window(windows, spec, [state, &names](float, float x, float y) {
    return download_later_ui(*state, names, x, y);
  });
  if (answer.is_none())
    return;
  // The ids are copied before the close, and names is a copy too, so nothing below reads the
  // closed state.
  app::QueueChoiceAnswer chosen{.ids = state->choice.ids, .queue = std::nullopt, .start_now = false};
  states.close(k_queue_pick_name);
  // The list may be empty: index 0 with no names fails the check and leaves the queue unset, as
  // Cancel does.
  if (answer.kind != QueuePickAnswer::Kind::cancel && answer.queue_index < names.size()) {
    chosen.queue = names[answer.queue_index];
    chosen.start_now = answer.kind == QueuePickAnswer::Kind::ok_and_start;
  }
  states.answers().queue.push(std::move(chosen));
}

} // namespace tov::dialogs
