#pragma once
// A whole file read as bytes, for the store's readers of the list file and
// its backups.

#include <filesystem>
#include <optional>
#include <string>

namespace tov::store {

// None when the file cannot be opened or read to its end.
std::optional<std::string> read_file_bytes(const std::filesystem::path& path);

} // namespace tov::store
