/*
 * Checks how connection limits are learned per host from refusals and how they then shape the
 * number of workers for a download. Refusals and working counts go into a table, known_limit reads
 * a limit back once it is confirmed and still fresh, and plan_workers combines that limit with the
 * configured count and the file size. Table tests share a fake clock through their fixture, so
 * time passes only when a test advances it. The planning cases need neither clock nor table.
 */
#include "engine/core/hosts.hpp"

#include <chrono>
#include <optional>

#include <gtest/gtest.h>

#include "engine/fake_clock.hpp"

namespace tov::hosts {
namespace {

using namespace std::chrono_literals;

class HostLimits : public testing::Test {
protected:
  // Must stay above the table, which is constructed from it: members are initialised in the order
  // they are declared.
  test::FakeClock clock;
  HostLimitTable table{clock};
};

TEST_F(HostLimits, OneRefusalIsNotEnough) {
  EXPECT_EQ(note_refusal(table, "files.example", 3), (Noted{3, 1}));
  EXPECT_EQ(known_limit(table, "files.example"), std::nullopt);
  EXPECT_TRUE(recent_entries(table).empty());
}

// Two refusals confirm a limit, and the larger count is kept: 3 and then 2 gives 3. The plan then
// takes the smaller of 8 configured and 3 learned.
TEST_F(HostLimits, SecondRefusalConfirmsTheLargestWorkingCount) {
  note_refusal(table, "files.example", 3);
  clock.advance(5min);
  Noted second = note_refusal(table, "files.example", 2);
  EXPECT_EQ(second, (Noted{3, 2}));
  EXPECT_TRUE(second.confirmed());
  EXPECT_EQ(known_limit(table, "files.example"), 3u);
  EXPECT_EQ(known_limit(table, "other.example"), std::nullopt);

  WorkerPlan plan = plan_workers("files.example", 8, known_limit(table, "files.example"), 10'000'000);
  EXPECT_EQ(plan.cap, 3u);
  EXPECT_EQ(plan.wanted, 3u);
  EXPECT_EQ(plan.log_line, "files.example allows 3 connection(s) (learned)");
}

TEST_F(HostLimits, WorkingConnectionsRaiseTheLimitWithoutRenewingIt) {
  note_refusal(table, "h", 3);
  note_refusal(table, "h", 3);
  clock.advance(300s);
  // Raises 3 to 5 but leaves the age alone: the entry still expires 600 s after the refusals, at
  // 300 + 299 + 1, and not 600 s after this call.
  note_working(table, "h", 5);
  note_working(table, "h", 4); // never lowers
  EXPECT_EQ(known_limit(table, "h"), 5u);
  clock.advance(299s);
  EXPECT_EQ(known_limit(table, "h"), 5u);
  clock.advance(1s); // 600 s after the last refusal
  EXPECT_EQ(known_limit(table, "h"), std::nullopt);
  // The entry was removed: the next refusal starts a new one.
  EXPECT_EQ(note_refusal(table, "h", 2), (Noted{2, 1}));
}

TEST_F(HostLimits, WorkingCountsCreateNoEntry) {
  note_working(table, "h", 7);
  EXPECT_EQ(note_refusal(table, "h", 1), (Noted{1, 1}));
}

TEST_F(HostLimits, StaleEntryStartsOverOnTheNextRefusal) {
  note_refusal(table, "h", 6);
  note_refusal(table, "h", 6);
  clock.advance(600s);
  // At exactly 600 s the old entry no longer counts. Had it been kept, the result would be 6 with
  // three refusals.
  EXPECT_EQ(note_refusal(table, "h", 2), (Noted{2, 1}));
  EXPECT_EQ(note_refusal(table, "h", 1), (Noted{2, 2}));
}

// A limit of 0 would permit no connection at all, so a refusal with nothing working is stored as
// 1.
TEST_F(HostLimits, RefusalWithNothingWorkingRecordsOne) {
  note_refusal(table, "h", 0);
  EXPECT_EQ(note_refusal(table, "h", 0), (Noted{1, 2}));
  EXPECT_EQ(known_limit(table, "h"), 1u);
}

TEST_F(HostLimits, RecentEntriesAreTheConfirmedFreshOnesByHost) {
  note_refusal(table, "zeta.example", 4);
  note_refusal(table, "zeta.example", 4);
  note_refusal(table, "once.example", 2);
  note_refusal(table, "[2001:db8::1]", 2);
  note_refusal(table, "[2001:db8::1]", 3);
  clock.advance(590s);
  note_refusal(table, "alpha.example", 1);
  note_refusal(table, "alpha.example", 1);
  // "once.example" is absent, with a single refusal. Hosts sort by byte, so "[" comes before the
  // letters. Ten seconds later the entries made at the start reach 600 s and drop out.
  EXPECT_EQ(recent_entries(table),
            (std::vector<HostEntry>{{"[2001:db8::1]", 3}, {"alpha.example", 1}, {"zeta.example", 4}}));
  clock.advance(10s);
  EXPECT_EQ(recent_entries(table), (std::vector<HostEntry>{{"alpha.example", 1}}));
}

struct PlanCase {
  const char* name;
  std::uint32_t configured;
  std::optional<std::uint32_t> learned;
  std::uint64_t size;
  std::uint32_t cap, wanted;
  bool logged;
};

class WorkerPlans : public testing::TestWithParam<PlanCase> {};

TEST_P(WorkerPlans, ConfiguredLearnedAndFileSizeLimitTheConnections) {
  const auto& c = GetParam();
  WorkerPlan plan = plan_workers("h", c.configured, c.learned, c.size);
  EXPECT_EQ(plan.cap, c.cap);
  EXPECT_EQ(plan.wanted, c.wanted);
  EXPECT_EQ(plan.log_line.has_value(), c.logged);
}

// Wanted connections are the file's 65,536-byte blocks, rounded up, at least 1 and at most the
// cap: 100,000 bytes give 2, and 70,000 bytes under a learned cap of 3 also give 2. A line is
// logged only when the learned limit is below the configured one.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorkerPlans,
    testing::Values(PlanCase{"two_blocks", 8, std::nullopt, 100'000, 8, 2, false},
                    PlanCase{"one_block", 8, std::nullopt, 65'536, 8, 1, false},
                    PlanCase{"ten_megabytes", 8, std::nullopt, 10'000'000, 8, 8, false},
                    PlanCase{"zero_counts_as_one", 0, std::nullopt, 10'000'000, 1, 1, false},
                    PlanCase{"at_most_128", 500, std::nullopt, 1ull << 40, 128, 128, false},
                    PlanCase{"empty_file", 8, std::nullopt, 0, 8, 1, false},
                    PlanCase{"learned_below", 8, 2, 10'000'000, 2, 2, true},
                    PlanCase{"learned_equal", 8, 8, 10'000'000, 8, 8, false},
                    PlanCase{"learned_above", 8, 20, 10'000'000, 8, 8, false},
                    PlanCase{"learned_below_but_small_file", 8, 3, 70'000, 3, 2, true}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace tov::hosts
