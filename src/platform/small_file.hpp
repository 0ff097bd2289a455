#pragma once
// A small file read whole, for the program's own little files (the remote
// control's certificate and devices, icons, pictures): each caller gives the
// most it will take, so an outsized or endless file is never read into
// memory.
//
// Any thread; blocks.

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/error.hpp"

namespace tov::platform {

// Never more than `max_bytes`: a longer file is refused (EFBIG) by its
// length before it is read, and again should it grow while being read; a
// folder gives EISDIR, any other kind of file EINVAL (a FIFO is not waited
// on), and a missing one ENOENT.
Result<std::string> read_small_file(const std::filesystem::path& path, std::uint64_t max_bytes);

} // namespace tov::platform
