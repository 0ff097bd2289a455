#pragma once
// What installing an update leaves behind, removed at the next start while
// this process holds the instance lock: every file or folder the update
// replaced, kept beside its successor under its name + ".old" in the
// program's folder and below it (not inside folders named "data"); a whole
// program folder replaced, kept beside it under its name + ".old"; the
// bundle "app.old" beside an application bundle; the data folder's
// "updates" folder of downloaded installers.
//
// NOTE: an ".old" entry goes only while the entry it was replaced by exists
// beside it. The program's folder may be one it shares with other programs
// (~/.local/bin), where a user's own "notes.old" is no leftover of ours.
//
// Threads: the start's main thread; blocks on the file system. Errors are
// ignored.

#include <cstddef>
#include <filesystem>
#include <optional>

namespace tov::store {

// Removes the replaced entries under `program_folder`; the number removed.
std::size_t remove_replaced_entries(const std::filesystem::path& program_folder);

// All of the start's leftovers, for the running program `program` (none
// when unknown) and the data folder `data_dir` (none without one).
void remove_update_leftovers(const std::optional<std::filesystem::path>& program,
                             const std::optional<std::filesystem::path>& data_dir);

} // namespace tov::store
