#pragma once
// Writing an archive member of a helper's release or of an update into a new
// file, and the error of a failed system call.
//
// Threads: any.

#include <expected>
#include <filesystem>
#include <string_view>

#include <sys/types.h>

#include "tools/install_error.hpp"

struct archive;

namespace tov::tools {

// "{call}: {errno's text}" as an I/O error.
InstallError io_error(std::string_view call);

// The data of the reader's current member into `out`, a new file (never a
// link or a file already there) with `mode`, flushed to the disk.
std::expected<void, InstallError> write_archive_entry(archive* reader, const std::filesystem::path& out,
                                                      mode_t mode);

} // namespace tov::tools
