// The hand-off of the changed list to the saver and the notice of a save
// that failed: at most one hand-off a second, one notice per new error.

#include "app/core/app/finished_work.hpp"

#include <gtest/gtest.h>

#include "app/secrets/sign_in_store.hpp"
#include "app_support.hpp"
#include "secrets_support.hpp"
#include "support/latch.hpp"

namespace tov::app {
namespace {

using namespace std::chrono_literals;

// The tests call the steps directly and pass their own time points, or run the store's pass by
// hand. Only the wait for the list file on disk depends on real time.
class FinishedWork : public test::AppTest {};

TEST_F(FinishedWork, TheSameSaveErrorIsShownOnceUntilASaveSucceeds) {
  auto app = make();
  report_save_outcome(*app, "disk full");
  ASSERT_TRUE(newest_notice(*app));
  EXPECT_EQ(newest_notice(*app)->title, "Kestrun Download Manager");
  EXPECT_EQ(newest_notice(*app)->message,
            "The download list could not be saved: disk full. Changes are kept while TOV runs.");
  // The first notice has to go first, or it would still be found as the newest and hide whether
  // the second report added one.
  drop_notices(*app);
  report_save_outcome(*app, "disk full");
  EXPECT_FALSE(newest_notice(*app));
  // A report without an error forgets the remembered text, so the same words count as new
  // afterwards.
  report_save_outcome(*app, std::nullopt);
  report_save_outcome(*app, "disk full");
  EXPECT_TRUE(newest_notice(*app));
}

TEST_F(FinishedWork, ChangesCloserThanASecondShareOneHandOff) {
  auto app = make();
  auto t0 = app->last_handoff;
  app->list_dirty = true;
  // Too early, so the flag stays set and the change waits for a later call. The refused try leaves
  // last_handoff alone, so the second runs from the last real hand-off.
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
  // Two seconds is past the spacing, so the missing path alone decides what happens here.
  hand_off_list(*app, app->last_handoff + 2s);
  EXPECT_FALSE(app->list_dirty);
  EXPECT_FALSE(newest_notice(*app));
}

TEST_F(FinishedWork, TheSignInStoreWantsFramesWhileItWritesAndASaveOnceItHasStored) {
  secrets::test::KeyHome home;
  // Without a thread a queued write stays queued until run_pass, which lets the queued and the
  // stored state be checked apart.
  secrets::SignInStore store("TOV-test-unit", "0a1b2c3d", std::make_shared<secrets::test::FakeKeychain>(),
                             secrets::Enabled::yes, secrets::Threaded::no);
  secrets::UseStore use(store);
  auto app = make();

  // Idle, nothing stored: no frame wanted, nothing to save.
  EXPECT_FALSE(watch_sign_in_store(*app));
  EXPECT_FALSE(app->list_dirty);

  settings::Settings settings = settings::defaults();
  settings.proxy_pass = "hunter2-proxy";
  store.for_saving(settings);
  EXPECT_TRUE(watch_sign_in_store(*app)) << "a queued write";
  auto wake = handle_finished_work(*app);
  ASSERT_TRUE(wake);
  EXPECT_LE(*wake, 250ms);
  EXPECT_FALSE(app->list_dirty) << "nothing stored yet";

  store.run_pass();
  EXPECT_FALSE(watch_sign_in_store(*app));
  EXPECT_TRUE(app->list_dirty) << "the stored secret's reference must reach the list file";
  EXPECT_EQ(app->signin_changes, store.writes_done());
  // Cleared by hand: signin_changes already equals writes_done, so only a further write may set
  // the flag again.
  app->list_dirty = false;
  EXPECT_FALSE(watch_sign_in_store(*app));
  EXPECT_FALSE(app->list_dirty) << "the same count again is no change";
}

} // namespace
} // namespace tov::app
