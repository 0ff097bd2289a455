#include "engine/download/planner.hpp"

#include <algorithm>
#include <limits>

namespace tov::planner {

// Keeps the worker -> slot hints. Worker ids are small numbers handed out in
// order; a larger id simply goes without a hint.
struct PlannerAccess {
  static constexpr std::size_t k_none = std::numeric_limits<std::size_t>::max();
  static constexpr WorkerId k_hinted_workers = 4096;

  static void remember(Planner& p, WorkerId worker, std::size_t index) {
    if (worker >= k_hinted_workers)
      return;
    if (p.hint_.size() <= worker)
      p.hint_.resize(std::size_t{worker} + 1, 0);
    p.hint_[worker] = static_cast<std::uint32_t>(index + 1);
  }

  // The slot the worker owns. A worker owns at most one slot, so a hint that
  // names a slot it owns is that slot.
  static std::size_t owned_by(Planner& p, WorkerId worker) {
    if (worker < p.hint_.size()) {
      std::size_t hinted = p.hint_[worker];
      if (hinted != 0 && hinted - 1 < p.slots.size()) {
        const Slot& s = p.slots[hinted - 1];
        if (s.owned && s.owner == worker)
          return hinted - 1;
      }
    }
    for (std::size_t i = 0; i < p.slots.size(); ++i) {
      if (p.slots[i].owned && p.slots[i].owner == worker) {
        remember(p, worker, i);
        return i;
      }
    }
    return k_none;
  }
};

namespace {

constexpr std::uint64_t k_cut_alignment = 4096;

SlotGrant take_slot(Planner& p, std::size_t index, WorkerId worker, std::optional<WorkerId> taken_from,
                    clock::Instant now) {
  Slot& s = p.slots[index];
  s.owned = true;
  s.owner = worker;
  s.progressed = false;
  s.taken_at = now;
  s.cursor = s.committed;
  PlannerAccess::remember(p, worker, index);
  return SlotGrant{taken_from, s.committed, s.end, s.committed - s.origin};
}

// A slot nobody owns or has taken yet.
Slot untaken_slot(std::uint64_t origin, std::uint64_t cursor, std::uint64_t end) {
  Slot s;
  s.origin = origin;
  s.committed = cursor;
  s.cursor = cursor;
  s.end = end;
  return s;
}

bool stalled(const Slot& s, std::chrono::nanoseconds slow_after, clock::Instant now) {
  return !s.taken_at || now - *s.taken_at >= slow_after;
}

} // namespace

Planner new_planner(std::uint64_t size, std::uint64_t min_piece) {
  Planner p;
  if (size > 0)
    p.slots.push_back(untaken_slot(0, 0, size));
  p.total = size;
  p.min_split = std::max<std::uint64_t>(min_piece, 1);
  return p;
}

bool covers_file(std::span<const state::SavedSegment> segments, std::uint64_t size) {
  std::uint64_t expected = 0;
  for (const auto& seg : segments) {
    if (seg.start != expected || seg.cursor < seg.start || seg.cursor > seg.end || seg.start >= seg.end)
      return false;
    expected = seg.end;
  }
  return expected == size;
}

Result<Planner> from_segments(std::span<const state::SavedSegment> segments, std::uint64_t size,
                              std::uint64_t min_piece) {
  if (!covers_file(segments, size))
    return std::unexpected(Error("segments do not cover the file"));
  Planner p;
  p.slots.reserve(segments.size());
  for (const auto& seg : segments)
    p.slots.push_back(untaken_slot(seg.start, seg.cursor, seg.end));
  p.total = size;
  p.min_split = std::max<std::uint64_t>(min_piece, 1);
  return p;
}

std::vector<state::SavedSegment> to_segments(const Planner& planner) {
  std::vector<state::SavedSegment> out;
  out.reserve(planner.slots.size());
  for (const auto& s : planner.slots)
    out.push_back({s.origin, s.committed, s.end});
  return out;
}

void release_slot(Planner& planner, WorkerId worker) {
  std::size_t i = PlannerAccess::owned_by(planner, worker);
  if (i == PlannerAccess::k_none)
    return;
  Slot& s = planner.slots[i];
  s.owned = false;
  s.cursor = s.committed;
  s.progressed = false;
}

std::optional<SlotGrant> next_range(Planner& planner, WorkerId worker, std::optional<std::uint64_t> preferred,
                                    clock::Instant now) {
  release_slot(planner, worker);
  auto& slots = planner.slots;

  auto free_unfinished = [](const Slot& s) { return !s.owned && !s.finished(); };
  if (preferred) {
    for (std::size_t i = 0; i < slots.size(); ++i)
      if (free_unfinished(slots[i]) && slots[i].origin == *preferred)
        return take_slot(planner, i, worker, std::nullopt, now);
  }
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (free_unfinished(slots[i]))
      return take_slot(planner, i, worker, std::nullopt, now);

  if (preferred) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
      const Slot& s = slots[i];
      if (s.owned && !s.finished() && !s.progressed && s.origin == *preferred &&
          stalled(s, planner.slow_after, now))
        return take_slot(planner, i, worker, s.owner, now);
    }
  }

  // Cut the largest remaining range; on equal remainders the earlier wins.
  std::size_t best = PlannerAccess::k_none;
  std::uint64_t best_remaining = 0;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].remaining() > best_remaining) {
      best = i;
      best_remaining = slots[i].remaining();
    }
  }
  std::uint64_t half = best_remaining / 2;
  if (best == PlannerAccess::k_none || half < planner.min_split)
    return std::nullopt;
  Slot& cut_from = slots[best];
  // half >= min_split and cursor + half <= end, so neither sum overflows.
  std::uint64_t cut = (cut_from.cursor + half) / k_cut_alignment * k_cut_alignment;
  if (cut < cut_from.cursor + planner.min_split)
    cut = cut_from.cursor + half;
  std::uint64_t old_end = cut_from.end;
  cut_from.end = cut;
  Slot piece = untaken_slot(cut, cut, old_end);
  piece.owned = true;
  piece.owner = worker;
  piece.taken_at = now;
  slots.insert(slots.begin() + static_cast<std::ptrdiff_t>(best) + 1, piece);
  PlannerAccess::remember(planner, worker, best + 1);
  return SlotGrant{std::nullopt, cut, old_end, 0};
}

std::optional<std::uint64_t> advance_slot(Planner& planner, WorkerId worker, std::uint64_t offset,
                                          std::uint64_t length) {
  std::size_t i = PlannerAccess::owned_by(planner, worker);
  if (i == PlannerAccess::k_none)
    return std::nullopt;
  Slot& s = planner.slots[i];
  if (offset != s.cursor)
    return std::nullopt;
  std::uint64_t counted = std::min(length, s.remaining());
  s.cursor += counted;
  if (counted > 0)
    s.progressed = true;
  return counted;
}

bool absorb_next_slot(Planner& planner, WorkerId worker) {
  std::size_t i = PlannerAccess::owned_by(planner, worker);
  if (i == PlannerAccess::k_none || i + 1 >= planner.slots.size())
    return false;
  Slot& s = planner.slots[i];
  const Slot& next = planner.slots[i + 1];
  if (next.cursor != next.origin || next.origin != s.end)
    return false;
  s.end = next.end;
  planner.slots.erase(planner.slots.begin() + static_cast<std::ptrdiff_t>(i) + 1);
  return true;
}

Commit commit_slot(Planner& planner, WorkerId worker, std::uint64_t written) {
  std::size_t i = PlannerAccess::owned_by(planner, worker);
  if (i == PlannerAccess::k_none)
    return {};
  Slot& s = planner.slots[i];
  s.committed = std::clamp(written, s.committed, s.cursor);
  if (s.committed != s.end)
    return {false, s.committed};
  s.owned = false;
  s.progressed = false;
  return {true, s.committed};
}

std::uint32_t working_slots(const Planner& planner) {
  std::uint32_t n = 0;
  for (const auto& s : planner.slots)
    if (s.owned && s.progressed)
      ++n;
  return n;
}

bool complete(const Planner& planner) {
  return std::all_of(planner.slots.begin(), planner.slots.end(),
                     [](const Slot& s) { return s.committed == s.end; });
}

} // namespace tov::planner
