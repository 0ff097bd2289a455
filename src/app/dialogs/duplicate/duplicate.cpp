/*
 * Asks what to do with an address whose download is already in the list, then carries out the
 * answer. Questions come from two places: a state opened by `ask_duplicate`, with a queue behind
 * it, and the app's asks, which get their turn only while no such state is open. Both share one
 * body and one window name, so the window's state is reset between questions. Answers to the first
 * kind are acted on here; those to the second go back through `app::answer_ask`.
 */
#include "app/dialogs/duplicate/duplicate.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/core/actions/remove.hpp"
#include "app/core/app/asks.hpp"
#include "app/dialogs/file_info/intake.hpp"
#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/fit_allowed.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/text.hpp"
#include "i18n/i18n.hpp"

namespace tov::dialogs {
namespace {

using winui::on_screen;

// By the setting's values: the first adds as the numbered name does.
constexpr std::array<std::string_view, 4> k_choices{
    "Show a dialog and ask what to do.",
    "Add the duplicate with a numbered file name",
    "Add the duplicate and overwrite the existing file",
    "If existing file is complete, show download complete dialog; otherwise resume it.",
};

// The name is copied now, so the question can still show it if the item leaves the list later. An
// id that is not found gives an empty name.
DuplicateQuestion question_for(const app::App& app, PendingAdd add, std::uint64_t existing_id) {
  const model::Item* item = app.find(existing_id);
  return {std::move(add), existing_id, item ? item->file_name : std::string()};
}

// The question offers the three answers; "ask" is the setting's alone.
constexpr std::size_t k_first_offered = 1;

// A radio button's label starts 16 points after its x and ends 5 before
// its limit.
float extra_width() {
  // Measures the translated choices, since a translation may be longer than the English. 14 is the
  // button's offset and 449 the limit at the designed width: a widest label of 430 needs 14 + 16 +
  // 430 + 5 = 465, so 16 more points, while one of 400 fits and gives 0.
  float widest = 0;
  for (std::size_t i = k_first_offered; i < k_choices.size(); ++i)
    widest = std::max(widest, winui::layout_text(winui::dialog_font(), i18n::tr(k_choices[i])));
  return std::max(0.0F, std::ceil(14 + 16 + widest + 5 - 449));
}

} // namespace

ImVec2 duplicate_size() {
  return {k_duplicate_size.x + extra_width(), k_duplicate_size.y};
}

DialogWindowSpec duplicate_window(bool by_itself) {
  return {.name = k_duplicate_name,
          .title = k_duplicate_title,
          .size = duplicate_size(),
          .on_top = true,
          .by_itself = by_itself,
          .escape = EscapeKey::close,
          .enter = EnterKey::default_button};
}

void ask_duplicate(app::App& app, DialogStates& states, PendingAdd add, std::uint64_t existing_id) {
  DuplicateQuestion question = question_for(app, std::move(add), existing_id);
  // One question is open at a time. Later ones join the back of its queue, and the choice already
  // made in the open one is untouched.
  if (DuplicateState* open = states.find<DuplicateState>(k_duplicate_name)) {
    open->waiting.push_back(std::move(question));
    return;
  }
  reset_window_state(k_duplicate_name);
  // Starts on choice 1, the numbered file name; the setting's 0 has no button here.
  states.open(k_duplicate_name, DuplicateState{std::move(question), 1, {}});
}

DuplicateAnswer duplicate_download_ui(std::string_view existing_name, std::uint8_t& choice, float x,
                                      float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const float dx = extra_width();
  // The axis spans the widened window, so the mirrored body still meets both edges. An axis
  // already in place mirrors the body too, whatever the language.
  const auto mirror =
      winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + k_duplicate_size.x + dx);
  const theme::Color ink = winui::colour(theme::Role::text);
  winui::caption(painter, x + 11, y + 21, i18n::tr("This address is already in the list of downloads:"), ink);
  // The name keeps its own direction inside a right-to-left window.
  const std::string name = "\u2068" + std::string(existing_name) + "\u2069";
  {
    const winui::CutsAt at(winui::CutPlace::file_name_field);
    (void)winui::label_fit_tip(painter, x + 11, y + 39, name, ink, x + 449 + dx, "duplicate-name");
  }
  constexpr std::size_t k_offered = k_choices.size() - k_first_offered;
  std::array<winui::Response, k_offered> group;
  constexpr std::array<float, k_offered> k_rows{52, 72, 92};
  // Rows count from 0 but choices from 1: row 0 sets choice 1, row 2 sets choice 3. The arrow keys
  // below need the same shift.
  for (std::size_t i = 0; i < k_offered; ++i) {
    const std::size_t value = k_first_offered + i;
    group[i] = winui::radio_button(x + 14, y + k_rows[i], choice == value, i18n::tr(k_choices[value]), true,
                                   1, x + 449 + dx);
    if (group[i].clicked)
      choice = static_cast<std::uint8_t>(value);
  }
  if (auto moved = winui::radio_group_arrows(group))
    choice = static_cast<std::uint8_t>(k_first_offered + *moved);
  const winui::Response ok = winui::button(on_screen({x + 295 + dx, y + 124, x + 368 + dx, y + 145}), "OK",
                                           winui::ButtonKind::default_, true);
  const winui::Response cancel = winui::button(on_screen({x + 376 + dx, y + 124, x + 449 + dx, y + 145}),
                                               "Cancel", winui::ButtonKind::normal, false);
  if (cancel.clicked)
    return {DuplicateAnswer::Kind::dismissed, choice};
  if (ok.clicked)
    return {DuplicateAnswer::Kind::ok, choice};
  // The choice shown goes with "no answer yet" too: a window closed now
  // answers with it.
  return {DuplicateAnswer::Kind::none, choice};
}

DuplicateAnswer duplicate_download_ui(DuplicateState& state, float x, float y) {
  return duplicate_download_ui(state.question.existing_name, state.choice, x, y);
}

namespace {

// The question of a request that skipped the new-download window, from the
// asks: the channel may answer it too.
void show_duplicate_ask(app::App& app, DialogWindows& windows) {
  app::Ask* ask = app::first_ask(app, app::AskKind::duplicate);
  if (!ask)
    return;
  const app::AskId id = ask->id;
  // The body changes the choice inside the ask itself, which carries it from frame to frame.
  auto& question = std::get<app::DuplicateAsk>(ask->data);
  // A request that skipped the new-download window came from outside.
  const DialogWindowSpec spec = duplicate_window(true);
  const DuplicateAnswer answer = show_dialog_window(windows, spec, [&](float, float x, float y) {
    return duplicate_download_ui(question.existing_name, question.choice, x, y);
  });
  if (answer.is_none())
    return;
  // Each question opens as a fresh window.
  reset_window_state(k_duplicate_name);
  (void)app::answer_ask(app, id,
                        {.reply = answer.kind == DuplicateAnswer::Kind::ok ? app::Reply::yes : app::Reply::no,
                         .duplicate_choice = answer.choice});
}

} // namespace

void show_duplicate(app::App& app, DialogWindows& windows, DialogStates& states) {
  DuplicateState* state = states.find<DuplicateState>(k_duplicate_name);
  if (!state) {
    show_duplicate_ask(app, windows);
    return;
  }
  // A question whose add holds a request came from outside; without one, the address was typed.
  const DialogWindowSpec spec = duplicate_window(state->question.add.request != nullptr);
  const DuplicateAnswer answer = show_dialog_window(
      windows, spec, [state](float, float x, float y) { return duplicate_download_ui(*state, x, y); });
  if (answer.is_none())
    return;
  // Question and queue are moved out before the close, because `state` points into what `close`
  // removes and must not be used after it.
  DuplicateQuestion question = std::move(state->question);
  std::deque<DuplicateQuestion> waiting = std::move(state->waiting);
  states.close(k_duplicate_name);
  // Dismissing drops this address only; the questions waiting behind it are still asked below.
  if (answer.kind == DuplicateAnswer::Kind::ok) {
    // Looked up afresh: the download may have gone while the question was open. Overwrite then has
    // nothing to remove and simply adds.
    const model::Item* existing = app.find(question.existing_id);
    // Choice 3 goes to the old download, and the new address is not added.
    if (answer.choice == 3) {
      show_existing_download(app, question.existing_id);
    } else {
      // Overwriting leaves a running download alone; the new one is added.
      if (answer.choice == 2 && existing && !existing->runtime.task)
        app::remove_download(app, question.existing_id, app::DeleteFiles::yes);
      pass_typed_address(app, states, std::move(question.add));
    }
  }
  if (!waiting.empty()) {
    DuplicateQuestion next = std::move(waiting.front());
    waiting.pop_front();
    // Opens the next question with the choice back at 1 and the name looked up again, as the last
    // answer may have changed the list.
    ask_duplicate(app, states, std::move(next.add), next.existing_id);
    // The new state starts with an empty queue, so the rest is handed over: from A, B, C waiting,
    // A is now asked and B, C wait in the same order.
    states.find<DuplicateState>(k_duplicate_name)->waiting = std::move(waiting);
  }
}

} // namespace tov::dialogs
