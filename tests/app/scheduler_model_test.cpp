// The scheduler window's working copy: what it hands back, how it follows
// the live queues while open, the new-queue and delete answers, and the
// Files page's moves on a queue whose downloads vanished meanwhile.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/dialogs/scheduler/model.hpp"
#include "app/dialogs/scheduler/schedule_rules.hpp"
#include "i18n/regional.hpp"

namespace tov::scheduler {
namespace {

// Each state in these tests is built for this fixed day, so no result depends on the date of the
// run.
const model::CalendarDate k_schedule_today{2026, 12, 17};

// The tests address these queues by row: 0 and 1 carry the two built-in names, 2 is an added one.
// Row 1 stays empty, and the id lists are short enough to follow a merge by hand.
std::vector<model::Queue> three_queues() {
  std::vector<model::Queue> queues{model::queue_new(std::string(model::k_main_queue_name), false),
                                   model::queue_new(std::string(model::k_sync_queue_name), true),
                                   model::queue_new("Night", false)};
  queues[0].items = {1, 2, 3};
  queues[2].items = {7};
  return queues;
}

model::Item download(std::uint64_t id) {
  model::Item item;
  item.id = id;
  item.file_name = "f" + std::to_string(id);
  return item;
}

// An apply is handed back only when the working copy differs from the snapshot it was opened with,
// and then as a single action that carries the whole set of changes. Each case edits one thing and
// reads it back out of that action.
TEST(SchedulerCopy, OnlyChangesHandBackAnApply) {
  settings::Settings settings;
  auto state = SchedulerState::from_app(three_queues(), settings, k_schedule_today);
  std::vector<SchedulerAction> actions;
  apply_changes(state, actions);
  EXPECT_TRUE(actions.empty()) << "opened and closed at once";

  struct Case {
    const char* name;
    void (*edit)(SchedulerState&);
    void (*check)(const SchedulerChanges&);
  };
  const Case cases[] = {
      {"a start time", [](SchedulerState& s) { s.forms[2].start_at_on = true; },
       [](const SchedulerChanges& c) {
         // The edit only flips the switch; 23:00:00 is the time the form already held for a queue
         // without a start time.
         EXPECT_EQ(c.queues[2].schedule.start_at, (model::TimeOfDay{23, 0, 0}));
       }},
      {"limits empty and zero",
       [](SchedulerState& s) { s.limits_on = true, s.limit_mb_text = "", s.limit_hours_text = "000"; },
       [](const SchedulerChanges& c) {
         // The empty size comes back as 200 and "000" hours as 1, so neither text is handed back
         // as a zero limit.
         EXPECT_TRUE(c.limits_on);
         EXPECT_EQ(c.limits_mb, 200u);
         EXPECT_EQ(c.limits_hours, 1u);
       }},
      {"a reordered queue",
       [](SchedulerState& s) {
         // The same three ids in another order still count as a change.
         s.queues[0].items = {3, 1, 2};
       },
       [](const SchedulerChanges& c) {
         EXPECT_EQ(c.queues[0].items, (std::vector<std::uint64_t>{3, 1, 2}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy per case keeps one edit from showing up in the next case's action.
    auto edited = SchedulerState::from_app(three_queues(), settings, k_schedule_today);
    c.edit(edited);
    std::vector<SchedulerAction> out;
    apply_changes(edited, out);
    ASSERT_EQ(out.size(), 1u);
    c.check(std::get<ApplyAction>(out[0]).changes);
    // Emptied so that the second call is counted alone: nothing was edited since the first, so it
    // must add nothing.
    out.clear();
    apply_changes(edited, out);
    EXPECT_TRUE(out.empty()) << "applied once";
  }
}

TEST(SchedulerCopy, ChangesMadeElsewhereAreMergedWithoutEnablingApply) {
  settings::Settings settings;
  auto live = three_queues();
  auto state = SchedulerState::from_app(live, settings, k_schedule_today);
  state.queues[0].items = {3, 1, 2}; // reordered in the window
  live[0].items = {1, 3, 4};         // 2 removed and 4 added elsewhere
  live[2].items = {7, 8};
  // The window holds {3, 1, 2} while the live queue went from {1, 2, 3} to {1, 3, 4}. So 2 is
  // dropped, 4 goes to the end, and 3 stays ahead of 1 because the window's order wins. Row 2 was
  // not edited here and simply gains 8.
  follow_live_queues(state, live);
  EXPECT_EQ(state.queues[0].items, (std::vector<std::uint64_t>{3, 1, 4}));
  EXPECT_EQ(state.queues[2].items, (std::vector<std::uint64_t>{7, 8}));
  // Only the reordering is the window's own change.
  state.queues[0].items = {1, 3, 4};
  // This holds only if the snapshot followed the live lists as well. Compared with the old {1, 2,
  // 3}, the loss of 2 and the arrival of 4 would pass for edits made in the window.
  EXPECT_EQ(collect_changes(state), state.snapshot);
}

TEST(SchedulerCopy, NewQueuesAreNamedFreshAndOnlyAddedQueuesAreDeleted) {
  settings::Settings settings;
  auto state = SchedulerState::from_app(three_queues(), settings, k_schedule_today);
  state.begin_new_queue();
  EXPECT_EQ(state.new_queue_prompt, "Queue # 4");
  // The blanks are trimmed and case is ignored, so this collides with "Night". A refused name
  // keeps the prompt open for another try.
  EXPECT_FALSE(confirm_new_queue(state, "  night ", k_schedule_today));
  EXPECT_EQ(state.new_queue_prompt, "night") << "a taken name comes back trimmed";
  EXPECT_FALSE(confirm_new_queue(state, "   ", k_schedule_today));
  // An empty prompt is still an open one: the optional holds "" here and loses its value only once
  // a name is accepted.
  EXPECT_EQ(state.new_queue_prompt, "");
  EXPECT_TRUE(confirm_new_queue(state, "  Morning ", k_schedule_today));
  EXPECT_FALSE(state.new_queue_prompt);
  ASSERT_EQ(state.queues.size(), 4u);
  EXPECT_EQ(state.queues[3].name, "Morning");
  EXPECT_EQ(state.selected_row, 3u);

  // Rows 0 and 1 are the built-in queues. Row 4 is one past the end, since four queues exist by
  // now.
  for (std::size_t row : {0u, 1u, 4u}) {
    state.selected_row = row;
    EXPECT_FALSE(can_delete(state)) << row;
  }
  state.selected_row = 2;
  // Asking only fills in the confirmation, whose message names the queue; the queue itself goes in
  // `confirm_delete`.
  ask_delete(state);
  ASSERT_TRUE(state.delete_confirmation);
  EXPECT_NE(state.delete_confirmation->message.find("Night"), std::string::npos);
  confirm_delete(state);
  EXPECT_EQ(state.queues.size(), 3u);
  // Forms are matched to queues by row, so both lists must shrink together. Otherwise "Morning",
  // now in row 2, would be edited through the deleted queue's form.
  EXPECT_EQ(state.forms.size(), 3u);
  EXPECT_EQ(state.selected_row, 1u);
}

// The limits' sentence keeps two rows however a translation breaks it.
TEST(SchedulerLimits, TheSentenceIsTwoLinesAndLaterLinesJoinTheSecond) {
  // The first line break splits the sentence and the placeholders stay in place. In the third case
  // the break and blank before "hours" become one space and the final break adds none. A sentence
  // without a break leaves the second line empty, a leading break the first.
  struct Case {
    const char* sentence;
    const char* first;
    const char* second;
  } cases[] = {
      {"Download no more than {mb} MBytes\nevery {hours} hours", "Download no more than {mb} MBytes",
       "every {hours} hours"},
      {"{mb} MB at most in one line", "{mb} MB at most in one line", ""},
      {"at most {mb} MB\nevery {hours}\n hours\n", "at most {mb} MB", "every {hours} hours"},
      {"\n{hours} hours", "", "{hours} hours"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentence);
    const auto lines = limit_lines(c.sentence);
    EXPECT_EQ(lines[0], c.first);
    EXPECT_EQ(lines[1], c.second);
  }
}

TEST(SchedulerFiles, MovesSwapShownNeighboursAndActOnlyOnRowsThatExist) {
  // A, X, B where X names no download: the list shows A and B.
  const std::vector<model::Item> downloads{download(1), download(3)};
  // `selection` counts shown rows, while `items` holds the queue's ids including the hidden one.
  // The selection after an action is part of the result: it follows a moved row, is cleared by a
  // removal, and is left alone when it points past the rows.
  struct Case {
    const char* name;
    FilesAction action;
    std::optional<std::size_t> selection;
    std::vector<std::uint64_t> items;
    std::optional<std::size_t> selection_after;
  };
  const Case cases[] = {
      {"up over a missing id", FilesAction::move_up, 1, {3, 2, 1}, 0},
      {"down", FilesAction::move_down, 0, {3, 2, 1}, 1},
      {"down on the last row", FilesAction::move_down, 1, {1, 2, 3}, 1},
      {"up on the first row", FilesAction::move_up, 0, {1, 2, 3}, 0},
      {"remove", FilesAction::remove, 1, {1, 2}, std::nullopt},
      {"nothing selected", FilesAction::remove, std::nullopt, {1, 2, 3}, std::nullopt},
      // The selection was row 2 of a longer list before downloads vanished.
      {"remove past the rows", FilesAction::remove, 2, {1, 2, 3}, 2},
      {"up past the rows", FilesAction::move_up, 2, {1, 2, 3}, 2},
      {"down past the rows", FilesAction::move_down, 5, {1, 2, 3}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint64_t> items{1, 2, 3};
    const auto rows = shown_rows(items, downloads);
    // Each shown row gives its index in `items`. For "up over a missing id", row 1 is index 2 and
    // row 0 is index 0, so 1 and 3 trade places and the hidden 2 keeps its own.
    ASSERT_EQ(rows, (std::vector<std::size_t>{0, 2}));
    // Copied because `files_action` changes the selection in place and the cases are const.
    auto selection = c.selection;
    files_action(c.action, items, rows, selection);
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(selection, c.selection_after);
  }
}

// The day grid moves right for a long "Daily", at most as far as the
// translated "Saturday" leaves room; the turn-off box is at least 119
// points wide, wider for a wide item as far as its label leaves room.
TEST(SchedulePageLayout, TheDayGridAndTheTurnOffBoxFollowTheTranslatedLabels) {
  struct Shift {
    float daily, saturday, shift;
  };
  // "Daily" at 70 shifts the grid by 17. At 90 it wants 37, as the case with "Saturday" at 20
  // shows, but a "Saturday" of 45 leaves only 31. A very wide "Saturday" never turns the shift
  // negative.
  for (const Shift c :
       {Shift{27, 45, 0}, Shift{70, 45, 17}, Shift{90, 45, 31}, Shift{90, 20, 37}, Shift{27, 90, 0}}) {
    SCOPED_TRACE(c.daily);
    EXPECT_EQ(day_grid_shift(c.daily, c.saturday), c.shift);
  }
  struct Left {
    float label, widest, left;
  };
  // A smaller left edge means a wider box. An item of 130 moves the edge from 508 to 473, but a
  // label of 250 stops it at 502. Even a label of 330 does not push it right of 508, which would
  // make the box narrower than its minimum.
  for (const Left c : {Left{140, 48, 508}, Left{200, 48, 508}, Left{100, 48, 508}, Left{140, 130, 473},
                       Left{250, 130, 502}, Left{330, 48, 508}}) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(turn_off_left(c.label, c.widest), c.left);
  }
}

// What the wake box says when hovered and which link follows the note.
TEST(SchedulePageWake, TheHoverTextAndTheLinkFollowTheComputersSupport) {
  using wake::WakeSupport;
  const std::string_view woken =
      "The computer is woken a minute before the start time and kept awake while the queue runs. "
      "Kestrun Download Manager has to be running (it can wait in the notification area).";
  const std::string_view tick = "Tick \"Start download at\" first: the computer is woken for the start time";
  struct Case {
    WakeSupport support;
    bool start_at_on;
    std::string_view hover;
    std::string_view link_waking;
    std::string_view link_idle;
  };
  // A computer that cannot be woken as it stands is reported before a missing start time:
  // `no_alarm` has no start time here and still gets its own text. The administrator cases offer
  // their link with waking on or off, while "Change" appears only with waking on.
  const Case cases[] = {
      {WakeSupport::allowed, true, woken, "", ""},
      {WakeSupport::allowed, false, tick, "", ""},
      {WakeSupport::timers_off, true, woken, "Change", ""},
      {WakeSupport::off_on_battery, false, tick, "Change", ""},
      {WakeSupport::plugged_in_only, true, woken, "Change", ""},
      {WakeSupport::needs_admin, true, "Only an administrator can allow this", "How to allow it",
       "How to allow it"},
      {WakeSupport::no_alarm, false, "This computer has no wake alarm that programs can set", "", ""},
      {WakeSupport::mac_admin, true, "On macOS, only an administrator can schedule a wake", "How to allow it",
       "How to allow it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.support));
    EXPECT_EQ(wake_box_hover(c.support, c.start_at_on), c.hover);
    EXPECT_EQ(wake_link(c.support, true), c.link_waking);
    EXPECT_EQ(wake_link(c.support, false), c.link_idle);
  }
}

} // namespace
} // namespace tov::scheduler

namespace tov::scheduler {
namespace {

// The note says when the computer wakes as the Regional page writes dates
// and times (each value is isolated only where the text runs right to
// left).
TEST(SchedulePageWake, TheWakeNoteWritesTheRegionalDateAndClock) {
  using regional::DateOrder;
  struct Case {
    DateOrder order;
    bool clock24;
    std::uint32_t seconds;
    std::string_view date;
    std::string_view time;
  };
  // The times are seconds since midnight. For example 5 * 60 + 9 is 309, nine seconds past 00:05,
  // and the 12-hour clock writes hour 0 as 12 AM.
  const Case cases[] = {
      {DateOrder::day_month_year, true, 22 * 3600 + 59 * 60, "30/12/2026", "22:59:00"},
      {DateOrder::month_day_year, false, 22 * 3600 + 59 * 60, "12/30/2026", "10:59:00 PM"},
      {DateOrder::year_month_day, false, 5 * 60 + 9, "2026-12-30", "12:05:09 AM"},
      {DateOrder::year_month_day, true, 7 * 3600 + 5, "2026-12-30", "07:00:05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    // The format belongs to the process, not to the call, so it has to be set before `wake_note`
    // reads it.
    regional::set_format({.custom = true, .clock24 = c.clock24, .order = c.order, .week_start = 1});
    EXPECT_EQ(wake_note({2026, 12, 30}, c.seconds),
              fmt::format("The computer will be woken on {} at {}", c.date, c.time));
  }
  regional::set_format({}); // later tests in this process follow the system again
}

} // namespace
} // namespace tov::scheduler
