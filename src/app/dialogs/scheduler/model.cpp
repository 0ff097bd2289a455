/*
 * Holds the scheduler window's logic without its drawing: it turns the live queues and settings
 * into editable state, collects the edits and emits them as an action when they differ from the
 * last snapshot. Queues and forms are parallel lists, so an entry is added to or removed from both
 * together. While the window is open, changes to the live queues are merged into the window's
 * copies, with the items last seen as the common base.
 */
#include "app/dialogs/scheduler/model.hpp"

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "base/text_case.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::scheduler {
namespace {

// The base comes first in the merge, then the window's list, then the live one. The result
// replaces the window's list.
void merge_into(std::vector<std::uint64_t>& mine, const std::vector<std::uint64_t>& base,
                const std::vector<std::uint64_t>& theirs) {
  mine = merge_items(base, mine, theirs);
}

} // namespace

// Reads a whole number with an optional plus sign. "+12" gives 12 and "0" is raised to 1; an empty
// text, "5h" or a number too large for 32 bits gives the fallback.
std::uint32_t limit_value(std::string_view text, std::uint32_t otherwise) {
  if (text.starts_with('+'))
    text.remove_prefix(1);
  std::uint32_t value = 0;
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
    return otherwise;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size())
    return otherwise;
  return std::max<std::uint32_t>(value, 1);
}

// Splits at the first line break and drops later ones: "a\nb\nc" becomes "a" and "bc". Without a
// break the second line is empty.
std::array<std::string, 2> limit_lines(std::string_view sentence) {
  const std::size_t split = sentence.find('\n');
  std::array<std::string, 2> lines{std::string(sentence.substr(0, split)), {}};
  if (split != std::string_view::npos)
    for (char c : sentence.substr(split + 1))
      if (c != '\n')
        lines[1] += c;
  return lines;
}

SchedulerState SchedulerState::from_app(std::span<const model::Queue> queues,
                                        const settings::Settings& settings, model::CalendarDate today) {
  SchedulerState state;
  for (const auto& queue : queues) {
    model::Queue copy = queue;
    // A pending start is not carried into the window's copy, so it does not come back with the
    // applied changes.
    copy.start_pending = false;
    state.forms.push_back(QueueForm::from_queue(copy, today));
    state.last_seen[copy.name] = copy.items;
    state.queues.push_back(std::move(copy));
  }
  state.limit_mb_text = std::to_string(settings.limits_mb);
  state.limit_hours_text = std::to_string(settings.limits_hours);
  state.limits_on = settings.limits_on;
  state.limits_warn = settings.limits_warn;
  // Taken last, from the finished state and through the same reading as later comparisons. A
  // stored limit of 0 reads as 1 both here and there, so opening the window alone is no change.
  state.snapshot = collect_changes(state);
  return state;
}

// Opens the prompt with a default name numbered one past the queue count, so 3 when there are two
// queues.
void SchedulerState::begin_new_queue() {
  new_queue_prompt = default_queue_name(static_cast<std::uint32_t>(queues.size() + 1));
  prompt_focus_given = false;
  files.selected.reset();
}

// An index past the end selects the last queue, and an empty list gives 0. The files page starts
// afresh, since its selection belonged to the queue shown before.
void SchedulerState::select_queue(std::size_t index, SchedulerTab at) {
  selected_row = queues.empty() ? 0 : std::min(index, queues.size() - 1);
  tab = at;
  files = {};
}

// Builds the result on a copy of the queues, so the state stays untouched and this can be called
// just to compare. Unreadable limits become 200 and 5.
SchedulerChanges collect_changes(const SchedulerState& state) {
  SchedulerChanges changes;
  changes.queues = state.queues;
  for (std::size_t i = 0; i < state.forms.size() && i < changes.queues.size(); ++i)
    state.forms[i].write_into(changes.queues[i]);
  changes.limits_mb = limit_value(state.limit_mb_text, 200);
  changes.limits_hours = limit_value(state.limit_hours_text, 5);
  changes.limits_on = state.limits_on;
  changes.limits_warn = state.limits_warn;
  return changes;
}

void apply_changes(SchedulerState& state, std::vector<SchedulerAction>& actions) {
  SchedulerChanges changes = collect_changes(state);
  if (changes == state.snapshot)
    return;
  // The snapshot is stored before the changes are moved into the action. Calling again without new
  // edits then emits nothing.
  state.snapshot = changes;
  actions.push_back(ApplyAction{std::move(changes)});
}

void follow_live_queues(SchedulerState& state, std::span<const model::Queue> live) {
  for (std::size_t index = 0; index < state.queues.size(); ++index) {
    auto& queue = state.queues[index];
    auto theirs = std::ranges::find(live, queue.name, &model::Queue::name);
    if (theirs == live.end())
      continue;
    // A queue not seen before gets its live items as the base, so it passes the next check as
    // unchanged and merging starts with its next change.
    auto [seen, fresh] = state.last_seen.try_emplace(queue.name, theirs->items);
    if (seen->second == theirs->items)
      continue;
    const std::vector<std::uint64_t> base = seen->second;
    merge_into(queue.items, base, theirs->items);
    // The snapshot takes the same merge, so a change that came from outside is not later taken for
    // the user's edit. The name is compared because deletions shift the positions.
    if (index < state.snapshot.queues.size() && state.snapshot.queues[index].name == queue.name)
      merge_into(state.snapshot.queues[index].items, base, theirs->items);
    seen->second = theirs->items;
  }
}

// Refuses an empty or taken name and leaves the trimmed text in the prompt, which stays open.
// Names are compared without regard to ASCII case, with the stored name and with its translation,
// since the user sees the latter.
bool confirm_new_queue(SchedulerState& state, std::string_view typed, model::CalendarDate today) {
  std::string name(text::trim(typed));
  const std::string wanted = text::ascii_lower(name);
  const bool taken = std::ranges::any_of(state.queues, [&](const model::Queue& queue) {
    return text::ascii_lower(queue.name) == wanted || text::ascii_lower(i18n::tr(queue.name)) == wanted;
  });
  if (name.empty() || taken) {
    state.new_queue_prompt = name;
    return false;
  }
  state.new_queue_prompt.reset();
  model::Queue queue = model::queue_new(std::move(name), false);
  // The form is made first, because the queue is moved away on the next line.
  state.forms.push_back(QueueForm::from_queue(queue, today));
  state.queues.push_back(std::move(queue));
  state.selected_row = state.queues.size() - 1;
  state.tab = SchedulerTab::schedule;
  return true;
}

// The first two queues cannot be deleted, whatever they are called.
bool can_delete(const SchedulerState& state) {
  return state.queue_selected() && state.selected_row >= 2;
}

// Stores the question together with the row it was asked about, so a later change of selection
// does not redirect the answer.
void ask_delete(SchedulerState& state) {
  if (!can_delete(state))
    return;
  const std::string name =
      i18n::isolate_bidi(i18n::first_strong_isolate, i18n::tr(state.queues[state.selected_row].name));
  state.delete_confirmation = DeleteConfirmation{
      i18n::format_named(i18n::tr("Delete the queue \"{queue}\"? Its downloads stay in the list."),
                         {{"queue", name}}),
      state.selected_row};
}

void confirm_delete(SchedulerState& state) {
  if (!state.delete_confirmation)
    return;
  const std::size_t index = state.delete_confirmation->index;
  state.delete_confirmation.reset();
  // Checked again, because the list may have changed while the question was open. The lower bound
  // also makes the row selected below at least 1.
  if (index >= state.queues.size() || index < 2)
    return;
  state.queues.erase(state.queues.begin() + static_cast<std::ptrdiff_t>(index));
  state.forms.erase(state.forms.begin() + static_cast<std::ptrdiff_t>(index));
  state.selected_row = index - 1;
  state.files.selected.reset();
}

// Returns positions in the queue's list, not ids, and leaves out ids without a download. Items 7,
// 9, 4 with only 7 and 4 known give 0 and 2.
std::vector<std::size_t> shown_rows(std::span<const std::uint64_t> items,
                                    std::span<const model::Item> downloads) {
  std::unordered_set<std::uint64_t> known;
  known.reserve(downloads.size());
  for (const auto& item : downloads)
    known.insert(item.id);
  std::vector<std::size_t> rows;
  for (std::size_t at = 0; at < items.size(); ++at)
    if (known.contains(items[at]))
      rows.push_back(at);
  return rows;
}

// The selection counts shown rows. With 3 rows and the last one selected, moving down is off while
// moving up and removing are on.
bool files_action_enabled(FilesAction action, std::optional<std::size_t> selection, std::size_t rows) {
  if (!selection || *selection >= rows)
    return false;
  switch (action) {
  case FilesAction::move_down:
    return *selection + 1 < rows;
  case FilesAction::move_up:
    return *selection > 0;
  case FilesAction::remove:
    return true;
  }
  return false;
}

// Swaps with the neighbouring shown row and leaves hidden items in place: items 7, 9, 4 with rows
// 0 and 2, moved down from the first, become 4, 9, 7. The selection follows the moved item.
void files_action(FilesAction action, std::vector<std::uint64_t>& items, std::span<const std::size_t> rows,
                  std::optional<std::size_t>& selection) {
  if (!files_action_enabled(action, selection, rows.size()))
    return;
  const std::size_t row = *selection;
  switch (action) {
  case FilesAction::move_down:
    std::swap(items[rows[row]], items[rows[row + 1]]);
    selection = row + 1;
    break;
  case FilesAction::move_up:
    std::swap(items[rows[row]], items[rows[row - 1]]);
    selection = row - 1;
    break;
  case FilesAction::remove:
    // The later positions in the rows are out of date after this, so they must be worked out again
    // before the next action.
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(rows[row]));
    selection.reset();
    break;
  }
}

} // namespace tov::scheduler
