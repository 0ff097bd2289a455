#pragma once
// The versions of list files this program knows to read as lists: the one it
// read whole at start and each one it wrote since. A save finds the current
// file among them by its stamp and so keeps it as the backup without reading
// and parsing it again; a file changed or replaced by anything else is read.
//
// Any thread.

#include <filesystem>

#include "platform/small_file.hpp"

namespace tov::store {

void note_known_list(const std::filesystem::path& list_path, const platform::FileStamp& stamp);
bool is_known_list(const std::filesystem::path& list_path, const platform::FileStamp& stamp);

} // namespace tov::store
