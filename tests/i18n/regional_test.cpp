/*
 * Checks how date order, clock and first weekday are derived, and how dates and times are printed
 * from them. The settings come from the system's strftime patterns where there are any, and
 * otherwise from rules based on the locale name. A chosen format is resolved and kept in shared
 * state by set_format, and current_format reads it back. Most tests pass patterns or an
 * environment in directly, so the machine's own settings matter in few places.
 */
#include "i18n/regional.hpp"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "i18n/i18n.hpp"

namespace tov::regional {
namespace {

constexpr auto dmy = DateOrder::day_month_year;
constexpr auto mdy = DateOrder::month_day_year;
constexpr auto ymd = DateOrder::year_month_day;

// Composite codes count as what they stand for: %D puts the month first, %F the year, %T and %R
// are 24-hour and %r is 12-hour. An empty time pattern gives a 12-hour clock, and a weekday of 9
// is brought down to 6.
TEST(RegionalFormats, SystemPatternsGiveOrderClockAndWeekStart) {
  const struct {
    std::string_view date_pattern;
    std::string_view time_pattern;
    unsigned first_weekday;
    // In order: custom, 24-hour clock, date order, first weekday with 0 for Sunday.
    Regional expected;
  } cases[] = {
      {"%d/%m/%Y", "%T", 1, {false, true, dmy, 1}},
      {"%m/%d/%y", "%r", 0, {false, false, mdy, 0}},
      {"%D", "%I:%M:%S %p", 0, {false, false, mdy, 0}},
      {"%Y-%m-%d", "%H:%M", 1, {false, true, ymd, 1}},
      {"%F", "%R", 1, {false, true, ymd, 1}},
      {"%d.%m.%Y", "%k:%M", 1, {false, true, dmy, 1}},
      {"%Oy年%m月%d日", "%H時%M分", 0, {false, true, ymd, 0}}, // the E/O modifiers are skipped
      {"%m/%Y", "%l:%M %p", 0, {false, false, mdy, 0}},        // no day: month first
      {"%d %m", "", 6, {false, false, dmy, 6}},                // no year: never year first
      {"%e.%b", "%T", 9, {false, true, dmy, 6}},
  };
  for (const auto& c : cases) {
    const platform::DateConventions conventions{std::string(c.date_pattern), std::string(c.time_pattern),
                                                c.first_weekday};
    // The made-up name makes sure that the result comes from the patterns.
    EXPECT_EQ(system_format_from(conventions, "xx_XX"), c.expected)
        << c.date_pattern << " " << c.time_pattern;
  }
}

TEST(RegionalFormats, TheInstalledCLocaleReadsThroughTheSystem) {
  const std::optional<platform::DateConventions> c = platform::locale_date_conventions("C.UTF-8");
  // Fatal, because the patterns are read through the optional next.
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->date_pattern, "%m/%d/%y");
  EXPECT_EQ(system_format_from(c, "C.UTF-8").order, mdy);
  EXPECT_TRUE(system_format_from(c, "C.UTF-8").clock24);
  EXPECT_FALSE(platform::locale_date_conventions("xx_NOWHERE").has_value());
}

// LC_ALL beats LC_TIME, which beats LANG, and an empty variable counts as unset. With LC_TIME
// ja_JP and LC_ALL hu_HU the week starts on Monday (1), as Hungarian rules say; Japanese ones
// would give 0.
TEST(RegionalFormats, LocaleNamesDecideWithoutSystemPatterns) {
  using Env = std::map<std::string, std::string>;
  const struct {
    Env env;
    Regional expected;
  } cases[] = {
      {{{"LANG", "en_US.UTF-8"}}, {false, false, mdy, 0}},
      {{{"LANG", "en-AU"}}, {false, false, dmy, 1}},
      {{{"LANG", "ja_JP"}}, {false, true, ymd, 0}},
      {{{"LANG", "he_IL"}}, {false, true, dmy, 0}},
      {{}, {false, true, dmy, 1}},
      {{{"LANG", "C"}}, {false, true, dmy, 1}},
      {{{"LANG", "ja_JP"}, {"LC_TIME", "es_US.UTF-8"}}, {false, false, mdy, 0}},
      {{{"LC_TIME", "ja_JP"}, {"LC_ALL", "hu_HU"}}, {false, true, ymd, 1}},
      {{{"LANG", "en_IN"}, {"LC_TIME", ""}}, {false, false, dmy, 1}},
  };
  for (const auto& c : cases) {
    // Reads from the row's map instead of the process environment. It refers to the row, so it
    // must not outlive this round.
    const platform::EnvReader env = [&](const char* name) -> std::optional<std::string> {
      const auto it = c.env.find(name);
      return it == c.env.end() ? std::nullopt : std::optional(it->second);
    };
    const std::string name = platform::locale_name_for(env, "LC_TIME");
    // The rules by name, whatever locales this machine has installed.
    EXPECT_EQ(system_format_from(std::nullopt, name), c.expected) << name;
    // An installed locale supplies its own patterns, which may differ from the rules by name.
    if (!platform::locale_date_conventions(name)) {
      EXPECT_EQ(detect_system_format(env), c.expected) << name;
    }
  }
}

TEST(RegionalFormats, DatesAndTimesInEachChoice) {
  // The AM and PM expected below are the English words.
  i18n::set_language("en");
  const Date march{2024, 3, 5};
  EXPECT_EQ(format_date({true, true, dmy, 1}, march), "05/03/2024");
  EXPECT_EQ(format_date({true, true, mdy, 1}, march), "03/05/2024");
  EXPECT_EQ(format_date({true, true, ymd, 1}, march), "2024-03-05");
  EXPECT_EQ(format_date({true, true, ymd, 1}, {10000, 12, 31}), "10000-12-31");
  EXPECT_EQ(format_date({true, true, dmy, 1}, {-44, 3, 15}), "15/03/-44");

  const struct {
    std::uint32_t hour, minute, second;
    bool clock24;
    std::string_view expected;
  } times[] = {
      {9, 5, 7, true, "09:05:07"},     {23, 59, 0, true, "23:59:00"},     {9, 5, 7, false, "9:05:07 AM"},
      {0, 0, 0, false, "12:00:00 AM"}, {12, 30, 0, false, "12:30:00 PM"}, {13, 0, 0, false, "1:00:00 PM"},
  };
  for (const auto& t : times)
    EXPECT_EQ(format_time(t.hour, t.minute, t.second, t.clock24), t.expected);
  // The time of day is passed as seconds since midnight: 47045 is 13:04:05.
  EXPECT_EQ(format_date_time({true, false, mdy, 0}, march, 13 * 3600 + 4 * 60 + 5), "03/05/2024 1:04:05 PM");
}

// What is stored is the resolved form, so a first weekday of 9 reads back as 6. Without the custom
// flag the other members of the argument are ignored and replaced by the detected system values.
TEST(RegionalFormats, CustomChoicesAreStoredResolved) {
  const Regional choice{true, false, ymd, 9};
  EXPECT_EQ(resolve(choice), (Regional{true, false, ymd, 6}));
  set_format(choice);
  EXPECT_EQ(current_format(), (Regional{true, false, ymd, 6}));
  set_format({true, true, dmy, 1});
  EXPECT_EQ(current_format(), (Regional{true, true, dmy, 1}));
  // Following the system takes the system's values now.
  set_format({false, false, ymd, 3});
  EXPECT_EQ(current_format(), detect_system_format());
  EXPECT_FALSE(current_format().custom);
}

// Names survive a round trip, and parsing is case-sensitive.
TEST(RegionalFormats, OrderNames) {
  for (DateOrder order : {dmy, mdy, ymd})
    EXPECT_EQ(parse_date_order(date_order_name(order)), order);
  EXPECT_EQ(date_order_name(mdy), "mdy");
  EXPECT_EQ(parse_date_order("DMY"), std::nullopt);
}

} // namespace
} // namespace tov::regional
