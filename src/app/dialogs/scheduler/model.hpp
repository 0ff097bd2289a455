#pragma once
// The scheduler window's working copy: the queues and their forms, the
// download limits, what was last applied, and the rules that turn the
// copy into actions on the application (apply, start, stop) and bring it
// up to date with the live queues while the window is open.
//
// Threads: the UI thread (any for the pure functions).

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/core/schedule/scheduler_answer.hpp"
#include "app/dialogs/scheduler/picker_rules.hpp"
#include "app/dialogs/scheduler/queue_form.hpp"
#include "app/model/item.hpp"
#include "app/model/queue.hpp"
#include "app/settings/settings.hpp"
#include "app/winui/row_list.hpp"

namespace tov::scheduler {

inline constexpr std::string_view k_scheduler_name = "scheduler";

enum class SchedulerTab : std::uint8_t { schedule, files };

// The "Files in the queue" list: its selection is a row among the shown
// rows (the ids that name a download).
using FileListState = winui::RowListState;

struct DeleteConfirmation {
  std::string message;
  std::size_t index = 0;
};

struct SchedulerState {
  std::vector<model::Queue> queues;
  std::vector<QueueForm> forms;
  std::string limit_mb_text;
  std::string limit_hours_text;
  bool limits_on = false;
  bool limits_warn = false;
  SchedulerChanges snapshot;
  // Per queue name, the application's ids as last seen.
  std::map<std::string, std::vector<std::uint64_t>, std::less<>> last_seen;
  std::size_t selected_row = 0; // the queues, then "Download limits"
  // The tree's scroll place, wheel and typing.
  winui::RowListState tree;
  SchedulerTab tab = SchedulerTab::schedule;
  FileListState files;
  std::optional<std::string> new_queue_prompt;
  bool prompt_focus_given = false;
  std::optional<DeleteConfirmation> delete_confirmation;
  // The date and time fields' keyboard, shared among them.
  PickerFocus picker_focus;
  // Set when another queue was chosen from outside the window: its next
  // frame closes the calendar, which belonged to the queue shown before.
  bool close_pickers = false;
  // Set by "..." of "Open the following file when done": the host starts
  // the file picker.
  bool pick_open_file = false;

  static SchedulerState from_app(std::span<const model::Queue> queues, const settings::Settings& settings,
                                 model::CalendarDate today);
  bool queue_selected() const { return selected_row < queues.size(); }
  // Opens the new-queue prompt with the next default name.
  void begin_new_queue();
  // Selects a queue row (clamped) at a tab, as the queue commands do.
  void select_queue(std::size_t index, SchedulerTab at);
};

SchedulerChanges collect_changes(const SchedulerState& state);
// Appends Apply when the copy differs from what was applied last.
void apply_changes(SchedulerState& state, std::vector<SchedulerAction>& actions);

// Brings the working ids in line with the application's queues: what was
// added or removed there since last seen is merged in, the snapshot too,
// so that a change made elsewhere does not by itself enable Apply.
void follow_live_queues(SchedulerState& state, std::span<const model::Queue> live);

// The prompt's answer: a trimmed name that is empty or taken (letter case
// ignored) keeps the prompt open with it; otherwise the queue is added to
// the copy and selected. Whether it was added.
bool confirm_new_queue(SchedulerState& state, std::string_view typed, model::CalendarDate today);

// The delete confirmation: "Delete the queue ...?"; only for rows from 2 on.
bool can_delete(const SchedulerState& state);
void ask_delete(SchedulerState& state);
void confirm_delete(SchedulerState& state);

// The Files page's rows: the positions in `items` of ids that name a
// download of `downloads`.
std::vector<std::size_t> shown_rows(std::span<const std::uint64_t> items,
                                    std::span<const model::Item> downloads);

enum class FilesAction : std::uint8_t { move_down, move_up, remove };
// Whether the action can be taken on the selection: a selection past the
// rows (downloads vanished) counts as none.
bool files_action_enabled(FilesAction action, std::optional<std::size_t> selection, std::size_t rows);
// Carries the action out on the queue's ids and moves the selection.
void files_action(FilesAction action, std::vector<std::uint64_t>& items, std::span<const std::size_t> rows,
                  std::optional<std::size_t>& selection);

// "Download no more than ..." texts read as numbers.
std::uint32_t limit_value(std::string_view text, std::uint32_t otherwise);

// The download limits' sentence as its two lines: split at the first line
// feed; a translation with more lines has them joined onto the second, so
// that the page keeps its two rows.
std::array<std::string, 2> limit_lines(std::string_view sentence);

} // namespace tov::scheduler
