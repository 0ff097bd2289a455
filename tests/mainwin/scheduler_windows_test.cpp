// The scheduler window on a private X server: opened by the queue
// commands at a queue's page, driven with clicks and keys as a user drives
// it, its answers seen in the application's queues and settings; the
// window, its pages and the new-queue prompt are pictured in the classic
// and the design-system looks, light and dark, the pictures kept as test
// output.
#include "mainwin/dialog_driver.hpp"

#include <chrono>
#include <thread>

#include "app/app_support.hpp"
#include "app/core/actions/queue_ops.hpp"
#include "app/core/help/help_pages.hpp"
#include "app/dialogs/scheduler/pickers.hpp"
#include "app/dialogs/scheduler/scheduler.hpp"
#include "app/host/fonts.hpp"
#include "app/winui/text.hpp"
#include "app/worker_support.hpp"
#include "base/runtime.hpp"
#include "engine/download/engine_context.hpp"
#include "i18n/regional.hpp"

namespace tov::app {
namespace {

using dialogs::k_scheduler_prompt_name;
using scheduler::k_scheduler_name;

class SchedulerWindows : public tov::test::DialogDriver {
protected:
  void SetUp() override {
    tov::test::DialogDriver::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    start({k_scheduler_name, k_scheduler_prompt_name, dialogs::k_scheduler_delete_name});
    for (std::uint64_t id = 1; id <= 3; ++id) {
      app_->items.push_back(test::plain_item(id));
      app_->items.back().size = id * 1'048'576;
    }
    app_->items[1].file_name = "holiday photos.zip";
    app_->queues[0].items = {1, 2, 3};
    auto night = model::queue_new("Night", false);
    night.schedule.start_at = model::TimeOfDay{1, 30, 0};
    night.schedule.stop_at = model::TimeOfDay{6, 0, 0};
    night.schedule.turn_off = model::PowerAction::sleep;
    app_->queues.push_back(std::move(night));
  }
  scheduler::SchedulerState* state() {
    return windows_->dialog_states.find<scheduler::SchedulerState>(k_scheduler_name);
  }
  // Where a control after a translated label goes, as the Schedule page
  // lays it out.
  static float after_label(std::string_view english, float after, float least, float most) {
    return std::clamp(std::ceil(winui::layout_text(winui::dialog_font(), english)) + after, least, most);
  }
  winui::Rect date_field() {
    const float x = after_label("Once at", 257, 337, 439);
    return scheduler::date_field_rect({x, 141, x + 188, 165},
                                      state()->forms[state()->selected_row].once_date);
  }
  // The body's point of a bottom button in the current look.
  float button_row() const { return theme::is_oressa() ? 494 : 482; }
};

// One look a case.
class SchedulerWindowsInLook : public SchedulerWindows,
                               public testing::WithParamInterface<tov::test::DialogDriver::Look> {};

INSTANTIATE_TEST_SUITE_P(Looks, SchedulerWindowsInLook, testing::ValuesIn(tov::test::DialogDriver::k_looks),
                         tov::test::DialogDriver::look_case_name);

TEST_P(SchedulerWindowsInLook, EachPage) {
  const Look& look = GetParam();
  install(look);
  open(command::ScheduleQueue{2}, k_scheduler_name);
  ASSERT_TRUE(state());
  EXPECT_EQ(state()->selected_row, 2u);
  keep(k_scheduler_name, fmt::format("scheduler_schedule_{}", look.name));
  // The command is carried out by the next frame's window requests.
  run_command(*app_, command::EditQueue{0});
  EXPECT_TRUE(steps_until([&] { return state()->tab == scheduler::SchedulerTab::files; }));
  keep(k_scheduler_name, fmt::format("scheduler_files_{}", look.name));
  // The "Download limits" row, last in the tree.
  click(k_scheduler_name, 60, theme::is_oressa() ? 46 + 3 * 30 + 15 : 46 + 3 * 16 + 8);
  EXPECT_FALSE(state()->queue_selected());
  keep(k_scheduler_name, fmt::format("scheduler_limits_{}", look.name));
  click(k_scheduler_name, 57, button_row()); // New queue
  shown(k_scheduler_prompt_name);
  keep(k_scheduler_prompt_name, fmt::format("scheduler_new_queue_{}", look.name));
  keys("Escape");
  EXPECT_TRUE(closed(k_scheduler_prompt_name));
  EXPECT_TRUE(window(k_scheduler_name)) << "the window stays";
  glfwFocusWindow(window(k_scheduler_name)->glfw());
  keys("Escape");
  EXPECT_TRUE(closed(k_scheduler_name));
  // Nothing was changed: nothing was applied.
  EXPECT_EQ(app_->queues.size(), 3u);
  EXPECT_EQ(app_->queues[0].items, (std::vector<std::uint64_t>{1, 2, 3}));
}

TEST_F(SchedulerWindows, ANewQueueIsAppliedAndStartNowStartsTheEditedQueue) {
  install(k_looks[0]);
  open(command::Scheduler{}, k_scheduler_name);
  click(k_scheduler_name, 57, button_row()); // New queue
  shown(k_scheduler_prompt_name);
  EXPECT_EQ(state()->new_queue_prompt, "Queue # 4");
  keys("ctrl+a");
  type("Morning");
  keys("Return");
  EXPECT_TRUE(closed(k_scheduler_prompt_name));
  ASSERT_EQ(state()->queues.size(), 4u);
  EXPECT_EQ(state()->selected_row, 3u);
  EXPECT_EQ(app_->queues.size(), 3u) << "the application sees it only when applied";
  // Its first download, added from the main window meanwhile, shows up.
  auto& morning_form = state()->forms[3];
  morning_form.stop_at_on = true;
  glfwFocusWindow(window(k_scheduler_name)->glfw());
  click(k_scheduler_name, 252, button_row()); // Start now
  ASSERT_EQ(app_->queues.size(), 4u);
  EXPECT_EQ(app_->queues[3].name, "Morning");
  EXPECT_EQ(app_->queues[3].schedule.stop_at, (model::TimeOfDay{7, 30, 0}));
  EXPECT_FALSE(app_->queue_running(3)) << "an empty queue ends at once";
  // Deleting the new queue and closing applies the deletion.
  click(k_scheduler_name, 138, button_row()); // Delete
  shown(dialogs::k_scheduler_delete_name);
  keep(dialogs::k_scheduler_delete_name, "scheduler_delete_classic_light");
  keys("Return");
  EXPECT_TRUE(closed(dialogs::k_scheduler_delete_name));
  glfwFocusWindow(window(k_scheduler_name)->glfw());
  keys("Escape");
  EXPECT_TRUE(closed(k_scheduler_name));
  EXPECT_EQ(app_->queues.size(), 3u);
}

// With an engine, for the downloads the queues start.
class SchedulerWindowsDownloading : public SchedulerWindows {
protected:
  void SetUp() override {
    SchedulerWindows::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    runtime_ = std::move(Runtime::create().value());
    engine_ = download::EngineContext::create(*runtime_).value();
    app_->engine = engine_;
  }
  void TearDown() override {
    end_app(); // before the engine it used
    engine_.reset();
    if (runtime_)
      runtime_->stop();
    SchedulerWindows::TearDown();
  }
  std::unique_ptr<Runtime> runtime_;
  download::EngineContextRef engine_;
};

// The queues started as the user starts them, each kept running by a
// download that failed and waits for its retry (nothing listens on port 1);
// the downloads view shows Day, after Night. In the window the user deletes
// Night (Yes to its question) and turns the download limits on; closing
// applies it: Night stops, the others run on under their names, and the
// view follows Day to its new place.
TEST_F(SchedulerWindowsDownloading, ApplyKeepsRunningQueuesRunningAndStopsDeletedOnes) {
  install(k_looks[0]);
  app_->queues.push_back(model::queue_new("Day", false));
  for (std::uint64_t id : {1, 2, 3}) {
    model::Item& item = *app_->find(id);
    item.url = fmt::format("http://127.0.0.1:1/f{}", id);
    item.dest = dir_.path() / "downloads" / item.file_name;
  }
  app_->queues[0].items = {1};
  app_->queues[2].items = {2};
  app_->queues[3].items = {3};
  for (std::uint64_t queue : {0, 2, 3})
    run_command(*app_, command::StartQueue{queue});
  ASSERT_TRUE(steps_until([&] {
    return std::ranges::all_of(
        app_->items, [](const model::Item& item) { return item.status == model::DownloadStatus::error; });
  }));
  ASSERT_TRUE(app_->queue_running(0) && app_->queue_running(2) && app_->queue_running(3))
      << "a failed download keeps its queue running";
  run_command(*app_, command::ShowView{settings::DownloadsView::queue_at(3)});
  open(command::ScheduleQueue{2}, k_scheduler_name);
  ASSERT_EQ(state()->selected_row, 2u);
  click(k_scheduler_name, 138, button_row()); // Delete
  shown(dialogs::k_scheduler_delete_name);
  keys("Return");
  EXPECT_TRUE(closed(dialogs::k_scheduler_delete_name));
  glfwFocusWindow(window(k_scheduler_name)->glfw());
  ASSERT_TRUE(steps_until(
      [&] { return glfwGetWindowAttrib(window(k_scheduler_name)->glfw(), GLFW_FOCUSED) == GLFW_TRUE; }));
  // The "Download limits" row, last in the tree (main, sync, Day).
  click(k_scheduler_name, 60, 46 + 3 * 16 + 8);
  ASSERT_FALSE(state()->queue_selected());
  const auto limits = access_node(k_scheduler_name, winui::AccessRole::checkbox, "Download limits");
  ASSERT_TRUE(limits);
  click_node(k_scheduler_name, *limits);
  std::optional<winui::AccessNode> megabytes;
  for (const winui::AccessNode& n : access_nodes(k_scheduler_name, winui::AccessRole::textbox))
    if (n.range && n.range->maximum == 999999)
      megabytes = n;
  ASSERT_TRUE(megabytes);
  click_node(k_scheduler_name, *megabytes);
  keys("ctrl+a");
  type("50");
  keys("Tab");
  keep(k_scheduler_name, "scheduler_limits_typed_before_apply");
  keys("Escape");
  EXPECT_TRUE(closed(k_scheduler_name));
  ASSERT_EQ(app_->queues.size(), 3u);
  EXPECT_EQ(app_->queues[2].name, "Day");
  EXPECT_TRUE(app_->queue_running(0));
  EXPECT_FALSE(app_->queue_running(1)) << "the synchronization queue was not running";
  EXPECT_TRUE(app_->queue_running(2)) << "Day runs on at its new place";
  EXPECT_EQ(app_->settings.view, settings::DownloadsView::queue_at(2)) << "the view follows Day";
  EXPECT_TRUE(app_->settings.limits_on);
  EXPECT_EQ(app_->settings.limits_mb, 50u);
  EXPECT_TRUE(saved([](const store::ListFile& list) { return list.queues.size() == 3; }));
}

// The date field's calendar and the time fields, driven as a user drives
// them: the calendar opened from its drop zone, a month changed and a day
// clicked, another month by Page Down and Enter, a time typed and stepped
// by keys; Escape with the calendar open closes only the calendar; the
// window's Close hands it all to the queue's schedule.
TEST_F(SchedulerWindows, TheDateAndTimePickersReachTheQueuesSchedule) {
  install(k_looks[0]);
  open(command::ScheduleQueue{2}, k_scheduler_name);
  click(k_scheduler_name, 240, 150); // Once at
  scheduler::QueueForm& form = state()->forms[2];
  ASSERT_TRUE(form.once_on);
  const model::CalendarDate today = form.once_date;
  winui::Rect field = date_field();
  click(k_scheduler_name, field.right - 10, 153); // the drop zone
  ASSERT_TRUE(
      steps_until([&] { return scheduler::date_picker_open_in(*window(k_scheduler_name)->context()); }));
  keep(k_scheduler_name, "scheduler_calendar_classic_light");
  // ">" shows the next month; a day of its third row is picked.
  click(k_scheduler_name, field.left + 193, field.bottom + 1 + 13);
  const model::CalendarDate shown = scheduler::shift_months({today.year, today.month, 1}, 1);
  const auto days = scheduler::calendar_days(shown, regional::current_format().week_start);
  click(k_scheduler_name, field.left + 6 + 28 * 3 + 14, field.bottom + 1 + 44 + 19 * 2 + 9);
  EXPECT_EQ(form.once_date, days[2 * 7 + 3]);
  EXPECT_FALSE(scheduler::date_picker_open_in(*window(k_scheduler_name)->context())) << "a pick closes it";
  // Page Down and Enter pick the same day a month later.
  const model::CalendarDate clicked = form.once_date;
  field = date_field();
  click(k_scheduler_name, field.right - 10, 153);
  keys("Next");
  keys("Return");
  EXPECT_EQ(form.once_date, scheduler::shift_months(clicked, 1));
  // Escape closes the calendar alone.
  field = date_field();
  click(k_scheduler_name, field.right - 10, 153);
  keys("Escape");
  EXPECT_FALSE(scheduler::date_picker_open_in(*window(k_scheduler_name)->context()));
  EXPECT_TRUE(window(k_scheduler_name)) << "the window stays";
  // The start time: the field takes the keyboard at its hour; Up, Right,
  // then two digits into the minutes.
  ASSERT_EQ(form.start_at, (model::TimeOfDay{1, 30, 0}));
  const float start_x = after_label("Start download at", 250, 382, 538);
  click(k_scheduler_name, start_x + 62, 120);
  keys("Up");
  keys("Right");
  type("4"); // one digit a frame
  type("5");
  EXPECT_EQ(form.start_at, (model::TimeOfDay{2, 45, 0}));
  EXPECT_EQ(state()->picker_focus.segment, 2u) << "two digits move on";
  // The stop time's spin arrow steps its hour and takes the keyboard.
  const float stop_x = after_label("Stop download at", 251, 384, 538);
  click(k_scheduler_name, stop_x + 80, 282);
  EXPECT_EQ(form.stop_at, (model::TimeOfDay{7, 0, 0}));
  EXPECT_EQ(state()->picker_focus.owner, "stop-at");
  keep(k_scheduler_name, "scheduler_pickers_classic_light");
  // Another queue asked for meanwhile: the calendar and the time field being
  // typed in were the shown queue's, and close.
  field = date_field();
  click(k_scheduler_name, field.right - 10, 153);
  ASSERT_TRUE(
      steps_until([&] { return scheduler::date_picker_open_in(*window(k_scheduler_name)->context()); }));
  open(command::ScheduleQueue{0}, k_scheduler_name);
  EXPECT_EQ(state()->selected_row, 0u);
  EXPECT_TRUE(
      steps_until([&] { return !scheduler::date_picker_open_in(*window(k_scheduler_name)->context()); }));
  EXPECT_EQ(state()->picker_focus.owner, std::nullopt);
  keys("Escape");
  EXPECT_TRUE(closed(k_scheduler_name));
  const model::Schedule& schedule = app_->queues[2].schedule;
  EXPECT_EQ(schedule.once, scheduler::shift_months(clicked, 1));
  EXPECT_EQ(schedule.start_at, (model::TimeOfDay{2, 45, 0}));
  EXPECT_EQ(schedule.stop_at, (model::TimeOfDay{7, 0, 0}));
}

// Escape while a date or time field has the keyboard, changed by Up, ends
// the typing only: the window stays; a second Escape closes it and hands the
// change to the queue's schedule.
TEST_F(SchedulerWindows, EscapeInADateOrTimeFieldEndsTheTypingThenClosesTheWindow) {
  install(k_looks[0]);
  struct Case {
    const char* what;
    std::function<void()> into_field;
    std::function<bool(const model::Schedule&)> changed;
  } cases[] = {
      {"date",
       [&] {
         click(k_scheduler_name, 240, 150); // Once at
         const winui::Rect field = date_field();
         click(k_scheduler_name, field.left + 20, 153); // its first segment
       },
       [&](const model::Schedule& schedule) { return schedule.once.has_value(); }},
      {"time",
       [&] {
         const float start_x = after_label("Start download at", 250, 382, 538);
         click(k_scheduler_name, start_x + 62, 120);
       },
       [&](const model::Schedule& schedule) {
         return schedule.start_at != model::TimeOfDay{1, 30, 0};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(command::ScheduleQueue{2}, k_scheduler_name);
    c.into_field();
    ASSERT_TRUE(state()->picker_focus.owner) << "the field did not take the keyboard";
    keys("Up");
    keep(k_scheduler_name, fmt::format("scheduler_{}_field_typing", c.what));
    keys("Escape");
    EXPECT_TRUE(window(k_scheduler_name)) << "the first Escape closed the window";
    EXPECT_FALSE(state() && state()->picker_focus.owner) << "the field kept the keyboard";
    keys("Escape");
    ASSERT_TRUE(closed(k_scheduler_name));
    EXPECT_TRUE(c.changed(app_->queues[2].schedule));
  }
}

TEST_P(SchedulerWindowsInLook, TheCalendar) {
  const Look& look = GetParam();
  install(look);
  open(command::ScheduleQueue{2}, k_scheduler_name);
  click(k_scheduler_name, 240, 150); // Once at
  const winui::Rect field = date_field();
  click(k_scheduler_name, field.right - 10, 153);
  ASSERT_TRUE(
      steps_until([&] { return scheduler::date_picker_open_in(*window(k_scheduler_name)->context()); }));
  keep(k_scheduler_name, fmt::format("scheduler_calendar_{}", look.name));
  keys("Escape");
  keys("Escape");
  EXPECT_TRUE(closed(k_scheduler_name));
}

// The queue tree and the Files list, driven from the keyboard: the arrow
// keys, Home and End, typing the start of a name (one letter again moves to
// the next match), Delete asking about a queue only where it may go, and
// Delete taking a download out of the queue (not out of the list).
TEST_F(SchedulerWindows, TheTreeAndTheFilesListAnswerKeysAndTyping) {
  install(k_looks[0]);
  open(command::Scheduler{}, k_scheduler_name);
  click(k_scheduler_name, 60, 52); // the first queue: the tree has the keyboard
  keys("Down");
  EXPECT_TRUE(steps_until([&] { return state()->selected_row == 1; }));
  keys("End");
  EXPECT_TRUE(steps_until([&] { return !state()->queue_selected(); })) << "the limits row is last";
  keys("Home");
  EXPECT_TRUE(steps_until([&] { return state()->selected_row == 0; }));
  type("ni");
  EXPECT_TRUE(steps_until([&] { return state()->selected_row == 2; })) << "typed: Night";
  keys("Delete");
  shown(dialogs::k_scheduler_delete_name);
  keys("Escape");
  EXPECT_TRUE(closed(dialogs::k_scheduler_delete_name));
  EXPECT_EQ(state()->queues.size(), 3u);
  glfwFocusWindow(window(k_scheduler_name)->glfw());
  click(k_scheduler_name, 60, 52);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100)); // a new search
  type("s");
  EXPECT_TRUE(steps_until([&] { return state()->selected_row == 1; })) << "typed: Synchronization queue";
  keys("Delete");
  for (int i = 0; i < 5; ++i)
    step();
  EXPECT_FALSE(state()->delete_confirmation) << "the first two queues stay";

  run_command(*app_, command::EditQueue{0});
  ASSERT_TRUE(steps_until([&] { return state()->tab == scheduler::SchedulerTab::files; }));
  click(k_scheduler_name, 300, 116); // the first file: f1
  EXPECT_TRUE(steps_until([&] { return state()->files.selected == 0u; }));
  type("f");
  EXPECT_TRUE(steps_until([&] { return state()->files.selected == 2u; })) << "the next name with f: f3";
  type("f");
  EXPECT_TRUE(steps_until([&] { return state()->files.selected == 0u; })) << "round to f1";
  keys("Down");
  EXPECT_TRUE(steps_until([&] { return state()->files.selected == 1u; }));
  keep(k_scheduler_name, "scheduler_files_keyboard_classic_light");
  keys("Delete");
  EXPECT_TRUE(steps_until([&] {
    return state()->queues[0].items == std::vector<std::uint64_t>{1, 3};
  })) << "holiday photos.zip left the queue";
  keys("Escape");
  EXPECT_TRUE(closed(k_scheduler_name));
  EXPECT_EQ(app_->queues[0].items, (std::vector<std::uint64_t>{1, 3}));
  EXPECT_EQ(app_->items.size(), 3u) << "the download stays in the list";
}

// The Files page's three icon buttons move the selected download down and
// up the queue and take it out; without a selection they are greyed.
TEST_F(SchedulerWindows, TheFilesPagesIconButtonsMoveAndRemoveTheSelectedDownload) {
  install(k_looks[0]);
  open(command::EditQueue{0}, k_scheduler_name);
  ASSERT_EQ(state()->tab, scheduler::SchedulerTab::files);
  const auto items = [&] { return state()->queues[0].items; };
  click(k_scheduler_name, 233 + 9, 427 + 10); // Move down, greyed: nothing happens
  EXPECT_EQ(items(), (std::vector<std::uint64_t>{1, 2, 3}));
  keep(k_scheduler_name, "scheduler_files_buttons_greyed_classic_light");
  click(k_scheduler_name, 300, 116); // f1
  ASSERT_TRUE(steps_until([&] { return state()->files.selected == 0u; }));
  click(k_scheduler_name, 233 + 9, 427 + 10); // Move down
  EXPECT_TRUE(steps_until([&] { return items() == std::vector<std::uint64_t>{2, 1, 3}; }));
  EXPECT_EQ(state()->files.selected, 1u);
  keep(k_scheduler_name, "scheduler_files_buttons_classic_light");
  click(k_scheduler_name, 263 + 9, 427 + 10); // Move up
  EXPECT_TRUE(steps_until([&] { return items() == std::vector<std::uint64_t>{1, 2, 3}; }));
  EXPECT_EQ(state()->files.selected, 0u);
  click(k_scheduler_name, 290 + 9, 427 + 10); // Remove from the queue
  EXPECT_TRUE(steps_until([&] { return items() == std::vector<std::uint64_t>{2, 3}; }));
  EXPECT_FALSE(state()->files.selected);
  keys("Escape");
  EXPECT_TRUE(closed(k_scheduler_name));
  EXPECT_EQ(app_->queues[0].items, (std::vector<std::uint64_t>{2, 3}));
  EXPECT_EQ(app_->items.size(), 3u) << "the download stays in the list";
}

// Waking the computer for a queue: the note under the box tells when, as
// the Regional page writes dates and times.
TEST_F(SchedulerWindows, TheWakeNoteFollowsTheRegionalFormat) {
  // The Regional page's choice, which every frame puts in effect.
  app_->settings.regional = {.custom = true, .clock24 = false, .order = regional::DateOrder::month_day_year};
  install(k_looks[0]);
  open(command::ScheduleQueue{2}, k_scheduler_name);
  click(k_scheduler_name, 234, 235); // "Wake the computer to run this queue"
  EXPECT_TRUE(steps_until([&] { return state()->forms[2].wake; }));
  xvfb_.xdotool("mousemove 0 0"); // no hover text over the note
  keep(k_scheduler_name, "scheduler_wake_note_classic_light");
  app_->settings.regional = {};
  keys("Escape");
  EXPECT_TRUE(closed(k_scheduler_name));
  EXPECT_TRUE(app_->queues[2].schedule.wake);
}

// Escape while a time is being typed ends the typing only; a second Escape
// closes the window and applies what was typed.
TEST_F(SchedulerWindows, EscapeWhileATimeIsTypedEndsTheTypingFirst) {
  install(k_looks[0]);
  open(command::ScheduleQueue{2}, k_scheduler_name);
  const float start_x = after_label("Start download at", 250, 382, 538);
  click(k_scheduler_name, start_x + 62, 120); // the start time: its hour
  ASSERT_EQ(state()->picker_focus.owner, "start-at");
  type("4");
  keys("Escape");
  EXPECT_EQ(state()->picker_focus.owner, std::nullopt);
  EXPECT_TRUE(window(k_scheduler_name)) << "the window stays";
  for (int i = 0; i < 3; ++i)
    step();
  EXPECT_EQ(state()->picker_focus.owner, std::nullopt) << "the field does not take the keyboard back";
  keys("Escape");
  EXPECT_TRUE(closed(k_scheduler_name));
  EXPECT_EQ(app_->queues[2].schedule.start_at, (model::TimeOfDay{4, 30, 0}));
}

// Every number box of the window shows the largest value it takes whole,
// typed by the keys: the files at once (99), the retries (9999) and the two
// download limits (six digits of MBytes, 999 hours), in the classic and the
// design-system looks; what was typed is applied when the window closes.
TEST_F(SchedulerWindows, EachNumberBoxShowsItsLargestValueWhole) {
  const auto box_up_to = [&](double most) -> std::optional<winui::AccessNode> {
    for (const winui::AccessNode& n : access_nodes(k_scheduler_name, winui::AccessRole::textbox))
      if (n.range && n.range->maximum == most)
        return n;
    return std::nullopt;
  };
  const auto tick = [&](std::string_view label) {
    const auto box = access_node(k_scheduler_name, winui::AccessRole::checkbox, label);
    ASSERT_TRUE(box) << label;
    if (!box->selected.value_or(false))
      click_node(k_scheduler_name, *box);
  };
  struct Case {
    const char* what;
    std::function<void()> to_page;
    double most;
    const char* typed;
  };
  const Case cases[] = {
      {"files", [&] { run_command(*app_, command::EditQueue{0}); }, 99, "99"},
      {"retries",
       [&] {
         run_command(*app_, command::ScheduleQueue{0});
         for (int i = 0; i < 3; ++i)
           step();
         tick("Number of retries for each file if downloading failed :");
       },
       9999, "9999"},
      {"mbytes",
       [&] {
         click(k_scheduler_name, 60, theme::is_oressa() ? 46 + 3 * 30 + 15 : 46 + 3 * 16 + 8);
         tick("Download limits");
       },
       999999, "123456"},
      {"hours", [] {}, 999, "999"},
  };
  for (const Look& look : {k_looks[0], k_looks[2]}) {
    SCOPED_TRACE(look.name);
    install(look);
    open(command::Scheduler{}, k_scheduler_name);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      c.to_page();
      for (int i = 0; i < 3; ++i)
        step();
      const auto box = box_up_to(c.most);
      ASSERT_TRUE(box) << "no number box that takes up to " << c.most;
      click_node(k_scheduler_name, *box);
      keys("ctrl+a");
      type(c.typed);
      expect_shown_whole(k_scheduler_name, c.typed);
      keep(k_scheduler_name, fmt::format("scheduler_number_{}_{}", c.what, look.name));
      keys("Tab");
    }
    keys("Escape");
    if (window(k_scheduler_name))
      keys("Escape");
    ASSERT_TRUE(closed(k_scheduler_name));
    EXPECT_EQ(app_->queues[0].files_at_once, 99u);
    EXPECT_EQ(app_->queues[0].schedule.retries, 9999u);
    EXPECT_EQ(app_->settings.limits_mb, 123456u);
    EXPECT_EQ(app_->settings.limits_hours, 999u);
  }
}

// Queues past the tree's height: a scroll bar, and End scrolls to the last.
TEST_F(SchedulerWindows, ALongTreeScrollsToTheRowTheKeysReach) {
  for (int n = 0; n < 30; ++n)
    app_->queues.push_back(model::queue_new(fmt::format("Queue {}", n + 1), n % 3 == 0));
  for (const Look& look : k_looks) {
    SCOPED_TRACE(look.name);
    install(look);
    open(command::Scheduler{}, k_scheduler_name);
    click(k_scheduler_name, 60, 52);
    keys("End");
    EXPECT_TRUE(steps_until([&] { return !state()->queue_selected(); }));
    EXPECT_TRUE(steps_until([&] { return state()->tree.first_visible > 0; })) << "scrolled to the last row";
    keep(k_scheduler_name, fmt::format("scheduler_tree_scrolled_{}", look.name));
    keys("Escape");
    EXPECT_TRUE(closed(k_scheduler_name));
  }
}

// Delete asks through the confirmation window every question shares: the
// message is wrapped, so a long queue name is shown whole (pictured), and
// Yes deletes the queue and selects the one before it.
TEST_F(SchedulerWindows, TheDeleteQuestionIsTheSharedConfirmationWithItsWholeMessage) {
  app_->queues.push_back(model::queue_new(
      "Downloads of the whole family collection, every night, with the holiday photos and the school "
      "videos of the last three years",
      false));
  install(k_looks[0]);
  EXPECT_TRUE(dialogs::k_scheduler_delete_name.starts_with("confirm-"));
  const auto height = [&] {
    int width = 0, tall = 0;
    glfwGetWindowSize(window(dialogs::k_scheduler_delete_name)->glfw(), &width, &tall);
    return std::pair{width, tall};
  };
  open(command::ScheduleQueue{2}, k_scheduler_name);
  click(k_scheduler_name, 138, button_row()); // Delete: "Night"
  shown(dialogs::k_scheduler_delete_name);
  const auto [short_width, short_height] = height();
  EXPECT_EQ(short_width, 400);
  keep(dialogs::k_scheduler_delete_name, "scheduler_delete_short_classic_light");
  keys("Escape");
  EXPECT_TRUE(closed(dialogs::k_scheduler_delete_name));
  EXPECT_EQ(state()->queues.size(), 4u);

  run_command(*app_, command::ScheduleQueue{3});
  ASSERT_TRUE(steps_until([&] { return state()->selected_row == 3u; }));
  glfwFocusWindow(window(k_scheduler_name)->glfw());
  click(k_scheduler_name, 138, button_row()); // Delete: the long name
  shown(dialogs::k_scheduler_delete_name);
  EXPECT_EQ(height(), (std::pair{short_width, short_height})) << "three lines fit the window";
  keep(dialogs::k_scheduler_delete_name, "scheduler_delete_long_classic_light");
  keys("Return");
  EXPECT_TRUE(closed(dialogs::k_scheduler_delete_name));
  EXPECT_EQ(state()->queues.size(), 3u);
  EXPECT_EQ(state()->selected_row, 2u);
}

// The window's picture at its top left; Help opens the scheduler's help
// page by click and by Alt+H, also while the new-queue prompt is open; the
// buttons' access keys reach them (Alt+N: New queue).
TEST_F(SchedulerWindows, HelpAndTheAccessKeysWorkAndTheWindowShowsItsPicture) {
  std::vector<std::string> opened;
  app_->hooks.open_path = [&](std::string address) { opened.push_back(std::move(address)); };
  const std::string page = help::help_page_address("queues-and-scheduler.md#the-scheduler-window", "en");
  for (const Look& look : {k_looks[0], k_looks[3]}) {
    SCOPED_TRACE(look.name);
    opened.clear();
    install(look);
    open(command::Scheduler{}, k_scheduler_name);
    const text::RgbaImage image = keep(k_scheduler_name, fmt::format("scheduler_icon_{}", look.name));
    ASSERT_GT(image.width, 50);
    const int bar = chrome::own_title_bar() ? 32 : 0;
    const theme::Color ground = image.pixels[std::size_t(bar + 3) * std::size_t(image.width) + 3];
    int painted = 0;
    for (int py = bar + 7; py < bar + 39; ++py)
      for (int px = 11; px < 43; ++px)
        painted += image.pixels[std::size_t(py) * std::size_t(image.width) + std::size_t(px)] != ground;
    EXPECT_GT(painted, 60) << "the scheduler picture at (11, 7)";

    click(k_scheduler_name, 426, button_row()); // Help
    EXPECT_TRUE(steps_until([&] { return opened.size() == 1; }));
    keys("alt+h");
    EXPECT_TRUE(steps_until([&] { return opened.size() == 2; })) << "Alt+H";
    keys("alt+n");
    shown(k_scheduler_prompt_name);
    glfwFocusWindow(window(k_scheduler_name)->glfw());
    click(k_scheduler_name, 426, button_row());
    EXPECT_TRUE(steps_until([&] { return opened.size() == 3; })) << "Help works over the prompt";
    EXPECT_EQ(opened, std::vector<std::string>(3, page));
    glfwFocusWindow(window(k_scheduler_prompt_name)->glfw());
    ASSERT_TRUE(steps_until([&] {
      return glfwGetWindowAttrib(window(k_scheduler_prompt_name)->glfw(), GLFW_FOCUSED) == GLFW_TRUE;
    }));
    keys("Escape");
    EXPECT_TRUE(closed(k_scheduler_prompt_name));
    glfwFocusWindow(window(k_scheduler_name)->glfw());
    keys("Escape");
    EXPECT_TRUE(closed(k_scheduler_name));
  }
}

// "..." beside "Open the following file when done:" asks for the file and
// puts the chosen path in the field; the arrow keys move between "Once at"
// and "Daily".
TEST_F(SchedulerWindows, TheSchedulePageChoosesTheFileAndItsArrowsMoveBetweenOnceAndDaily) {
  const std::filesystem::path picked = dir_.path() / "after" / "done.sh";
  auto pickers = std::make_shared<test::FakeDialogs>(picked);
  app_->file_dialogs = pickers;
  install(k_looks[0]);
  open(command::ScheduleQueue{2}, k_scheduler_name);
  ASSERT_TRUE(state()->forms[2].start_at_on);
  click(k_scheduler_name, 602, 369); // "...": off while the box is not ticked
  for (int i = 0; i < 5; ++i)
    step();
  EXPECT_TRUE(pickers->shown().empty());
  click(k_scheduler_name, 234, 346); // "Open the following file when done:"
  ASSERT_TRUE(steps_until([&] { return state()->forms[2].open_when_done_on; }));
  click(k_scheduler_name, 602, 369);
  ASSERT_TRUE(steps_until([&] { return state()->forms[2].open_when_done_text == picked.string(); }));
  ASSERT_EQ(pickers->shown().size(), 1u);
  EXPECT_EQ(pickers->shown()[0].title, "Open the following file when done");
  keep(k_scheduler_name, "scheduler_open_file_chosen_classic_light");

  click(k_scheduler_name, 240, 150); // Once at
  ASSERT_TRUE(steps_until([&] { return state()->forms[2].once_on; }));
  keys("Down");
  EXPECT_TRUE(steps_until([&] { return !state()->forms[2].once_on; })) << "Down: Daily";
  keys("Up");
  EXPECT_TRUE(steps_until([&] { return state()->forms[2].once_on; })) << "Up: Once at";
  keys("Escape");
  EXPECT_TRUE(closed(k_scheduler_name));
  EXPECT_EQ(app_->queues[2].schedule.open_when_done, picked);
}

} // namespace
} // namespace tov::app
