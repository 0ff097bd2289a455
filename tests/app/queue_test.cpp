/*
 * Checks how queues and their schedules are written as JSON and read back, and how the two
 * built-in queues are added to a loaded list. Single records go through json::read and are
 * compared with stored fixtures, while whole lists go through store::read_queues, whose refusals
 * are compared word for word. Reading is strict about shape, type and integer width, but lets
 * impossible dates, times and counts through unchanged. One fully filled queue serves the written
 * form, the reading and the built-in queue tests, so changing it means changing its fixture as
 * well.
 */
#include "app/model/queue.hpp"

#include <ostream>

#include <gtest/gtest.h>

#include "app/store/queues.hpp"
#include "model_support.hpp"

namespace tov::model {
namespace {

using test::CaseName;
using test::fixture;
using test::read_through;
using test::refused_by;
using test::written;

Queue full_queue() {
  Queue queue = queue_new("Nightly", true);
  queue.files_at_once = 2;
  // The second id is the largest 64-bit unsigned value. It comes back intact only if ids never
  // pass through a signed or floating-point number.
  queue.items = {5, 18446744073709551615u};
  Schedule& s = queue.schedule;
  s.start_on_startup = true;
  s.start_at = TimeOfDay{23, 59, 0};
  s.days = {false, true, true, true, true, true, false};
  s.stop_at = TimeOfDay{6, 30, 15};
  s.retries = 3;
  // A negative year and a 30th of February: the year is signed, and the record keeps a date that
  // no calendar has.
  s.once = CalendarDate{-44, 2, 30};
  s.open_when_done = "/home/u/done.sh";
  s.hang_up = true;
  s.exit_when_done = true;
  s.turn_off = PowerAction::hibernate;
  s.force_close = true;
  s.wake = true;
  return queue;
}

TEST(QueueRecord, NewQueueIsWrittenWithTheDefaultSchedule) {
  Queue queue = queue_new("Main download queue", false);
  EXPECT_EQ(queue.files_at_once, 4u);
  EXPECT_TRUE(queue.items.empty());
  // A new queue's schedule must equal a default-built one, because a record without a schedule is
  // read as that same default.
  EXPECT_EQ(queue.schedule, Schedule{});
  EXPECT_EQ(written(queue), fixture("queue_new.json"));
}

TEST(QueueRecord, EveryFieldIsWrittenAndReadBack) {
  EXPECT_EQ(written(full_queue()), fixture("queue_full.json"));
  EXPECT_EQ(json::read<Queue>(fixture("queue_full.json")).value(), full_queue());
}

TEST(QueueRecord, StartPendingIsNeverWritten) {
  Queue queue = full_queue();
  // The flag belongs to the running program. Setting it must leave the text identical to the
  // fixture, and reading that text gives false, so a pending start does not outlive a restart.
  queue.start_pending = true;
  EXPECT_EQ(written(queue), fixture("queue_full.json"));
  EXPECT_FALSE(json::read<Queue>(fixture("queue_full.json")).value().start_pending);
}

TEST(QueueRecord, MissingScheduleTicksEveryDayWithNoTimes) {
  Queue queue =
      json::read<Queue>(R"({"name": "Q", "files_at_once": 1, "items": [3], "sync": false})").value();
  EXPECT_EQ(queue.schedule.days, k_every_day);
  EXPECT_EQ(queue.schedule.start_at, std::nullopt);
  EXPECT_EQ(queue.schedule.stop_at, std::nullopt);
  EXPECT_EQ(queue.schedule, Schedule{});
  // A queue may also be an array of its fields in the order name, files_at_once, items, sync,
  // schedule. Only the last may be left out: four values are read here, while three are refused in
  // the table below.
  EXPECT_EQ(json::read<Queue>(R"(["Q", 1, [3], false])").value(), queue);
}

// The reader hands over what the text says, even 0 files at once or month 13. Code that takes
// values from a loaded queue therefore cannot count on them being in range.
TEST(QueueRecord, NothingIsRepairedWhileReading) {
  Queue queue =
      json::read<Queue>(
          R"({"name": "", "files_at_once": 0, "items": [999], "sync": true, "schedule": {"once": [2025, 13, 40]}})")
          .value();
  EXPECT_EQ(queue.files_at_once, 0u);
  EXPECT_EQ(queue.items, std::vector<std::uint64_t>{999});
  EXPECT_EQ(queue.schedule.once, (CalendarDate{2025, 13, 40}));
}

// One queue read as the list reads its queues.
std::string queue_refusal(std::string_view text) {
  // The brackets make the text a list of one, so the message comes from the same reader that loads
  // real lists.
  return refused_by<store::read_queues>("[" + std::string(text) + "]");
}

TEST(QueueList, ReadAndWrittenAsTheListsMember) {
  const std::vector<Queue> queues{queue_new("A", false), full_queue()};
  json::Writer writer(json::Style::pretty);
  // write_queues writes a key with its array, not a whole document, so it needs an open object
  // around it.
  writer.begin_object();
  store::write_queues(writer, queues);
  writer.end_object();
  const std::string text = std::move(writer).finish().value();
  EXPECT_TRUE(text.starts_with("{\n  \"queues\": [\n    {\n      \"name\": \"A\",")) << text;
  // Cuts out the array from the first opening to the last closing bracket. This holds only while
  // queues is the sole member of the object; a later member with an array would move the last
  // bracket. The + 1 keeps the closing bracket: with positions 2 and 5 the length is 4.
  const std::string array = text.substr(text.find('['), text.rfind(']') - text.find('[') + 1);
  EXPECT_EQ(read_through<store::read_queues>(array).value(), queues);
  EXPECT_EQ(read_through<store::read_queues>("[]").value(), std::vector<Queue>{});
}

TEST(QueueList, OneBadQueueFailsTheWholeList) {
  // The first queue is good, yet nothing of the list is returned. Queue B lacks three fields, and
  // the message names the first of them in field order.
  EXPECT_EQ(refused_by<store::read_queues>(
                R"([{"name": "A", "files_at_once": 4, "items": [], "sync": false}, {"name": "B"}])"),
            "missing field `files_at_once`");
  EXPECT_EQ(refused_by<store::read_queues>(R"({"name": "A"})"), "invalid type: map, expected a sequence");
  EXPECT_EQ(refused_by<store::read_queues>("null"), "invalid type: null, expected a sequence");
}

struct QueueCase {
  std::string_view name;
  // Both queue_refusal and the refused_by instances have this signature, so one table can test the
  // queue and the schedule reader. They return "ok" when the text is accepted.
  std::string (*read)(std::string_view);
  std::string_view text;
  std::string expected;
  // GoogleTest finds this by argument-dependent lookup and prints the JSON text for a failing case
  // instead of the bytes of the struct.
  friend void PrintTo(const QueueCase& c, std::ostream* os) { *os << c.text; }
};

class QueueReading : public testing::TestWithParam<QueueCase> {};

TEST_P(QueueReading, IsStrict) {
  EXPECT_EQ(GetParam().read(GetParam().text), GetParam().expected);
}

// Too few values in a fixed-size array are an "invalid length", while one too many shows up as
// "trailing characters". Numbers are checked against their type only: 300 does not fit a byte,
// 4294967296 is one past u32 and -2147483649 one below i32, but 255 passes as an hour. An unknown
// key is skipped with its whole value, whereas a known key given twice is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueueReading,
    testing::Values(
        QueueCase{"missing_name", queue_refusal, R"({"files_at_once": 4, "items": [], "sync": false})",
                  "missing field `name`"},
        QueueCase{"missing_items_before_sync", queue_refusal, R"({"name": "Q", "files_at_once": 4})",
                  "missing field `items`"},
        QueueCase{"missing_sync", queue_refusal, R"({"name": "Q", "files_at_once": 4, "items": []})",
                  "missing field `sync`"},
        QueueCase{"files_at_once_too_large", queue_refusal,
                  R"({"name": "Q", "files_at_once": 4294967296, "items": [], "sync": false})",
                  "invalid value: integer `4294967296`, expected u32"},
        QueueCase{"duplicate_key", queue_refusal,
                  R"({"name": "Q", "files_at_once": 4, "items": [], "sync": false, "sync": false})",
                  "duplicate field `sync`"},
        QueueCase{"unknown_key", queue_refusal,
                  R"({"name": "Q", "files_at_once": 4, "items": [], "sync": false, "color": {"r": 1}})",
                  "ok"},
        QueueCase{"array_without_sync", queue_refusal, R"(["Q", 4, []])",
                  "invalid length 3, expected struct Queue with 5 elements"},
        QueueCase{"empty_schedule", refused_by<store::read_schedule>, "{}", "ok"},
        QueueCase{"schedule_empty_array", refused_by<store::read_schedule>, "[]", "ok"},
        QueueCase{"turn_off_name", refused_by<store::read_schedule>, R"({"turn_off": "Sleep"})", "ok"},
        QueueCase{"turn_off_object", refused_by<store::read_schedule>, R"({"turn_off": {"Sleep": null}})",
                  "ok"},
        QueueCase{"turn_off_null", refused_by<store::read_schedule>, R"({"turn_off": null})", "ok"},
        QueueCase{"turn_off_lower_case", refused_by<store::read_schedule>, R"({"turn_off": "sleep"})",
                  "unknown variant `sleep`, expected one of `ShutDown`, `Sleep`, `Hibernate`"},
        QueueCase{"start_at_two_values", refused_by<store::read_schedule>, R"({"start_at": [23, 59]})",
                  "invalid length 2, expected a tuple of size 3"},
        QueueCase{"start_at_four_values", refused_by<store::read_schedule>, R"({"start_at": [24, 0, 0, 0]})",
                  "trailing characters"},
        QueueCase{"start_at_past_a_byte", refused_by<store::read_schedule>, R"({"start_at": [300, 0, 0]})",
                  "invalid value: integer `300`, expected u8"},
        QueueCase{"start_at_unchecked_hour", refused_by<store::read_schedule>,
                  R"({"stop_at": [255, 255, 255]})", "ok"},
        QueueCase{"six_days", refused_by<store::read_schedule>,
                  R"({"days": [true, true, true, true, true, true]})",
                  "invalid length 6, expected a tuple of size 7"},
        QueueCase{"eight_days", refused_by<store::read_schedule>,
                  R"({"days": [true, true, true, true, true, true, true, true]})", "trailing characters"},
        QueueCase{"day_not_boolean", refused_by<store::read_schedule>,
                  R"({"days": [1, true, true, true, true, true, true]})",
                  "invalid type: integer `1`, expected a boolean"},
        QueueCase{"retries_negative", refused_by<store::read_schedule>, R"({"retries": -1})",
                  "invalid value: integer `-1`, expected u32"},
        QueueCase{"once_negative_month", refused_by<store::read_schedule>, R"({"once": [2025, -2, 1]})",
                  "invalid value: integer `-2`, expected u32"},
        QueueCase{"once_year_too_small", refused_by<store::read_schedule>, R"({"once": [-2147483649, 1, 1]})",
                  "invalid value: integer `-2147483649`, expected i32"},
        QueueCase{"open_when_done_number", refused_by<store::read_schedule>, R"({"open_when_done": 1})",
                  "invalid type: integer `1`, expected path string"},
        QueueCase{"wake_null", refused_by<store::read_schedule>, R"({"wake": null})",
                  "invalid type: null, expected a boolean"}),
    CaseName{});

TEST(ScheduleRecord, ReadsTheValuesAsWritten) {
  Schedule s = json::read<Schedule>(
                   R"({"days": [false, true, true, true, true, true, false], "start_at": [23, 59, 0],)"
                   R"( "once": [2025, 2, 30], "turn_off": {"Sleep": null}})")
                   .value();
  EXPECT_EQ(s.days, (Weekdays{false, true, true, true, true, true, false}));
  EXPECT_EQ(s.start_at, (TimeOfDay{23, 59, 0}));
  EXPECT_EQ(s.once, (CalendarDate{2025, 2, 30}));
  EXPECT_EQ(s.turn_off, PowerAction::sleep);
  // The schedule is the outermost object here, so its keys stand two spaces in and the numbers
  // four. The pretty style puts each number on a line of its own.
  EXPECT_NE(written(s).find("\"start_at\": [\n    23,\n    59,\n    0\n  ],"), std::string::npos)
      << written(s);
}

TEST(ScheduleRecord, ArrayFormLeavesTheRestAtTheirDefaults) {
  // The values are taken by position, start_on_startup first and start_at second. Unlike a queue,
  // a schedule may stop after any number of them, even none, since each field has a default.
  Schedule s = json::read<Schedule>(R"([true, [1, 2, 3]])").value();
  EXPECT_TRUE(s.start_on_startup);
  EXPECT_EQ(s.start_at, (TimeOfDay{1, 2, 3}));
  EXPECT_EQ(s.days, k_every_day);
}

// ---- the two built-in queues ----------------------------------------------

std::vector<std::string> names_and_kinds(const std::vector<Queue>& queues) {
  std::vector<std::string> out;
  for (const Queue& q : queues)
    out.push_back(q.name + (q.sync ? " (sync)" : ""));
  // Name and kind are enough to show order and origin; the test of a single queue below compares
  // whole records.
  return out;
}

struct BuiltinCase {
  std::string_view name;
  std::vector<Queue> loaded;
  std::vector<std::string> expected;
};

class BuiltinQueues : public testing::TestWithParam<BuiltinCase> {};

TEST_P(BuiltinQueues, AreMadeWithoutDroppingAnyQueue) {
  // A copy, because the parameter is const and ensure_builtin_queues changes the list in place.
  std::vector<Queue> queues = GetParam().loaded;
  ensure_builtin_queues(queues);
  EXPECT_EQ(names_and_kinds(queues), GetParam().expected);
}

// The first place is for downloads and the second for synchronization. A lone queue goes by its
// sync flag, so "Mirror" moves to second and a new main queue is put before it. With two or more
// nothing is added or moved, even when both are sync queues.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuiltinQueues,
    testing::Values(BuiltinCase{"none", {}, {"Main download queue", "Synchronization queue (sync)"}},
                    BuiltinCase{"one_download_queue_stays_first",
                                {queue_new("Mine", false)},
                                {"Mine", "Synchronization queue (sync)"}},
                    BuiltinCase{"one_sync_queue_stays_second",
                                {queue_new("Mirror", true)},
                                {"Main download queue", "Mirror (sync)"}},
                    BuiltinCase{"two_are_kept_as_they_are",
                                {queue_new("B", true), queue_new("A", true)},
                                {"B (sync)", "A (sync)"}},
                    BuiltinCase{"three_are_kept",
                                {queue_new("Main download queue", false),
                                 queue_new("Synchronization queue", true), queue_new("Night", false)},
                                {"Main download queue", "Synchronization queue (sync)", "Night"}}),
    CaseName{});

TEST(BuiltinQueues, SingleQueueKeepsItsDownloadsAndSchedule) {
  Queue mine = full_queue();
  // The shared queue is a sync one and would be placed second; as a download queue it must stay
  // first.
  mine.sync = false;
  std::vector<Queue> queues{mine};
  ensure_builtin_queues(queues);
  // Stops the test here if the second queue was not added, as the next lines index both.
  ASSERT_EQ(queues.size(), 2u);
  EXPECT_EQ(queues[0], mine);
  EXPECT_EQ(queues[1], queue_new("Synchronization queue", true));
}

} // namespace
} // namespace tov::model
