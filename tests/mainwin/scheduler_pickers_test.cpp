// The rules of the scheduler's date and time fields on plain values: the
// segment orders, the months' arithmetic, what keys and typed digits do to
// a date or a time, and the calendar's days.
#include <gtest/gtest.h>

#include "app/dialogs/scheduler/picker_rules.hpp"

namespace tov::scheduler {
namespace {

using model::CalendarDate;
using model::TimeOfDay;

// Each of these three builders sets one field of the keys and leaves the others at their defaults,
// so a case exercises a single kind of input.
PickerKeys step(int n) {
  PickerKeys keys;
  keys.step = n;
  return keys;
}
PickerKeys typed(char c) {
  PickerKeys keys;
  keys.typed = c;
  return keys;
}
PickerKeys move(int n) {
  PickerKeys keys;
  keys.move = n;
  return keys;
}

TEST(SchedulerPickers, SegmentOrdersFollowTheRegionalDateOrder) {
  using enum DateSegment;
  using Order = regional::DateOrder;
  struct Case {
    Order order;
    std::array<DateSegment, 4> segments;
    // The separators belong to the segment they follow: with the year first the weekday comes
    // last, so nothing follows it and the comma moves behind the day.
    std::string_view after_weekday, after_day;
  };
  for (const Case& c : {Case{Order::day_month_year, {weekday, day, month, year}, ",", ""},
                        Case{Order::month_day_year, {weekday, month, day, year}, ",", ","},
                        Case{Order::year_month_day, {year, month, day, weekday}, "", ","}}) {
    EXPECT_EQ(date_segments(c.order), c.segments) << int(c.order);
    EXPECT_EQ(weekday_separator(c.order), c.after_weekday) << int(c.order);
    EXPECT_EQ(day_separator(c.order), c.after_day) << int(c.order);
  }
}

// A day that the target month lacks becomes that month's last day, and the count may be negative
// or pass several years: 31 March 2027 less 13 months is 28 February 2026.
TEST(SchedulerPickers, MonthsKeepTheDayWhenTheyHaveIt) {
  struct Case {
    CalendarDate from;
    std::int64_t months;
    CalendarDate to;
  };
  for (const Case& c : {Case{{2027, 1, 31}, 1, {2027, 2, 28}}, Case{{2028, 1, 31}, 1, {2028, 2, 29}},
                        Case{{2028, 2, 29}, 12, {2029, 2, 28}}, Case{{2027, 1, 15}, -1, {2026, 12, 15}},
                        Case{{2027, 3, 31}, -13, {2026, 2, 28}}, Case{{2026, 12, 31}, 14, {2028, 2, 29}}}) {
    EXPECT_EQ(shift_months(c.from, c.months), c.to) << c.from.year << "-" << c.from.month << " " << c.months;
  }
}

TEST(SchedulerPickers, DateKeys) {
  using enum DateSegment;
  struct Step {
    DateSegment segment;
    PickerKeys keys;
    CalendarDate before, after;
    std::string typed_after;
  };
  // Month and year steps keep to the target month's last day, while day and weekday steps move by
  // whole days across month and year ends. A typed month differs from a stepped one: 2 typed on 31
  // January gives 1 February, not the 28th. A first digit changes a month or day at once and stays
  // in typed for a second; a year's first digit only waits.
  const Step steps[] = {
      {month, step(1), {2027, 1, 31}, {2027, 2, 28}, ""},
      {year, step(1), {2028, 2, 29}, {2029, 2, 28}, ""},
      {day, step(-1), {2027, 3, 1}, {2027, 2, 28}, ""},
      {weekday, step(7), {2026, 12, 28}, {2027, 1, 4}, ""},
      {month, typed('1'), {2026, 12, 28}, {2026, 1, 28}, "1"},
      {month, typed('2'), {2026, 1, 31}, {2026, 2, 1}, "2"},
      {day, typed('3'), {2026, 12, 28}, {2026, 12, 3}, "3"},
      {day, typed('x'), {2026, 12, 28}, {2026, 12, 28}, ""},
      {year, typed('2'), {2026, 12, 28}, {2026, 12, 28}, "2"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(int(s.segment));
    // Date and focus are made anew for each step, so a digit left in typed by one row cannot
    // become the first digit of the next.
    CalendarDate date = s.before;
    PickerFocus focus{.typed = "", .owner = "once-at", .segment = std::uint32_t(s.segment)};
    date_keys(date, focus, s.keys, regional::DateOrder::day_month_year);
    EXPECT_EQ(date, s.after);
    EXPECT_EQ(focus.typed, s.typed_after);
  }
  // Two digits: 1 then 2 is December; 3 then 5 in the day leaves the 3rd.
  const auto typing = [](DateSegment segment, std::string_view digits, CalendarDate date) {
    // One focus serves all the digits, since its typed text is what joins a digit to those before
    // it. It must be empty at the end even when the entry was refused, or the next digit would add
    // to a stale one.
    PickerFocus focus{.typed = "", .owner = "once-at", .segment = std::uint32_t(segment)};
    for (char c : digits)
      date_keys(date, focus, typed(c), regional::DateOrder::day_month_year);
    EXPECT_EQ(focus.typed, "") << digits;
    return date;
  };
  EXPECT_EQ(typing(month, "12", {2026, 3, 31}), (CalendarDate{2026, 12, 31}));
  EXPECT_EQ(typing(day, "35", {2026, 3, 9}), (CalendarDate{2026, 3, 3}));
  EXPECT_EQ(typing(year, "2031", {2026, 3, 9}), (CalendarDate{2031, 3, 9}));
  EXPECT_EQ(typing(year, "2027", {2028, 2, 29}), (CalendarDate{2028, 2, 29})) << "no 29 February in 2027";
  // Right and Left walk the segments in their order, and stop at the ends.
  PickerFocus focus{.typed = "1", .owner = "once-at", .segment = std::uint32_t(weekday)};
  CalendarDate date{2026, 12, 28};
  date_keys(date, focus, move(1), regional::DateOrder::day_month_year);
  EXPECT_EQ(focus.segment, std::uint32_t(day));
  EXPECT_EQ(focus.typed, "");
  // The focus holds the segment itself, not its place on screen, so the order passed in decides
  // the neighbour: left of the day is the month here, but the weekday in day-month-year.
  date_keys(date, focus, move(-1), regional::DateOrder::year_month_day);
  EXPECT_EQ(focus.segment, std::uint32_t(month));
  focus.segment = std::uint32_t(year);
  date_keys(date, focus, move(-1), regional::DateOrder::year_month_day);
  EXPECT_EQ(focus.segment, std::uint32_t(year));
}

TEST(SchedulerPickers, TheCalendarShowsSixWeeksFromTheWeekStart) {
  // March 2027 begins on a Monday.
  const auto monday_first = calendar_days({2027, 3, 17}, 1);
  EXPECT_EQ(monday_first[0], (CalendarDate{2027, 3, 1}));
  EXPECT_EQ(monday_first[41], (CalendarDate{2027, 4, 11}));
  const auto sunday_first = calendar_days({2027, 3, 17}, 0);
  EXPECT_EQ(sunday_first[0], (CalendarDate{2027, 2, 28}));
  EXPECT_EQ(weekday_of({2027, 3, 1}), 1u);
}

TEST(SchedulerPickers, TimeKeys) {
  struct Case {
    const char* name;
    bool clock24;
    TimeOfDay start;
    // Segments count from 0: hour, minute, second, then AM/PM, which only the 12-hour clock has.
    std::uint32_t segment;
    std::vector<PickerKeys> keys;
    TimeOfDay end;
    std::uint32_t segment_after;
  };
  // Typed values over the range are capped, unlike a date's: 25 becomes 23 and 70 becomes 59. A
  // second digit also moves the focus on, except from the seconds. Steps wrap without a carry, so
  // 4:59 goes to 4:00. On the 12-hour clock typed hours stay in the current half of the day: 11 at
  // 15:00 gives 23:00, and 12 at 9:00 gives 0:00.
  const Case cases[] = {
      {"hour 2 then 5", true, {1, 0, 0}, 0, {typed('2'), typed('5')}, {23, 0, 0}, 1},
      {"minute 7 then 0", true, {1, 0, 0}, 1, {typed('7'), typed('0')}, {1, 59, 0}, 2},
      {"second stays last", true, {1, 0, 0}, 2, {typed('1'), typed('2')}, {1, 0, 12}, 2},
      {"minute wraps alone", true, {4, 59, 0}, 1, {step(1)}, {4, 0, 0}, 1},
      {"hour wraps down", true, {0, 0, 0}, 0, {step(-1)}, {23, 0, 0}, 0},
      {"12-hour: 1 then 1 in the afternoon", false, {15, 0, 0}, 0, {typed('1'), typed('1')}, {23, 0, 0}, 1},
      {"12-hour: a turns it to the morning", false, {23, 0, 0}, 3, {typed('a')}, {11, 0, 0}, 3},
      {"12-hour: p in the afternoon stays", false, {13, 0, 0}, 3, {typed('p')}, {13, 0, 0}, 3},
      {"12-hour: 1 then 2 at nine is midnight", false, {9, 0, 0}, 0, {typed('1'), typed('2')}, {0, 0, 0}, 1},
      {"AM/PM stepped", false, {9, 5, 0}, 3, {step(-1)}, {21, 5, 0}, 3},
      {"Right stops at the last", true, {9, 5, 0}, 2, {move(1)}, {9, 5, 0}, 2},
      {"no AM/PM on the 24-hour clock", true, {9, 5, 0}, 3, {move(1)}, {9, 5, 0}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TimeOfDay time = c.start;
    PickerFocus focus{.typed = "", .owner = "start-at", .segment = c.segment};
    for (const PickerKeys& keys : c.keys)
      time_keys(time, focus, keys, c.clock24);
    EXPECT_EQ(time, c.end);
    EXPECT_EQ(focus.segment, c.segment_after);
  }
  // Midnight reads 12 on the 12-hour clock, whose hours have no leading zero; the 24-hour clock
  // pads to two digits.
  EXPECT_EQ(hour_text(0, false), "12");
  EXPECT_EQ(hour_text(15, false), "3");
  EXPECT_EQ(hour_text(7, true), "07");
}

} // namespace
} // namespace tov::scheduler
