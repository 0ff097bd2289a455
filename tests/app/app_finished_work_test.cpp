// The hand-off of the changed list to the saver and the notice of a save
// that failed: at most one hand-off a second, one notice per new error.

#include "app/core/finished_work.hpp"

#include <gtest/gtest.h>

#include "app_support.hpp"
#include "support/latch.hpp"

namespace tov::app {
namespace {

using namespace std::chrono_literals;

class FinishedWork : public test::AppTest {};

TEST_F(FinishedWork, TheSameSaveErrorIsShownOnceUntilASaveSucceeds) {
  auto app = make();
  report_save_outcome(*app, "disk full");
  ASSERT_TRUE(app->notice);
  EXPECT_EQ(app->notice->title, "Kestrun Download Manager");
  EXPECT_EQ(app->notice->message,
            "The download list could not be saved: disk full. Changes are kept while TOV runs.");
  app->notice.reset();
  report_save_outcome(*app, "disk full");
  EXPECT_FALSE(app->notice);
  report_save_outcome(*app, std::nullopt);
  report_save_outcome(*app, "disk full");
  EXPECT_TRUE(app->notice);
}

TEST_F(FinishedWork, ChangesCloserThanASecondShareOneHandOff) {
  auto app = make();
  auto t0 = app->last_handoff;
  app->list_dirty = true;
  hand_off_list(*app, t0 + 300ms);
  EXPECT_TRUE(app->list_dirty);
  EXPECT_EQ(app->last_handoff, t0);
  hand_off_list(*app, t0 + 1100ms);
  EXPECT_FALSE(app->list_dirty);
  EXPECT_EQ(app->last_handoff, t0 + 1100ms);
  ASSERT_TRUE(tov::test::wait_until([&] { return std::filesystem::exists(list_path()); }));
}

TEST_F(FinishedWork, WithoutADataFolderTheFlagClearsSilently) {
  auto app = make();
  app->list_path.reset();
  app->list_dirty = true;
  hand_off_list(*app, app->last_handoff + 2s);
  EXPECT_FALSE(app->list_dirty);
  EXPECT_FALSE(app->notice);
}

} // namespace
} // namespace tov::app
