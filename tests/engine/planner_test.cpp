/*
 * Checks the planner's slot table one call at a time, on a single thread. A test builds a table
 * with new_planner or from_segments, hands out ranges with next_range, counts received bytes with
 * advance_slot and written ones with commit_slot, then checks the returned values and the table
 * itself. Time is one fixed instant plus an offset, so nothing sleeps. The order of calls matters:
 * a worker must own a slot before its bytes are counted, and bytes are counted before they are
 * committed.
 */
#include "engine/download/planner.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace tov::planner {
namespace {

using namespace std::chrono_literals;
using state::SavedSegment;

// Asks are made at t0 or at t0 plus an offset, so a stall has an exact length and a stored
// taken_at can be compared for equality.
const clock::Instant t0 = std::chrono::steady_clock::now();

// The part of a slot that can be compared in one go. The owner, taken_at and progressed are left
// out, so tests that care about them check them separately.
struct Span {
  // Absolute file offsets, not lengths, with origin <= committed <= cursor <= end. Bytes up to
  // committed are written; those from there up to cursor are only accepted.
  std::uint64_t origin, committed, cursor, end;
  bool owned;
  friend bool operator==(const Span&, const Span&) = default;
};

// Returns copies in table order, so a result taken before a call can still be compared with the
// table after it.
std::vector<Span> spans(const Planner& p) {
  std::vector<Span> out;
  for (const auto& s : p.slots)
    out.push_back({s.origin, s.committed, s.cursor, s.end, s.owned});
  return out;
}

// Worker 0 fetching [0, size) and having accepted `cursor` bytes.
Planner one_worker_at(std::uint64_t size, std::uint64_t min_split, std::uint64_t cursor) {
  // EXPECT rather than ASSERT, because an ASSERT can't be used in a function that returns a value.
  // Nothing is committed here: the slot's written mark stays at 0 whatever the cursor is.
  Planner p = new_planner(size, min_split);
  EXPECT_TRUE(next_range(p, 0, std::nullopt, t0));
  EXPECT_EQ(advance_slot(p, 0, 0, cursor), cursor);
  return p;
}

// With size 0 there isn't even an empty slot, so the table is complete from the start and a
// preferred origin of 0 finds nothing either.
TEST(Planner, EmptyDownloadHasNothingToGive) {
  Planner p = new_planner(0, 12288);
  EXPECT_TRUE(p.slots.empty());
  EXPECT_EQ(next_range(p, 0, std::nullopt, t0), std::nullopt);
  EXPECT_EQ(next_range(p, 1, 0, t0), std::nullopt);
  EXPECT_TRUE(complete(p));
  EXPECT_TRUE(to_segments(p).empty());
}

// A minimum piece of 0 is raised to 1; otherwise a remainder of one byte, whose half is 0, would
// pass as large enough to cut.
TEST(Planner, NewTableIsOneFreeSlotAndMinimumPieceAtLeastOne) {
  Planner p = new_planner(1000, 0);
  EXPECT_EQ(p.min_split, 1u);
  EXPECT_EQ(p.total, 1000u);
  EXPECT_EQ(p.slow_after, 0ns);
  EXPECT_EQ(spans(p), (std::vector<Span>{{0, 0, 0, 1000, false}}));
  EXPECT_FALSE(p.slots[0].taken_at);
  auto grant = next_range(p, 7, std::nullopt, t0);
  // The grant holds the previous owner (none here), the first offset to fetch, the end, and how
  // many bytes of the slot are already written before that first offset.
  EXPECT_EQ(grant, (SlotGrant{std::nullopt, 0, 1000, 0}));
  EXPECT_EQ(p.slots[0].owner, 7u);
  EXPECT_EQ(p.slots[0].taken_at, t0);
}

// Worker 0 owns [0, end) and has accepted cursor bytes when worker 1 asks; end is therefore also
// the file size.
struct CutCase {
  const char* name;
  std::uint64_t cursor, end, min_split;
  std::optional<std::uint64_t> cut; // none: nothing to give
};

class PlannerCut : public testing::TestWithParam<CutCase> {};

// The cut is the cursor plus half the remainder, rounded down to an aligned offset if the owner's
// part stays at least min_split long. With cursor 1000 and end 1,001,000 the half is 500,000,
// which points at 501,000 and rounds down to 499,712, a multiple of 4096. That leaves the owner
// 498,712 bytes: enough for a minimum of 400,000, but not for 499,000, where the cut stays at
// 501,000.
TEST_P(PlannerCut, CutsTheRemainderAtAnAlignedHalf) {
  const auto& c = GetParam();
  Planner p = one_worker_at(c.end, c.min_split, c.cursor);
  auto before = spans(p);
  auto grant = next_range(p, 1, std::nullopt, t0 + 1s);
  if (!c.cut) {
    EXPECT_EQ(grant, std::nullopt);
    // A refused ask must leave the owner's slot exactly as it was.
    EXPECT_EQ(spans(p), before);
    return;
  }
  ASSERT_TRUE(grant);
  EXPECT_EQ(*grant, (SlotGrant{std::nullopt, *c.cut, c.end, 0}));
  EXPECT_EQ(spans(p),
            (std::vector<Span>{{0, 0, c.cursor, *c.cut, true}, {*c.cut, *c.cut, *c.cut, c.end, true}}));
  EXPECT_EQ(p.slots[1].owner, 1u);
  EXPECT_EQ(p.slots[1].taken_at, t0 + 1s);
  // A fresh piece starts without progress, even if the slot it was cut from already had some.
  EXPECT_FALSE(p.slots[1].progressed);
  // The cut-from owner keeps fetching, now only up to the cut.
  EXPECT_EQ(advance_slot(p, 0, c.cursor, c.end), *c.cut - c.cursor);
}

// The limit is on the half, rounded down: 9999 bytes give 4999, under the minimum of 5000, while
// 10,000 give exactly 5000. With 3 bytes the half is 1 and rounding down would give 0, so the cut
// stays at 1. A single byte has a half of 0 and can't be shared.
INSTANTIATE_TEST_SUITE_P(Cases, PlannerCut,
                         testing::Values(
                             // The alignment is of the absolute offset, not of the half.
                             CutCase{"aligned", 1000, 1'001'000, 400'000, 499'712},
                             CutCase{"aligned_below_minimum_uses_half", 1000, 1'001'000, 499'000, 501'000},
                             CutCase{"half_below_minimum", 1000, 1'001'000, 500'001, std::nullopt},
                             CutCase{"remaining_twice_minimum_less_one", 0, 9999, 5000, std::nullopt},
                             CutCase{"remaining_twice_minimum", 0, 10'000, 5000, 5000},
                             CutCase{"unaligned_small_file", 0, 3, 1, 1},
                             CutCase{"one_byte_left", 0, 1, 1, std::nullopt},
                             CutCase{"finished_slot", 4096, 4096, 1, std::nullopt}),
                         [](const auto& info) { return info.param.name; });

// Slots are kept in file order, not in the order they were given out: worker 2's piece is inserted
// between those of workers 0 and 1. Owners must therefore be looked up by id, since an index kept
// from an earlier call may be stale.
TEST(Planner, EqualRemaindersCutTheEarlierSlot) {
  Planner p = new_planner(2 * 65536, 4096);
  ASSERT_TRUE(next_range(p, 0, std::nullopt, t0));
  ASSERT_EQ(next_range(p, 1, std::nullopt, t0), (SlotGrant{std::nullopt, 65536, 131072, 0}));
  // Both slots have 65,536 bytes left: the first one is cut.
  ASSERT_EQ(next_range(p, 2, std::nullopt, t0), (SlotGrant{std::nullopt, 32768, 65536, 0}));
  EXPECT_EQ(spans(p), (std::vector<Span>{{0, 0, 0, 32768, true},
                                         {32768, 32768, 32768, 65536, true},
                                         {65536, 65536, 65536, 131072, true}}));
  // The owners are found again after the insertion moved them.
  EXPECT_EQ(advance_slot(p, 1, 65536, 10), 10u);
  EXPECT_EQ(advance_slot(p, 2, 32768, 10), 10u);
  // Worker 0's slot was cut from 131,072 down to 65,536 and then to 32,768, so only that many of
  // the 40,000 bytes are counted.
  EXPECT_EQ(advance_slot(p, 0, 0, 40000), 32768u);
}

// In each case worker 0 holds the only slot, [0, 100,000), and worker 1 asks for more.
struct TakeOverCase {
  const char* name;
  std::optional<std::uint64_t> preferred;
  std::uint64_t accepted_by_owner; // bytes worker 0 accepted before the ask
  std::chrono::milliseconds asked_after;
  bool taken_over;
};

class PlannerTakeOver : public testing::TestWithParam<TakeOverCase> {};

// A take-over needs all three: the asker prefers this slot's origin, the owner has had it for at
// least slow_after, and the owner has accepted nothing. 50 ms is enough and 49 ms is not; a single
// accepted byte protects the owner even after an hour.
TEST_P(PlannerTakeOver, OnlyAStalledSlotAtThePreferredOriginIsTakenOver) {
  const auto& c = GetParam();
  // One slot that is too small to cut: only a take-over can give anything.
  Planner p = new_planner(100'000, 100'000);
  // Set explicitly because a new planner starts with zero, which would let the 49 ms case take the
  // slot over as well.
  p.slow_after = 50ms;
  ASSERT_TRUE(next_range(p, 0, std::nullopt, t0));
  if (c.accepted_by_owner) {
    ASSERT_EQ(advance_slot(p, 0, 0, c.accepted_by_owner), c.accepted_by_owner);
  }

  auto grant = next_range(p, 1, c.preferred, t0 + c.asked_after);
  if (!c.taken_over) {
    EXPECT_EQ(grant, std::nullopt);
    EXPECT_EQ(p.slots[0].owner, 0u);
    // The refused ask must not disturb the owner, which goes on counting at its own offset.
    EXPECT_EQ(advance_slot(p, 0, c.accepted_by_owner, 1), 1u);
    return;
  }
  EXPECT_EQ(grant, (SlotGrant{0u, 0, 100'000, 0}));
  EXPECT_EQ(p.slots[0].owner, 1u);
  EXPECT_EQ(p.slots[0].taken_at, t0 + c.asked_after);
  // The previous owner learns it on its next chunk.
  EXPECT_EQ(advance_slot(p, 0, 0, 10), std::nullopt);
  EXPECT_EQ(commit_slot(p, 0, 10), Commit{});
  // The new owner starts again at offset 0, the same offset that was just refused to worker 0:
  // ownership decides, not the offset alone.
  EXPECT_EQ(advance_slot(p, 1, 0, 10), 10u);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlannerTakeOver,
                         testing::Values(TakeOverCase{"stalled_at_preferred", 0, 0, 50ms, true},
                                         TakeOverCase{"no_preferred_origin", std::nullopt, 0, 1h, false},
                                         TakeOverCase{"other_origin", 4096, 0, 1h, false},
                                         TakeOverCase{"not_long_enough", 0, 0, 49ms, false},
                                         TakeOverCase{"owner_progressed", 0, 1, 1h, false}),
                         [](const auto& info) { return info.param.name; });

// The first saved segment is finished and is skipped. For [100, 200) written up to 150 the grant
// starts at 150 and reports 150 - 100 = 50 bytes already there. In the last ask worker 0 still
// owns [200, 300), so asking must first free the caller's own slot; that is why it gets the same
// range back and no previous owner is named.
TEST(Planner, PreferredFreeSlotComesBeforeTheFirstFreeOne) {
  std::vector<SavedSegment> saved{{0, 100, 100}, {100, 150, 200}, {200, 200, 300}};
  auto loaded = from_segments(saved, 300, 1);
  ASSERT_TRUE(loaded);
  Planner p = *loaded;
  EXPECT_EQ(next_range(p, 0, 200, t0), (SlotGrant{std::nullopt, 200, 300, 0}));
  // Without a preference: the first free slot that is not finished, from its written mark.
  EXPECT_EQ(next_range(p, 1, std::nullopt, t0), (SlotGrant{std::nullopt, 150, 200, 50}));
  // A preference nobody can serve falls back to the first free unfinished slot.
  EXPECT_EQ(next_range(p, 0, 999, t0), (SlotGrant{std::nullopt, 200, 300, 0}));
}

// Of 500 accepted bytes only 200 were committed. The release moves the cursor back to 200, so the
// other 300 are fetched again rather than left as a hole.
TEST(Planner, ReleasedSlotIsFetchedAgainFromItsWrittenMark) {
  Planner p = new_planner(1000, 1000);
  ASSERT_TRUE(next_range(p, 0, std::nullopt, t0));
  ASSERT_EQ(advance_slot(p, 0, 0, 500), 500u);
  EXPECT_EQ(commit_slot(p, 0, 200), (Commit{false, 200}));
  EXPECT_EQ(working_slots(p), 1u);
  release_slot(p, 0);
  EXPECT_EQ(spans(p), (std::vector<Span>{{0, 200, 200, 1000, false}}));
  EXPECT_FALSE(p.slots[0].progressed);
  EXPECT_EQ(working_slots(p), 0u);
  release_slot(p, 0); // owns nothing: no change
  EXPECT_EQ(next_range(p, 1, std::nullopt, t0), (SlotGrant{std::nullopt, 200, 1000, 200}));
  EXPECT_EQ(advance_slot(p, 1, 500, 1), std::nullopt) << "the old cursor is gone";
  EXPECT_EQ(advance_slot(p, 1, 200, 1), 1u);
}

// A chunk counts only if it begins exactly at the owner's cursor. A refusal returns nullopt,
// whereas 0 means the offset was right but nothing could be counted, either because the chunk was
// empty or because the slot is full.
TEST(Planner, AdvanceRefusesAWrongOffsetAndCountsOnlyUpToTheEnd) {
  Planner p = new_planner(100, 1);
  EXPECT_EQ(advance_slot(p, 0, 0, 10), std::nullopt) << "owns no slot";
  ASSERT_TRUE(next_range(p, 0, std::nullopt, t0));
  EXPECT_EQ(advance_slot(p, 0, 5, 10), std::nullopt);
  EXPECT_EQ(spans(p), (std::vector<Span>{{0, 0, 0, 100, true}}));
  EXPECT_FALSE(p.slots[0].progressed);
  EXPECT_EQ(advance_slot(p, 0, 0, 0), 0u);
  EXPECT_FALSE(p.slots[0].progressed) << "an empty chunk is no progress";
  EXPECT_EQ(advance_slot(p, 0, 0, 150), 100u);
  EXPECT_TRUE(p.slots[0].progressed);
  EXPECT_EQ(advance_slot(p, 0, 100, 50), 0u);
}

// Both commits follow 600 accepted bytes in a slot of 1000, so no case reaches the slot's end and
// the worker keeps it.
struct CommitCase {
  const char* name;
  std::uint64_t first_commit, second_commit;
  Commit expected;
  bool still_owned;
};

class PlannerCommit : public testing::TestWithParam<CommitCase> {};

// A commit can neither move the mark back nor pass the accepted bytes: 100 after 300 stays at 300,
// and 900 is held at 600.
TEST_P(PlannerCommit, WrittenMarkStaysBetweenItselfAndTheCursor) {
  const auto& c = GetParam();
  Planner p = new_planner(1000, 1);
  ASSERT_TRUE(next_range(p, 0, std::nullopt, t0));
  ASSERT_EQ(advance_slot(p, 0, 0, 600), 600u);
  commit_slot(p, 0, c.first_commit);
  EXPECT_EQ(commit_slot(p, 0, c.second_commit), c.expected);
  EXPECT_EQ(p.slots[0].owned, c.still_owned);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlannerCommit,
                         testing::Values(CommitCase{"forward", 100, 400, {false, 400}, true},
                                         CommitCase{"below_written_mark", 300, 100, {false, 300}, true},
                                         CommitCase{"beyond_cursor", 0, 900, {false, 600}, true}),
                         [](const auto& info) { return info.param.name; });

// Accepting the last byte doesn't complete the download; committing it does. That commit also
// frees the slot, so repeating it gives the empty Commit of a worker without a slot.
TEST(Planner, SlotWrittenToItsEndIsFinishedAndFree) {
  Planner p = new_planner(1000, 1);
  ASSERT_TRUE(next_range(p, 0, std::nullopt, t0));
  ASSERT_EQ(advance_slot(p, 0, 0, 1000), 1000u);
  EXPECT_FALSE(complete(p));
  EXPECT_EQ(commit_slot(p, 0, 1000), (Commit{true, 1000}));
  EXPECT_FALSE(p.slots[0].owned);
  EXPECT_FALSE(p.slots[0].progressed);
  EXPECT_TRUE(complete(p));
  EXPECT_EQ(commit_slot(p, 0, 1000), Commit{}) << "the worker no longer owns it";
  EXPECT_EQ(next_range(p, 0, 1000, t0), std::nullopt);
}

// Of 70,000 bytes, 65,536 fill worker 0's slot. Worker 1 has accepted nothing, so its slot can be
// merged although it is owned, and the remaining 4464 bytes are then counted in the joined slot.
TEST(Planner, StreamRunningOnAbsorbsTheUntouchedNextSlot) {
  Planner p = new_planner(2 * 65536, 4096);
  ASSERT_TRUE(next_range(p, 0, std::nullopt, t0));
  ASSERT_TRUE(next_range(p, 1, std::nullopt, t0)); // [65536, 131072) for worker 1
  ASSERT_EQ(advance_slot(p, 0, 0, 70000), 65536u);
  ASSERT_TRUE(absorb_next_slot(p, 0));
  EXPECT_EQ(spans(p), (std::vector<Span>{{0, 0, 65536, 131072, true}}));
  EXPECT_EQ(advance_slot(p, 0, 65536, 70000 - 65536), 70000u - 65536u);
  EXPECT_EQ(advance_slot(p, 1, 65536, 1), std::nullopt) << "its slot is gone";
  EXPECT_FALSE(absorb_next_slot(p, 0)) << "no next slot";
}

// One accepted byte is enough to keep the next slot apart, even though it isn't committed:
// absorbing it would have two workers fetch the same byte.
TEST(Planner, ANextSlotWithBytesIsNotAbsorbed) {
  Planner p = new_planner(2 * 65536, 4096);
  ASSERT_TRUE(next_range(p, 0, std::nullopt, t0));
  ASSERT_TRUE(next_range(p, 1, std::nullopt, t0));
  ASSERT_EQ(advance_slot(p, 1, 65536, 1), 1u);
  ASSERT_EQ(advance_slot(p, 0, 0, 65536), 65536u);
  EXPECT_FALSE(absorb_next_slot(p, 0));
  EXPECT_EQ(p.slots.size(), 2u);
  EXPECT_FALSE(absorb_next_slot(p, 5)) << "owns no slot";
}

// Only written bytes may survive a restart: worker 0 accepted 1000 but committed 700, so 700 is
// saved.
TEST(Planner, SegmentsRoundTripThroughTheResumeState) {
  Planner p = new_planner(1'000'000, 4096);
  ASSERT_TRUE(next_range(p, 0, std::nullopt, t0));
  ASSERT_TRUE(next_range(p, 1, std::nullopt, t0));
  ASSERT_TRUE(next_range(p, 2, std::nullopt, t0));
  ASSERT_EQ(advance_slot(p, 0, 0, 1000), 1000u);
  commit_slot(p, 0, 700); // 300 accepted bytes are not on disk
  // The first cut leaves slots of 499,712 and 500,288 bytes. The later, larger one is cut for
  // worker 2, which puts its piece third.
  ASSERT_EQ(p.slots[2].owner, 2u);
  auto third = p.slots[2].origin;
  ASSERT_EQ(advance_slot(p, 2, third, 5000), 5000u);
  commit_slot(p, 2, third + 5000);

  auto saved = to_segments(p);
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved[0], (SavedSegment{0, 700, saved[0].end}));
  EXPECT_TRUE(covers_file(saved, 1'000'000));

  auto loaded = from_segments(saved, 1'000'000, 0);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(to_segments(*loaded), saved);
  EXPECT_EQ(loaded->min_split, 1u);
  // Owners and times belong to the running process, so a loaded table has neither, and its cursors
  // start at the written marks.
  for (const auto& s : loaded->slots) {
    EXPECT_FALSE(s.owned);
    EXPECT_FALSE(s.taken_at);
    EXPECT_EQ(s.cursor, s.committed);
  }
}

struct CoverCase {
  const char* name;
  std::vector<SavedSegment> segments;
  std::uint64_t size;
  bool covers;
};

class PlannerLoad : public testing::TestWithParam<CoverCase> {};

// Segments must start at 0, follow each other without gap or overlap, and end at the file size;
// each must be non-empty and have its cursor inside. covers_file and from_segments must agree on
// every case. No segments at all are right only for an empty file.
TEST_P(PlannerLoad, OnlySegmentsCoveringTheFileMakeATable) {
  const auto& c = GetParam();
  EXPECT_EQ(covers_file(c.segments, c.size), c.covers);
  auto loaded = from_segments(c.segments, c.size, 1);
  EXPECT_EQ(loaded.has_value(), c.covers);
  if (!loaded) {
    EXPECT_EQ(loaded.error().message(), "segments do not cover the file");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlannerLoad,
    testing::Values(CoverCase{"whole", {{0, 100, 100}, {100, 150, 200}}, 200, true},
                    CoverCase{"gap", {{0, 100, 100}, {150, 150, 200}}, 200, false},
                    CoverCase{"overlap", {{0, 100, 120}, {100, 150, 200}}, 200, false},
                    CoverCase{"cursor_beyond_end", {{0, 120, 100}}, 100, false},
                    CoverCase{"cursor_before_start", {{0, 0, 100}, {100, 50, 200}}, 200, false},
                    CoverCase{"empty_segment", {{0, 100, 100}, {100, 100, 100}}, 100, false},
                    CoverCase{"short_of_size", {{0, 0, 190}}, 200, false},
                    CoverCase{"not_from_zero", {{10, 10, 200}}, 200, false},
                    CoverCase{"none_for_empty_file", {}, 0, true},
                    CoverCase{"none_for_a_file", {}, 10, false}),
    [](const auto& info) { return info.param.name; });

// Owning a slot isn't enough: four workers hold one, but only the three that accepted a byte
// count.
TEST(Planner, WorkingSlotsCountOwnedSlotsThatProgressed) {
  Planner p = new_planner(1 << 20, 4096);
  for (WorkerId w = 0; w < 4; ++w)
    ASSERT_TRUE(next_range(p, w, std::nullopt, t0));
  EXPECT_EQ(working_slots(p), 0u);
  for (WorkerId w = 0; w < 3; ++w) {
    // Found by owner, not by index: worker 1 first gets slot 1, and the cut made for worker 2
    // moves it to slot 2.
    const auto& s = *std::find_if(p.slots.begin(), p.slots.end(),
                                  [&](const Slot& slot) { return slot.owned && slot.owner == w; });
    ASSERT_EQ(advance_slot(p, w, s.cursor, 1), 1u);
  }
  EXPECT_EQ(working_slots(p), 3u);
}

} // namespace
} // namespace tov::planner
