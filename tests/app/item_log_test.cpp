/*
 * Checks the log of a download item, which adding lines keeps at about fifty entries with the
 * newest last. One test gives push_log_entry a fixed time and looks at what remains; the other
 * goes through item_log and item_log_str, which stamp the time themselves.
 */
#include "app/model/item_log.hpp"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

namespace tov::model {
namespace {

// Entry i has time i, so the time at the front tells how many old entries have gone.
std::vector<LogEntry> numbered(std::size_t count) {
  std::vector<LogEntry> log;
  for (std::size_t i = 0; i < count; ++i)
    log.push_back({i, "line " + std::to_string(i)});
  return log;
}

TEST(ItemLog, KeepsTheNewestFiftyOldestFirst) {
  const struct {
    std::size_t before;
    std::size_t after;
    std::uint64_t first_time; // of the oldest entry left
  } cases[] = {
      {0, 1, 100},
      {49, 50, 0},
      {50, 50, 1}, // the oldest goes
      {53, 53, 1}, // a longer log read from a file loses one entry per line
  };
  for (const auto& c : cases) {
    std::vector<LogEntry> log = numbered(c.before);
    push_log_entry(log, 100, "new");
    ASSERT_EQ(log.size(), c.after) << c.before;
    EXPECT_EQ(log.front().time, c.first_time) << c.before;
    EXPECT_EQ(log.back(), (LogEntry{100, "new"})) << c.before;
  }
}

TEST(ItemLog, StampsNowInSecondsSince1970) {
  Item item;
  item.log = numbered(50);
  // Whole seconds, read before and after, bracket the stamp even when the second changes in
  // between.
  const auto before =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  item_log(item, "Started");
  item_log_str(item, std::string_view("Stopped by the user"));
  const auto after =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  ASSERT_EQ(item.log.size(), 50u);
  EXPECT_EQ(item.log.front().text, "line 2");
  EXPECT_EQ(item.log[48].text, "Started");
  EXPECT_EQ(item.log[49].text, "Stopped by the user");
  EXPECT_GE(item.log[49].time, static_cast<std::uint64_t>(before));
  EXPECT_LE(item.log[49].time, static_cast<std::uint64_t>(after));
}

} // namespace
} // namespace tov::model
