#pragma once
// The body of the thread "extract": the size budget that protects the disk,
// one run of the extractor, the archive's files moved to the Trash when the
// job asks, and the answer stored for the next frame.
//
// Threads: extract_thread on its own thread; it shares only the job's cancel
// flag and the result slot.

#include <cstdint>
#include <functional>
#include <optional>

#include "app/core/app/action_state.hpp"
#include "app/core/app/result_slot.hpp"

namespace tov::extractq {

inline constexpr std::uint64_t k_budget_ratio = 200;
inline constexpr std::uint64_t k_budget_floor = 21'474'836'480; // 20 GiB
// NOTE: the floor alone lets a few-kilobyte archive write 20 GiB. No real
// archive expands by more than about a thousand times (deflate's ceiling),
// so that ratio bounds the budget too, with a small floor of its own.
inline constexpr std::uint64_t k_bomb_ratio = 1000;
inline constexpr std::uint64_t k_bomb_floor = 67'108'864; // 64 MiB
inline constexpr std::uint64_t k_free_margin = 134'217'728;
inline constexpr std::uint64_t k_entry_budget = 100'000;
inline constexpr std::uint64_t k_depth_budget = 64;

// min(max(200 x size, 20 GiB), max(1000 x size, 64 MiB), free - 128 MiB).
std::uint64_t byte_budget(std::uint64_t archive_size, std::optional<std::uint64_t> free);

void extract_thread(app::ExtractionJob job, app::ResultSlot<app::ExtractionOutcome> slot,
                    std::function<void()> wake);

} // namespace tov::extractq
