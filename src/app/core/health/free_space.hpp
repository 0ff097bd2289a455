#pragma once
// The free space of the download folder, measured on the blocking pool so
// that a stalled network drive never holds up a frame.
//
// Threads: the read runs on the application object's owner (the UI thread
// or the headless loop); the probe runs on the blocking pool and holds the
// cache's mutex only to store.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace tov::app {

struct App;
struct FreeSpaceCache;

// How old the cached value may be before a read starts another probe.
inline constexpr std::chrono::seconds k_free_space_refresh{10};

// Asks the folder, or its nearest existing parent when it does not exist
// yet, for its free space and stores it; none when no folder on the way
// exists or it cannot be asked. True when the stored value changed. With
// TOV_TEST_FREE_SPACE set to a number of bytes (test runs, whose pictures
// must not depend on the machine's drive) that number is the answer for
// every folder.
bool free_space_probe(const std::filesystem::path& folder, FreeSpaceCache& cache);

// The free bytes of the General folder's volume as the last probe found
// them; none until the first probe answered. A read when the last probe is
// older than `k_free_space_refresh` (or none was made) starts one on the
// blocking pool, which wakes the application's loop when it found another
// value, so that a window showing it draws the new value at once.
std::optional<std::uint64_t> cached_free_space(App& app);

} // namespace tov::app
