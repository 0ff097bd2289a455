#pragma once
// Tar (plain, gzip or xz compressed) and single-file gzip and xz archives,
// read through libarchive as a stream: members in archive order, each handed
// to the member writers; links, devices and sparse files are skipped.
//
// Threads: one run.

#include <filesystem>
#include <string>

#include "extract/error.hpp"
#include "extract/safe.hpp"

namespace tov::extract {

enum class Compression : std::uint8_t { none, gzip, xz };

ExtractResult<void> read_tar(const std::filesystem::path& archive, Compression compression,
                             ExtractContext& context);

// One compressed file: written as `output_name`.
ExtractResult<void> read_single(const std::filesystem::path& archive, Compression compression,
                                const std::string& output_name, ExtractContext& context);

} // namespace tov::extract
