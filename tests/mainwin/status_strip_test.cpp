// The status strip's count of the downloads shown and selected, and its
// summary of the running transfers.

#include "app/mainwin/status_strip.hpp"

#include <gtest/gtest.h>

#include "app/action_support.hpp"
#include "app/app_support.hpp"

namespace tov::main_window {
namespace {

// Gives the summary test an app to fill; the count test needs none, as its text comes from two
// numbers alone.
class StatusStrip : public app::test::AppTest {};

TEST(StatusStripCount, TheSelectedCountShowsFromTwoOn) {
  // The singular goes with a shown count of 1 only, so 0 reads "0 downloads"; three spaces part
  // the two counts.
  struct Case {
    std::size_t shown, selected;
    std::string_view text;
  } cases[] = {
      {0, 0, "0 downloads"},
      {1, 1, "1 download"},
      {7, 1, "7 downloads"},
      {7, 2, "7 downloads   2 selected"},
      {100, 100, "100 downloads   100 selected"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(strip_left_text(c.shown, c.selected), c.text) << c.shown << " shown, " << c.selected;
}

TEST_F(StatusStrip, SummaryCountsRunningDownloadsAndAddsTheirSpeeds) {
  auto app = make();
  // An empty list gives no summary at all, not a text with a zero count.
  EXPECT_EQ(transfer_summary(*app), std::nullopt);
  for (std::uint64_t id = 1; id <= 3; ++id)
    app->items.push_back(app::test::plain_item(id));
  EXPECT_EQ(transfer_summary(*app), std::nullopt); // nothing runs
  auto first = app::test::run_fake(app->items[0]);
  app->items[0].runtime.speed = 1024 * 1024;
  EXPECT_EQ(transfer_summary(*app), "1 downloading, 1.000 MB/sec");
  auto second = app::test::run_fake(app->items[2]);
  app->items[2].runtime.speed = 512 * 1024;
  // The middle item was never run, so two count, not three: 1048576 + 524288 = 1572864, which over
  // 1024 * 1024 is 1.500.
  EXPECT_EQ(transfer_summary(*app), "2 downloading, 1.500 MB/sec");
}

} // namespace
} // namespace tov::main_window
