/*
 * Checks how a typed folder becomes a path and how a time is written in log lines. Blanks around
 * the folder are trimmed, an absolute path stands by itself, and a relative one is joined to the
 * home folder if there is one.
 */
#include <ctime>
#include <ostream>

#include <gtest/gtest.h>

#include "app/model/log_time.hpp"
#include "app/model/profile_folder.hpp"

namespace tov {
namespace {

struct FolderCase {
  std::string_view typed;
  std::optional<std::filesystem::path> home;
  std::filesystem::path expected;
  // googletest finds this by argument lookup and prints the typed text for a failed case instead
  // of the struct's raw bytes.
  friend void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.typed; }
};

class TypedFolders : public testing::TestWithParam<FolderCase> {};

TEST_P(TypedFolders, ResolveAgainstTheHomeFolder) {
  EXPECT_EQ(model::resolve_against(GetParam().typed, GetParam().home), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TypedFolders,
                         testing::Values(FolderCase{"/srv/music", "/home/u", "/srv/music"},
                                         FolderCase{"  /srv/music \t", "/home/u", "/srv/music"},
                                         FolderCase{"Songs", "/home/u", "/home/u/Songs"},
                                         FolderCase{"\u00A0Songs/Rock\u3000", "/home/u",
                                                    "/home/u/Songs/Rock"},
                                         FolderCase{"Songs", std::nullopt, "Songs"},
                                         // Bytes that are not UTF-8 are kept, not trimmed.
                                         FolderCase{" \xFF ", "/home/u", "/home/u/\xFF"}));

TEST(LogTime, MonthIsEnglishAndFieldsArePadded) {
  std::tm time{};
  // std::tm counts years from 1900 and months from 0, so month 2 is "Mar" and 11 below is "Dec".
  time.tm_year = 2026 - 1900;
  time.tm_mon = 2;
  time.tm_mday = 5;
  time.tm_hour = 14;
  time.tm_min = 3;
  time.tm_sec = 9;
  EXPECT_EQ(list::format_log_time(time), "Mar 05 14:03:09 2026");
  time.tm_mon = 11;
  time.tm_mday = 31;
  time.tm_hour = 0;
  EXPECT_EQ(list::format_log_time(time), "Dec 31 00:03:09 2026");
  // "Mar 05 14:03:09 2026" has 20 characters, and the padding keeps that length for the current
  // time.
  EXPECT_EQ(list::log_time().size(), 20u);
}

} // namespace
} // namespace tov
