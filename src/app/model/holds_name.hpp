#pragma once
// Whether a download still claims its target file name (so that a new
// download picks another), and whether a finished download's file is gone.
// These look at the disk: call them where a short file check is fine.

#include <filesystem>

#include "app/model/item.hpp"

namespace tov::model {

// Running, or Complete with its file present, or with bytes downloaded, or
// with a resume-state file of its own beside the target.
bool item_holds_name(const Item& item);

// The resume-state file beside the target ("<dest>.tov.json") records this
// download's address. Passwords are left out of the comparison: the state
// file never stores them.
bool resume_state_matches(const Item& item);

// Complete, the file's metadata cannot be read, and the target's folder
// exists: the file was removed. A folder or drive that is gone as a whole
// does not count as a missing file.
bool complete_file_missing(DownloadStatus status, const std::filesystem::path& target);

} // namespace tov::model
