#pragma once
// The free space of the download folder, measured on the blocking pool so
// that a stalled network drive never holds up a frame.
//
// Threads: the probe runs on the blocking pool; it holds the cache's mutex
// only to store.

#include <filesystem>

namespace tov::app {

struct FreeSpaceCache;

// Asks the folder, or its nearest existing parent when it does not exist
// yet, for its free space and stores it; none when no folder on the way
// exists or it cannot be asked.
void free_space_probe(const std::filesystem::path& folder, FreeSpaceCache& cache);

} // namespace tov::app
