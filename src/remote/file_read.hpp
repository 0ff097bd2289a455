#pragma once
// Reading one of the service's small files whole.

#include <filesystem>
#include <string>

#include "base/error.hpp"

namespace tov::remote {

// The file's bytes; the error's code is ENOENT when there is no file.
Result<std::string> read_whole_file(const std::filesystem::path& path);

} // namespace tov::remote
