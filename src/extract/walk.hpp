#pragma once
// Walking and removing a folder's tree through directory descriptors: each
// folder is opened from its parent's descriptor (openat, fdopendir), so a
// tree whose full paths pass PATH_MAX is walked like any other, and a link
// is never followed.
//
// Threads: any; each call blocks on the file system.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "base/error.hpp"

namespace tov::extract {

struct WalkEntry {
  int dir = -1;              // the descriptor of the folder holding the entry
  const char* name = "";     // its name in that folder
  std::string_view relative; // its path below the walk's start
  struct stat status {};     // of the entry itself (a link is not followed)
};

enum class WalkStep : bool { go_on, leave_out };

// Calls `visit` for every entry below the folder `dir`, depth first; a folder
// is entered unless `visit` answers leave_out (it may then have removed it).
// A folder that vanished before it was entered is passed over.
Result<void> walk_beneath(int dir, const std::function<WalkStep(const WalkEntry&)>& visit);
Result<void> walk_beneath(const std::filesystem::path& folder,
                          const std::function<WalkStep(const WalkEntry&)>& visit);

// Removes the entry `name` in the folder `dir`, a folder with all it holds.
Result<void> remove_tree_at(int dir, const char* name);
// The same for a path (its parent reached by path; only what is below is deep).
Result<void> remove_tree(const std::filesystem::path& path);

} // namespace tov::extract
