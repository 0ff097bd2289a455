#pragma once
// The segment plan of one ranged download: the byte ranges of the file, which
// connection worker fetches each, how far each is received and how far it is
// written. Workers take ranges from it, count every received chunk against
// it and move its written marks after each write; the resume state is made
// from it and a resumed download rebuilds it.
//
// A Planner is plain data without a lock of its own: the job keeps it under
// one mutex and calls every operation below with that mutex held. The
// per-chunk operations find the worker's slot through a remembered index, so
// they cost a few comparisons however many slots the table has grown.
//
// Invariants the operations keep: the slots are in offset order, contiguous
// from 0 to `total`; origin <= committed <= cursor <= end in every slot; a
// free slot has cursor == committed; a worker owns at most one slot.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/error.hpp"
#include "engine/core/clock.hpp"
#include "engine/download/saved_segment.hpp"

namespace tov::planner {

using WorkerId = std::uint32_t;

struct Slot {
  bool owned = false;
  WorkerId owner = 0; // meaningful while owned
  // When the current or last owner took it; none for a slot nobody has
  // taken since the table was made.
  std::optional<clock::Instant> taken_at;
  std::uint64_t origin = 0;    // where the slot began when it was made
  std::uint64_t committed = 0; // bytes up to here are written to the file
  std::uint64_t cursor = 0;    // bytes up to here are accepted from the owner
  std::uint64_t end = 0;       // exclusive
  bool progressed = false;     // the current owner has moved the cursor

  bool finished() const { return cursor == end; }
  std::uint64_t remaining() const { return end - cursor; }
};

// What a worker is given: fetch [start, end); `skip` bytes of the slot
// (start - origin) are already in the file.
struct SlotGrant {
  std::optional<WorkerId> taken_from; // set only when a stalled slot was taken over
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t skip = 0;

  friend bool operator==(const SlotGrant&, const SlotGrant&) = default;
};

struct Commit {
  bool finished = false;       // the slot is written to its end and free again
  std::uint64_t committed = 0; // the slot's new written mark; 0 when the worker owns no slot

  friend bool operator==(const Commit&, const Commit&) = default;
};

class Planner {
public:
  std::vector<Slot> slots;
  // An owned slot whose owner has not progressed may be taken over once this
  // long has passed since it was taken.
  std::chrono::nanoseconds slow_after{0};
  std::uint64_t total = 0;
  std::uint64_t min_split = 1; // no slot is cut into pieces smaller than this

private:
  friend struct PlannerAccess;
  // Worker id -> slot index + 1 (0: unknown). Only a hint: checked against
  // the slot's owner before use, refreshed by a scan when stale.
  std::vector<std::uint32_t> hint_;
};

// A table for a file of `size` bytes: one free slot [0, size), none for an
// empty file. `min_piece` 0 counts as 1. `slow_after` starts at zero.
Planner new_planner(std::uint64_t size, std::uint64_t min_piece);

// Whether stored segments describe a file of `size` bytes: in order from 0,
// each start == the previous end, start <= cursor <= end, start < end, the
// last ending at `size`; no segments only for an empty file.
bool covers_file(std::span<const state::SavedSegment> segments, std::uint64_t size);

// The table of a resumed download: one free slot per segment, its cursor as
// both marks. Segments that do not cover the file (covers_file) are refused
// with "segments do not cover the file": such a table would let workers
// count bytes outside their ranges.
Result<Planner> from_segments(std::span<const state::SavedSegment> segments, std::uint64_t size,
                              std::uint64_t min_piece);

// The resume state's segments: (origin, committed, end) of every slot in
// table order, finished ones included.
std::vector<state::SavedSegment> to_segments(const Planner& planner);

// The next range for `worker`, after releasing its current slot: a free
// unfinished slot starting at `preferred` (a worker whose stream runs on
// there), else the first free unfinished slot, else (with `preferred`) a
// stalled slot starting there taken over from its owner, else the second
// half of the largest remaining range. None when nothing is left to give.
std::optional<SlotGrant> next_range(Planner& planner, WorkerId worker, std::optional<std::uint64_t> preferred,
                                    clock::Instant now = std::chrono::steady_clock::now());

// Counts `length` received bytes at `offset` against the worker's slot, up
// to the slot's end. None (refused, nothing changes) when the worker owns no
// slot (it was taken over or absorbed) or `offset` is not the slot's cursor.
std::optional<std::uint64_t> advance_slot(Planner& planner, WorkerId worker, std::uint64_t offset,
                                          std::uint64_t length);

// Joins the slot right after the worker's into it when that slot is untouched
// and adjoins, whoever owns it: a stream running past the end of its range
// can go on. False when nothing was joined.
bool absorb_next_slot(Planner& planner, WorkerId worker);

// Moves the worker's written mark to `written`, kept within [committed,
// cursor]; a slot written to its end becomes free.
Commit commit_slot(Planner& planner, WorkerId worker, std::uint64_t written);

// Frees the worker's slot; accepted but unwritten bytes will be fetched again.
void release_slot(Planner& planner, WorkerId worker);

// Slots that are owned and have progressed: the connections that work now.
std::uint32_t working_slots(const Planner& planner);

// Every slot written to its end.
bool complete(const Planner& planner);

} // namespace tov::planner
