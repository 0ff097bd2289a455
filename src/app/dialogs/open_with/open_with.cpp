/*
 * Finds the programs for a downloaded file and starts the one picked. start_open_with stores a
 * state per download and sends a worker to look; the worker reports back only through the state's
 * result slot and then wakes the application. show_open_with polls that slot, draws no window
 * until a list has arrived, and turns the window's answer into a launch or a close. Lookup and
 * launch run on threads of their own with their own copies, so a state may be closed while they
 * still run.
 */
#include "app/dialogs/open_with/open_with.hpp"

#include <algorithm>

#include <imgui_internal.h>

#include <fmt/format.h>

#include "app/core/app/asks.hpp"
#include "app/core/desktop/launch.hpp"
#include "app/core/desktop/open_told.hpp"
#include "app/winui/button.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/text.hpp"
#include "base/log.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::dialogs {
namespace {

using winui::on_screen;
using winui::Rect;

constexpr float k_open_with_list_top = 34;
constexpr float k_margin = 11;

// No rows still give the height of one, 24; three give 64; from eight on it stays at 164.
float list_height(std::size_t rows) {
  return float(std::clamp<std::size_t>(rows, 1, k_open_with_rows)) * k_open_with_row + 4;
}

// The isolate keeps a name written in the other direction from reordering the sentence around it.
std::string shown_name(const std::filesystem::path& file) {
  return i18n::isolate_bidi(i18n::first_strong_isolate, file.filename().string());
}

std::string row_text(const platform::Program& program) {
  if (!program.is_default)
    return program.name;
  return i18n::format_named(i18n::tr("{program} (default)"), {{"program", program.name}});
}

// Asks the portal; without one, the desktop's programs for the file.
void look_up(std::filesystem::path file, app::ResultSlot<ProgramChoice> slot, std::function<void()> wake) {
  ProgramChoice choice;
  if (auto asked = platform::choose_program_for(file)) {
    choice.portal = true;
  } else {
    log::logger("tolvane::launch")
        ->info("open with: no portal chooser ({}); listing programs", asked.error());
    choice.programs = platform::programs_for(file);
  }
  // Stored before the wake, so that the frame it brings about finds the result.
  slot.store(std::move(choice));
  if (wake)
    wake();
}

// Starts the picked program on a thread of its own; a failure is told as
// Open's is.
void start_program(app::App& app, const platform::Program& program, const std::filesystem::path& file) {
  (void)launch::run_on_own_thread(
      "launch", [id = program.id, file, failed = app::tell_open_failure(app, file, app::OfferFolder::yes)] {
        // By now the caller may have closed the window's state, which is why id, file and failure
        // callback are captured by value.
        if (auto started = platform::open_with_program(id, file); !started) {
          log::logger("tolvane::launch")->warn("open with: {}: {}", id, started.error());
          failed(started.error());
        }
      });
}

} // namespace

std::string open_with_name(std::uint64_t id) {
  return fmt::format("open-with-{}", id);
}

// The 44 under the list are a gap of 12, buttons 21 high and a margin of 11, as open_with_ui
// places them. Three programs give 34 + 64 + 44 = 142.
ImVec2 open_with_size(std::size_t rows) {
  return {k_open_with_width, k_open_with_list_top + list_height(rows) + 44};
}

OpenWithAnswer open_with_ui(OpenWithState& state, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto mirror =
      winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + k_open_with_width);
  // Gives the reference below an empty list to bind to when the state has no programs.
  static const std::vector<platform::Program> k_none;
  const std::vector<platform::Program>& programs = state.programs ? *state.programs : k_none;
  const theme::Color ink = winui::colour(theme::Role::text);
  const std::string question = i18n::format_named(i18n::tr("Choose the program to open {file} with:"),
                                                  {{"file", shown_name(state.file)}});
  (void)winui::label_fit_tip(painter, x + k_margin, y + 22, question, ink, x + k_open_with_width - k_margin,
                             "open-with-question");
  state.list.selected = winui::selected_row(state.list, programs.size());
  // With at least one program listed there is always a selection, so Open and Enter work from the
  // first frame.
  if (!state.list.selected && !programs.empty())
    state.list.selected = 0;
  const float bottom = y + k_open_with_list_top + list_height(programs.size());
  // The list takes the keys from the start: the arrows pick, Enter opens.
  if (!std::exchange(state.focus_given, true))
    ImGui::SetFocusID(winui::child_id("row-list", "open-with-programs"), ImGui::GetCurrentWindow());
  const winui::RowListEvents events = winui::row_list(
      {x + k_margin, y + k_open_with_list_top, x + k_open_with_width - k_margin, bottom}, programs.size(),
      k_open_with_row, state.list, "open-with-programs", i18n::tr("Programs"),
      [&](const winui::RowPaint& row) {
        (void)winui::label_fit(painter, row.rect.left + 6, row.rect.top + 14, row_text(programs[row.row]),
                               row.ink, row.rect.right - 4);
      },
      [&](std::size_t row) { return row_text(programs[row]); });
  const float right = x + k_open_with_width - k_margin;
  // Laid out from the right edge: Cancel takes the last 73 points and Open ends 8 to its left.
  const Rect cancel_rect{right - 73, bottom + 12, right, bottom + 33};
  const Rect open_rect{right - 73 - 8 - 73, bottom + 12, right - 73 - 8, bottom + 33};
  const bool can_open = state.list.selected.has_value();
  const winui::Response open =
      winui::button(on_screen(open_rect), "Open",
                    can_open ? winui::ButtonKind::default_ : winui::ButtonKind::disabled, can_open);
  const winui::Response cancel =
      winui::button(on_screen(cancel_rect), "Cancel", winui::ButtonKind::normal, false);
  // Tested before Open, so Cancel wins if one frame brings both.
  if (cancel.clicked)
    return {OpenWithAnswer::Kind::cancel};
  if (can_open && (open.clicked || events.double_clicked || events.enter))
    return {OpenWithAnswer::Kind::open, *state.list.selected};
  return {};
}

void start_open_with(app::App& app, DialogStates& states, std::uint64_t id, std::filesystem::path file) {
  const std::string name = open_with_name(id);
  // One state per download: a second request leaves the running lookup or the open window alone.
  if (states.is_open(name))
    return;
  // The path is moved into the state, so the worker's copy must come from `state.file`, not from
  // the emptied parameter. If the thread does not start, the state is closed again, since nothing
  // would ever fill its slot.
  OpenWithState& state = states.open(name, OpenWithState{std::move(file), {}, std::nullopt, {}, false});
  if (!launch::run_on_own_thread("open-with", [file = state.file, slot = state.lookup, wake = app.wake] {
        look_up(file, slot, wake);
      }))
    states.close(name);
}

// True means the command was dealt with here, even when the download can no longer be found; false
// means it was another command or came without a download.
bool open_open_with(app::App& app, Openers& openers, const app::UiCommand& command) {
  if (!command.is<app::command::OpenWith>() || !openers.download)
    return false;
  if (const model::Item* item = app.find(*openers.download)) {
    // For a window already there, raising it is the whole effect, as start_open_with then returns
    // at once.
    if (openers.raise && openers.states.is_open(open_with_name(item->id)))
      openers.raise(open_with_name(item->id));
    start_open_with(app, openers.states, item->id, item->dest);
  }
  return true;
}

void show_open_with(app::App& app, DialogWindows& windows, DialogStates& states) {
  for (const std::string& name : states.names()) {
    OpenWithState* state = states.find<OpenWithState>(name);
    if (!state)
      continue;
    // Passed through until the slot yields a result; once `programs` is set, the slot is not read
    // again.
    if (!state->programs) {
      std::optional<ProgramChoice> found = state->lookup.take();
      if (!found)
        continue; // still looking: no window yet
      // Neither ending needs a window: the portal took the file, or there is nothing to list.
      // tell_open_failure returns a function, which is called here at once with the reason.
      if (found->portal || found->programs.empty()) {
        if (!found->portal)
          app::tell_open_failure(app, state->file, app::OfferFolder::yes)(
              std::string(i18n::tr("no program on this computer opens it")));
        states.close(name);
        continue;
      }
      // Reached once per lookup, before its window is first drawn.
      reset_window_state(name);
      state->programs = std::move(found->programs);
    }
    const DialogWindowSpec spec{.name = name,
                                .title = k_open_with_title,
                                .size = open_with_size(state->programs->size()),
                                .cascade = "open-with-",
                                .escape = EscapeKey::close,
                                .enter = EnterKey::default_button};
    const OpenWithAnswer answer = show_dialog_window(
        windows, spec, [state](float, float x, float y) { return open_with_ui(*state, x, y); });
    if (answer.is_none())
      continue;
    // Program and path are read from the state, so the launch has to come before the close.
    if (answer.kind == OpenWithAnswer::Kind::open && answer.program < state->programs->size())
      start_program(app, (*state->programs)[answer.program], state->file);
    states.close(name);
  }
}

} // namespace tov::dialogs
