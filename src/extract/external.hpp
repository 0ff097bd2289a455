#pragma once
// 7z, RAR, volume sets and zip methods we do not decode (Deflate64) through
// the 7-Zip console program. It is first asked to list the archive, so the
// run's entry and size limits refuse a bomb before anything is written; it
// then extracts into the run's temporary folder while that folder is
// measured every 100 ms (limits and the stop request end the child). Its
// output is checked afterwards as if each entry were a member: links and
// unsafe names are deleted and listed as skipped.
//
// Threads: the extraction worker; blocks until the child has ended.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "extract/error.hpp"
#include "extract/safe.hpp"

namespace tov::extract::external {

ExtractResult<void> run_seven_zip(const std::filesystem::path& program, const std::filesystem::path& archive,
                                  ExtractContext& context, const std::optional<std::string>& password);

// The error for a failed run from the program's standard error.
ExtractError classify_failure(std::string_view error_output, bool had_password);

} // namespace tov::extract::external
