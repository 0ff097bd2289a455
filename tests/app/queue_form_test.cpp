// The scheduler window's form of a queue: what an untouched form writes
// back, how typed numbers are read, and the merge of a queue's ids with
// changes made elsewhere while the window was open.

#include <gtest/gtest.h>

#include "app/dialogs/scheduler/queue_form.hpp"

namespace tov::scheduler {
namespace {

// A fixed day handed to from_queue in place of the clock, so the expected once dates are the same
// on whatever day the tests run.
const model::CalendarDate k_today{2026, 12, 17};

TEST(QueueForm, AnUntouchedFormWritesBackWhatItRead) {
  model::Queue plain = model::queue_new("Q", false);
  model::Queue full = plain;
  auto& s = full.schedule;
  // force_close survives the round trip only because turn_off is set below: write_into drops it
  // when no power action is chosen. In the same way once needs start_at.
  s.start_on_startup = s.hang_up = s.exit_when_done = s.force_close = s.wake = true;
  s.start_at = model::TimeOfDay{6, 5, 4};
  s.stop_at = model::TimeOfDay{8, 0, 0};
  s.once = model::CalendarDate{2027, 2, 28};
  s.retries = 3;
  s.open_when_done = "/home/u/done.sh";
  s.turn_off = model::PowerAction::hibernate;
  s.days = {true, false, true, false, true, false, false};
  // Neither the 4 of a new queue nor the 1 that the copy is wiped to, so a form that lost the
  // number would be noticed.
  full.files_at_once = 7;
  for (const model::Queue* queue : {&plain, &full}) {
    SCOPED_TRACE(queue->schedule.start_at ? "full" : "plain");
    model::Queue back = *queue;
    // The copy keeps the name and ids but loses what the form is to restore. Without this wipe a
    // write_into that forgot a field would still pass, since the copy would hold the right value
    // already.
    back.schedule = {};
    back.files_at_once = 1;
    QueueForm::from_queue(*queue, k_today).write_into(back);
    EXPECT_EQ(back, *queue);
  }
  // The plain queue's form shows the defaults it does not store.
  QueueForm form = QueueForm::from_queue(plain, k_today);
  // These values are only shown. The round trip above has proved that the plain queue gets no
  // start or stop time and no retries written back, so the form must keep its switches apart from
  // the values beside them.
  EXPECT_EQ(form.start_at, (model::TimeOfDay{23, 0, 0}));
  EXPECT_EQ(form.stop_at, (model::TimeOfDay{7, 30, 0}));
  EXPECT_EQ(form.retries_text, "10");
  EXPECT_EQ(form.once_date, k_today);
  // A stored once date that is no date shows today.
  plain.schedule.once = model::CalendarDate{2027, 2, 30};
  // February 2027 has 28 days, so the 30th cannot be shown and the day passed in takes its place.
  EXPECT_EQ(QueueForm::from_queue(plain, k_today).once_date, k_today);
}

// A number that can be read is brought into range: 0 becomes 1 for both fields, and 250 files at
// once become 99. Text that does not read as a number falls back to the default instead, 10 for
// retries and 4 for files at once. That is why "-1" gives 10 and not 1, and why 4294967296, one
// more than 32 bits hold, gives 4 and not 99.
TEST(QueueForm, TypedTextsAndSwitchesAreStoredByTheirRules) {
  struct Case {
    const char* name;
    // Plain function pointers, so the lambdas of the table cannot capture; k_today can be used in
    // them because it lives at namespace scope.
    void (*edit)(QueueForm&);
    void (*check)(const model::Queue&);
  };
  const Case cases[] = {
      {"retries +3", [](QueueForm& f) { f.retries_on = true, f.retries_text = "+3"; },
       [](const model::Queue& q) { EXPECT_EQ(q.schedule.retries, 3u); }},
      {"retries 0", [](QueueForm& f) { f.retries_on = true, f.retries_text = "0"; },
       [](const model::Queue& q) { EXPECT_EQ(q.schedule.retries, 1u); }},
      {"retries -1", [](QueueForm& f) { f.retries_on = true, f.retries_text = "-1"; },
       [](const model::Queue& q) { EXPECT_EQ(q.schedule.retries, 10u); }},
      {"retries with a blank", [](QueueForm& f) { f.retries_on = true, f.retries_text = " 3"; },
       [](const model::Queue& q) { EXPECT_EQ(q.schedule.retries, 10u); }},
      {"retries off", [](QueueForm& f) { f.retries_on = false, f.retries_text = "5"; },
       [](const model::Queue& q) { EXPECT_EQ(q.schedule.retries, std::nullopt); }},
      {"at once empty", [](QueueForm& f) { f.files_at_once_text = ""; },
       [](const model::Queue& q) { EXPECT_EQ(q.files_at_once, 4u); }},
      {"at once 0", [](QueueForm& f) { f.files_at_once_text = "0"; },
       [](const model::Queue& q) { EXPECT_EQ(q.files_at_once, 1u); }},
      {"at once 250", [](QueueForm& f) { f.files_at_once_text = "250"; },
       [](const model::Queue& q) { EXPECT_EQ(q.files_at_once, 99u); }},
      {"at once past 32 bits", [](QueueForm& f) { f.files_at_once_text = "4294967296"; },
       [](const model::Queue& q) { EXPECT_EQ(q.files_at_once, 4u); }},
      {"force without a power action", [](QueueForm& f) { f.power_action_on = false, f.force_close = true; },
       [](const model::Queue& q) {
         // The switch for the power action rules both fields: with it off, a ticked force_close is
         // not stored either.
         EXPECT_FALSE(q.schedule.force_close);
         EXPECT_EQ(q.schedule.turn_off, std::nullopt);
       }},
      {"sleep with force",
       [](QueueForm& f) { f.power_action_on = true, f.power_action = 1, f.force_close = true; },
       [](const model::Queue& q) {
         EXPECT_TRUE(q.schedule.force_close);
         EXPECT_EQ(q.schedule.turn_off, model::PowerAction::sleep);
       }},
      {"open text of blanks",
       [](QueueForm& f) { f.open_when_done_on = true, f.open_when_done_text = "  \t"; },
       [](const model::Queue& q) { EXPECT_EQ(q.schedule.open_when_done, std::nullopt); }},
      {"open text trimmed",
       [](QueueForm& f) { f.open_when_done_on = true, f.open_when_done_text = " /a b "; },
       [](const model::Queue& q) { EXPECT_EQ(q.schedule.open_when_done, std::filesystem::path("/a b")); }},
      {"once without a start time", [](QueueForm& f) { f.once_on = true, f.start_at_on = false; },
       [](const model::Queue& q) { EXPECT_EQ(q.schedule.once, std::nullopt); }},
      {"once with a start time", [](QueueForm& f) { f.once_on = true, f.start_at_on = true; },
       [](const model::Queue& q) { EXPECT_EQ(q.schedule.once, k_today); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a new queue and a new form, so an edit of one case cannot reach the
    // next.
    model::Queue queue = model::queue_new("Q", false);
    // The ids are there to show that write_into leaves them alone; they are merged apart from the
    // form, by merge_items.
    queue.items = {4, 5};
    QueueForm form = QueueForm::from_queue(queue, k_today);
    c.edit(form);
    form.write_into(queue);
    c.check(queue);
    EXPECT_EQ(queue.name, "Q");
    EXPECT_EQ(queue.items, (std::vector<std::uint64_t>{4, 5}));
  }
}

TEST(QueueForm, IdsMergeWithWhatChangedElsewhere) {
  struct Case {
    // base is the common starting point, mine the window's ids and theirs the ids changed
    // elsewhere. The result keeps the order of mine, drops what is in base but gone from theirs,
    // and appends what theirs has beyond base. In the first case 3, 1, 2 loses 2 and gains 4,
    // which gives 3, 1, 4.
    std::vector<std::uint64_t> base, mine, theirs, merged;
  };
  const Case cases[] = {
      // Reordered here, 2 removed and 4 added elsewhere.
      {{1, 2, 3}, {3, 1, 2}, {1, 3, 4}, {3, 1, 4}},
      // Added here and elsewhere alike: once.
      {{1}, {1, 5}, {1, 5}, {1, 5}},
      // Removed here, still there elsewhere: stays removed.
      {{1, 2}, {1}, {1, 2}, {1}},
      {{}, {}, {}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(merge_items(c.base, c.mine, c.theirs), c.merged);
}

TEST(QueueForm, ANewQueueIsNamedByItsNumber) {
  EXPECT_EQ(default_queue_name(4), "Queue # 4");
  // 2028 is a leap year and 2027 is not, so the same day and month pass once and fail once.
  EXPECT_TRUE(real_date({2028, 2, 29}));
  EXPECT_FALSE(real_date({2027, 2, 29}));
  EXPECT_FALSE(real_date({2027, 13, 1}));
}

} // namespace
} // namespace tov::scheduler
