/*
 * Drives the save timing with made-up times instead of waiting, and the failure messages with a
 * row of save results. Both objects remember earlier calls, so the order of frames and of calls is
 * part of what is tested. In a frame, changes are reported first and due is asked last.
 */
#include "app/store/save_cadence.hpp"

#include <gtest/gtest.h>

namespace tov::store::test {
namespace {

using namespace std::chrono_literals;
using Clock = SaveCadence::Clock;

// One frame of the logic step: at `at` after start, what happened before the
// step asked, and whether the list was handed off.
struct Frame {
  // Counted from the start, not from the frame before, so frames must be listed in rising order.
  std::chrono::milliseconds at;
  bool changed = false;
  bool running = false;
  // Empty means the count is not reported in this frame, which is not the same as reporting 0.
  std::optional<std::uint64_t> secret_count{};
  bool handed_off = false;
};

struct Timeline {
  const char* name;
  std::vector<Frame> frames;
};

TEST(SaveCadence, HandsOffAtMostOnceASecondAndEveryThirtySecondsWhileRunning) {
  // Both limits are strict and run from the last hand-off, or from the start before there is one.
  // A change at 200 ms is refused at 1000 ms and goes at 1001 ms; after a hand-off at 2 s, the
  // running save is refused at 32 s and goes at 32001 ms. The secret count marks the list on any
  // difference, so falling from 6 to 2 counts too.
  const std::vector<Timeline> timelines = {
      {"nothing changed, nothing runs: never saved",
       {{500ms}, {5s}, {60s}, {600s}}},
      {"a change waits until a second has passed since start",
       {{200ms, true}, {900ms}, {1000ms}, {1001ms, false, false, {}, true}, {1500ms}}},
      {"changes within a second of a hand-off wait for it; one hand-off takes them all",
       {{2s, true, false, {}, true}, {2500ms, true}, {2900ms, true}, {3000ms}, {3001ms, false, false, {}, true},
        {10s}}},
      {"running downloads save again 30 s after the last hand-off, and only then",
       {{2s, true, true, {}, true}, {31s, false, true}, {32s, false, true}, {32001ms, false, true, {}, true},
        {50s, false, true}, {62002ms, false, true, {}, true}}},
      {"once nothing runs, the 30 s saves stop",
       {{2s, true, true, {}, true}, {40s, false, false}, {100s, false, false}}},
      {"a change while running still goes out after a second",
       {{2s, true, true, {}, true}, {4s, true, true, {}, true}, {20s, false, true}}},
      {"the sign-in store's count: the first value is a baseline, a move marks the list",
       {{2s, false, false, 5}, {3s, false, false, 5}, {4s, false, false, 6, true}, {9s, false, false, 6},
        {10s, false, false, 2, true}}},
  };
  for (const auto& timeline : timelines) {
    const Clock::time_point start{};
    SaveCadence cadence(start);
    for (const auto& frame : timeline.frames) {
      if (frame.changed)
        cadence.mark_changed();
      if (frame.secret_count)
        cadence.note_secret_changes(*frame.secret_count);
      // A true answer is itself the hand-off: nothing else tells the cadence that a save began, so
      // asking twice in a frame would spoil the timeline.
      EXPECT_EQ(cadence.due(start + frame.at, frame.running), frame.handed_off)
          << timeline.name << ", at " << frame.at.count() << " ms";
    }
  }
}

TEST(SaveNotices, AFailureIsShownOncePerTextUntilASaveSucceeds) {
  SaveNotices notices;
  const std::string full = "The download list could not be saved: the disk is full. Changes are kept while TOV runs.";
  EXPECT_EQ(notices.take(std::monostate{}), std::nullopt);
  EXPECT_EQ(notices.take(SaveFailed{"the disk is full"}), full);
  EXPECT_EQ(notices.take(SaveFailed{"the disk is full"}), std::nullopt) << "the same failure is shown twice";
  EXPECT_EQ(notices.take(std::monostate{}), std::nullopt) << "nothing new must not forget the failure";
  EXPECT_EQ(notices.take(SaveFailed{"the disk is full"}), std::nullopt);
  // take_failure shares its memory with take, which is why the same text stays silent on the next
  // line.
  EXPECT_TRUE(notices.take_failure("access is denied")) << "another text is news";
  EXPECT_EQ(notices.take(SaveFailed{"access is denied"}), std::nullopt);
  // A success shows nothing but clears the remembered failure; monostate, meaning no result yet,
  // does not.
  EXPECT_EQ(notices.take(Saved{}), std::nullopt);
  EXPECT_EQ(notices.take(SaveFailed{"the disk is full"}), full) << "a save in between makes a failure news again";
}

} // namespace
} // namespace tov::store::test
