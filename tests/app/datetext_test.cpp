// Date texts of a download's adding time and last start: written in one fixed
// form and read back only in that form.

#include "app/model/datetext.hpp"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "support/env_guard.hpp"

namespace tov::model {
namespace {

using namespace std::chrono;

local_seconds at(int y, unsigned m, unsigned d, int h, int min, int s) {
  return local_days{year{y} / m / d} + hours{h} + minutes{min} + seconds{s};
}

TEST(DateText, WritesTheFixedForm) {
  EXPECT_EQ(date_text(at(2026, 3, 5, 14, 3, 9)), "Mar 05 14:03:09 2026");
  EXPECT_EQ(date_text(at(1999, 12, 31, 23, 59, 59)), "Dec 31 23:59:59 1999");
  EXPECT_EQ(date_text(at(2024, 1, 1, 0, 0, 0)), "Jan 01 00:00:00 2024");
  EXPECT_EQ(date_text(at(812, 7, 4, 5, 6, 7)), "Jul 04 05:06:07 0812");
}

TEST(DateText, RoundTripsEveryMonthAndLeapDay) {
  for (unsigned m = 1; m <= 12; ++m) {
    local_seconds time = at(2026, m, 28, 9, 30, 15);
    EXPECT_EQ(parse_date_text(date_text(time)), time) << date_text(time);
  }
  local_seconds leap = at(2024, 2, 29, 12, 0, 0);
  EXPECT_EQ(parse_date_text(date_text(leap)), leap);
}

TEST(DateText, NowIsTheLocalTimeInTheFixedForm) {
  // The zone must not leak into the text: the same instant in another zone
  // reads as another local time.
  // The clock the text is made from: std::time reads a coarser clock that
  // can still show the last second when the fine one has passed it.
  auto clock_seconds = [] { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); };
  std::time_t before = 0;
  std::time_t after = 0;
  std::string utc;
  std::string india;
  {
    std::optional<tov::test::EnvGuard> zone(std::in_place, "TZ", "UTC0");
    tzset();
    before = clock_seconds();
    utc = date_text_now();
    zone.emplace("TZ", "IST-5:30"); // POSIX form: UTC+05:30, no zone files needed
    tzset();
    india = date_text_now();
    after = clock_seconds();
  }
  // The zone given back is read again.
  tzset();

  auto read_utc = parse_date_text(utc);
  auto read_india = parse_date_text(india);
  ASSERT_TRUE(read_utc) << utc;
  ASSERT_TRUE(read_india) << india;
  auto utc_seconds = read_utc->time_since_epoch().count();
  EXPECT_GE(utc_seconds, before);
  EXPECT_LE(utc_seconds, after);
  EXPECT_GE(*read_india - *read_utc, minutes{5 * 60 + 30});
  EXPECT_LE(*read_india - *read_utc, minutes{5 * 60 + 30} + seconds{after - before + 1});
}

struct Text {
  const char* name;
  std::string text;
  std::optional<local_seconds> time;
  friend void PrintTo(const Text& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class ReadDateText : public testing::TestWithParam<Text> {};

TEST_P(ReadDateText, GivesTheLocalTimeOrNothing) {
  EXPECT_EQ(parse_date_text(GetParam().text), GetParam().time);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadDateText,
    testing::Values(Text{"plain", "Mar 05 14:03:09 2026", at(2026, 3, 5, 14, 3, 9)},
                    Text{"space_before", " Mar 05 14:03:09 2026", at(2026, 3, 5, 14, 3, 9)},
                    Text{"space_after", "Mar 05 14:03:09 2026 ", at(2026, 3, 5, 14, 3, 9)},
                    Text{"line_break_and_unicode_space", "\u00a0Mar 05 14:03:09 2026\r\n",
                         at(2026, 3, 5, 14, 3, 9)},
                    Text{"leap_day", "Feb 29 00:00:00 2024", at(2024, 2, 29, 0, 0, 0)},
                    Text{"last_second_of_day", "Dec 31 23:59:59 9999", at(9999, 12, 31, 23, 59, 59)},
                    // Not the form.
                    Text{"no_time", "Mar 5 2026", std::nullopt}, Text{"iso_date", "2026-03-05", std::nullopt},
                    Text{"iso_date_time", "2026-03-05T14:03:09", std::nullopt},
                    Text{"one_digit_day", "Mar 5 14:03:09 2026", std::nullopt},
                    Text{"two_spaces", "Mar  05 14:03:09 2026", std::nullopt},
                    Text{"full_month_name", "March 05 14:03:09 2026", std::nullopt},
                    Text{"lower_case_month", "mar 05 14:03:09 2026", std::nullopt},
                    Text{"other_language_month", "Mär 05 14:03:09 2026", std::nullopt},
                    Text{"two_digit_year", "Mar 05 14:03:09 26", std::nullopt},
                    Text{"five_digit_year", "Mar 05 14:03:09 20260", std::nullopt},
                    Text{"trailing_text", "Mar 05 14:03:09 2026 UTC", std::nullopt},
                    Text{"sign_in_number", "Mar +5 14:03:09 2026", std::nullopt},
                    Text{"empty", "", std::nullopt},
                    // The form, but no such date or time of day.
                    Text{"no_feb_29", "Feb 29 00:00:00 2026", std::nullopt},
                    Text{"day_32", "Jan 32 00:00:00 2026", std::nullopt},
                    Text{"day_0", "Jan 00 00:00:00 2026", std::nullopt},
                    Text{"hour_24", "Mar 05 24:00:00 2026", std::nullopt},
                    Text{"minute_60", "Mar 05 14:60:00 2026", std::nullopt},
                    Text{"leap_second", "Dec 31 23:59:60 2016", std::nullopt}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace tov::model
